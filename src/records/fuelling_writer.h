#pragma once
// The thread that writes fuellings: a FuellingDb with its own connection,
// used on a thread of its own, so that no database state (a table locked by
// another session, a server that stopped or vanished) ever holds the event
// loop. Every request is answered on the thread that made it, by a queued
// call, once the database has answered or its time limit has passed.
//
// Destroying the writer lets the thread end its current statement for at
// most kStopWaitMs; a thread still held by the database after that is left
// to the end of the process, so that a stop signal ends the program within a
// few seconds whatever the database does.

#include "records/fuelling_db.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace qln {

class FuellingWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int kStopWaitMs = 2000;
    // The longest a start-up open() waits for the database.
    static constexpr int kOpenWaitMs = 20000;

    using PutDone = std::function<void(FuellingDb::Put put, const QString& why)>;
    using OpenDone = std::function<void(bool ok, const QString& why)>;

    explicit FuellingWriter(QObject* parent = nullptr);
    ~FuellingWriter() override;

    // Opens the database on the writer's thread and waits for its answer
    // (at start-up, before the event loop runs). False with the reason.
    bool open(const StoreTarget& target, QString* why = nullptr);
    // The same without waiting: `done` is called later on this thread.
    void openLater(const StoreTarget& target, OpenDone done);
    bool isOpen() const { return open_; }
    const StoreTarget& target() const { return target_; }

    // Stores one record (FuellingDb::put) on the writer's thread; `done` is
    // called on this object's thread, never from inside put().
    void put(const StoredFuelling& f, PutDone done);
    // Stores the fuellings of a record file that the database lacks
    // (FuellingDb::putFileLine), each in its own transaction; `done` gets
    // how many were added and, when one failed, why (the rest not tried).
    void putFileLines(std::vector<FileLineFuelling> lines, std::function<void(int added, const QString& why)> done);
    // The number of the record stored last for a serial number (-1 if none
    // or unknown), answered later.
    void lastRecord(const QString& serial, std::function<void(int)> done);
    // Requests sent and not answered yet.
    int waiting() const { return waiting_; }

Q_SIGNALS:
    // A request was answered (waiting() went down).
    void answered();

private:
    struct Shared;
    void post(std::function<void(FuellingDb&)> work);

    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;
    std::shared_ptr<Shared> shared_;
    StoreTarget target_;
    bool open_ = false;
    int waiting_ = 0;
};

} // namespace qln
