#pragma once
// The fuelling database: every fuelling read live, one row each, in SQLite
// (a file) or PostgreSQL (a server shared by a fleet of stations). The table
// `fuellings` has a unique key on (serial, record, record_date, record_time),
// so a record stored again after a crash is the same row; `schema_version`
// says which layout of the tables a database has. Both are created on first
// use. Every statement is prepared; every record is committed in a
// transaction of its own before put() returns.

#include "records/fuelling_record.h"
#include "session/fuelling_layout.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>

namespace qln {

// Where the fuellings go: `sqlite:PATH` or a name ending in ".sqlite", or
// `postgresql://USER[:PASSWORD]@[HOST][:PORT]/DB[?host=/socket/folder]`.
struct StoreTarget {
    enum Kind { Sqlite, Postgres };
    Kind kind = Sqlite;
    QString path; // SQLite file
    QString user, password, host, database;
    int port = 5432;
    QString text; // the target as given, without the password
};

// True when `text` names a database rather than a CSV file.
bool isStoreTarget(const QString& text);
std::optional<StoreTarget> parseStoreTarget(const QString& text, QString* why = nullptr);

// One fuelling as it is stored.
struct StoredFuelling {
    QString serial; // the device's serial number
    QByteArray raw; // the record as it followed the reply code
    FuellingLayout layout = FuellingLayout::Basic;
    QDateTime readAt;
    QString link; // the link it came over ("TCP ...", "COM ...")
};

// A row read back from the database.
struct FuellingRow {
    QString serial;
    LiveFuelling f;
    QString reserved; // the 4 characters after the nozzle (tank, fuel)
    QDate date;       // the record's date; invalid when the device sent none
    QDateTime readAt;
    QString link;
};

class FuellingDb {
public:
    static constexpr int kSchemaVersion = 1;
    enum class Put { Stored, AlreadyStored, Failed };

    FuellingDb();
    ~FuellingDb();
    FuellingDb(const FuellingDb&) = delete;
    FuellingDb& operator=(const FuellingDb&) = delete;

    // Connects and creates the tables when missing; false with the reason.
    bool open(const StoreTarget& target, QString* why = nullptr);
    bool isOpen() const;
    void close();
    const StoreTarget& target() const { return target_; }
    // The Qt SQL connection (tests and the benchmark look inside).
    const QString& connectionName() const { return connection_; }

    // Stores one record in its own transaction. A record already there
    // (same serial, number, date and time) is AlreadyStored. A connection
    // that failed is opened again by the next call.
    Put put(const StoredFuelling& f, QString* why = nullptr);

    // Rows whose record date lies in [since, until] (an invalid date leaves
    // that end open), oldest first per station. False with the reason.
    bool select(const QDate& since, const QDate& until, const std::function<void(const FuellingRow&)>& each,
                QString* why = nullptr);
    // Rows stored for a serial number; -1 when the query failed.
    long long count(const QString& serial = QString());
    // The number of the record stored last for a serial number, -1 if none.
    int lastRecord(const QString& serial);

private:
    bool reopen(QString* why);
    bool createSchema(QString* why);
    QString fail(const QString& what, const QSqlError& error = QSqlError()) const;

    StoreTarget target_;
    QString connection_;
    bool wanted_ = false;
};

} // namespace qln
