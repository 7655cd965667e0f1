#pragma once
// The fuelling database: every fuelling read live, one row each, in SQLite
// (a file) or PostgreSQL (a server shared by a fleet of stations). A record
// whose serial, number, date and time are already stored is compared with
// the stored raw record: the same bytes are the same fuelling (no second
// row); different bytes are another fuelling (a dead clock, a cleared
// memory, numbers that wrapped) and get a row of their own, told apart by
// the hash of their bytes in the unique key. A record whose number or date
// cannot be read is stored with its bytes and marked `unreadable`.
// `schema_version` says which layout of the tables a database has; older
// layouts are migrated in one transaction without losing a row. Every
// statement is prepared and bounded in time (statement and lock time-outs,
// TCP keep-alives); every record is committed in a transaction of its own
// before put() returns. A FuellingDb is used from one thread only (see
// FuellingWriter for the thread that writes).

#include "records/fuelling_record.h"
#include "session/fuelling_layout.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>

namespace qln {

// Where the fuellings go: `sqlite:PATH` or a name ending in ".sqlite", or a
// PostgreSQL connection URI (`postgresql://[USER@][HOST][:PORT]/DB[?KEY=VALUE&...]`)
// or connection string (`postgresql:dbname=DB host=HOST sslmode=require ...`).
// Every parameter is passed to the server's client library as given
// (sslmode, connect_timeout, application_name, service, passfile, port...).
// A password is never part of the address: the client library takes it from
// PGPASSWORD, ~/.pgpass or the file of `passfile`.
struct StoreTarget {
    enum Kind { Sqlite, Postgres };
    Kind kind = Sqlite;
    QString path; // SQLite file
    QString user, host, database;
    int port = 5432;
    // Every PostgreSQL parameter, in the order given (user, host, port and
    // dbname included).
    QList<QPair<QString, QString>> params;
    QString text; // the target as given (never a password)

    // The parameters as a libpq connection string, time limits first so
    // that the parameters given win.
    QString connectionString() const;
};

// `text` with any password it carries replaced by "***".
QString maskPassword(const QString& text);

// True when `text` names a database rather than a CSV file.
bool isStoreTarget(const QString& text);
std::optional<StoreTarget> parseStoreTarget(const QString& text, QString* why = nullptr);

// One fuelling as it is stored.
struct StoredFuelling {
    StoredFuelling() = default;
    StoredFuelling(QString s, QByteArray r, FuellingLayout l, QDateTime at, QString via)
        : serial(std::move(s)), raw(std::move(r)), layout(l), readAt(std::move(at)), link(std::move(via))
    { }
    QString serial; // the device's serial number
    QByteArray raw; // the record as it followed the reply code
    FuellingLayout layout = FuellingLayout::Basic;
    QDateTime readAt;
    QString link; // the link it came over ("TCP ...", "COM ...")
};

// A fuelling as a line of the device's fuelling record file gives it: the
// fields already formatted by the device, no raw record.
struct FileLineFuelling {
    QString serial;
    int record = -1;
    QString nozzle, fuel, tank;
    QString total, volume, price; // "45,67": the device's decimal comma
    QString duration;
    QString date; // dd/mm/yy
    QString time; // hh:mm
    QString initialTotaliser, finalTotaliser;
    QString attendant, customer, odometer, info1;
    QString line; // the fields as they came, joined by ';'
    QDateTime readAt;
    QString link;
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
    static constexpr int kSchemaVersion = 2;
    // Time limits of every statement and of the wait for a lock.
    static constexpr int kStatementTimeoutMs = 5000;
    static constexpr int kLockTimeoutMs = 3000;
    enum class Put {
        Stored,         // a new row
        AlreadyStored,  // the same bytes were there: no new row
        StoredDistinct, // another fuelling under a stored key: a row of its own
        StoredMarked,   // number or date unreadable: stored with its bytes, marked
        Failed
    };
    static bool stored(Put p) { return p != Put::Failed; }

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
    // (same serial, number, date and time, and the same bytes) is
    // AlreadyStored. A connection that failed is opened again by the next
    // call.
    Put put(const StoredFuelling& f, QString* why = nullptr);

    // A fuelling recovered from the record file: matched on its serial,
    // number, date, time, nozzle, volume and amount against what is
    // stored, and stored (layout "file", no raw record) only when nothing
    // matches. AlreadyStored when it was there.
    Put putFileLine(const FileLineFuelling& f, QString* why = nullptr);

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
    bool migrateFrom1(QString* why);
    bool probeWrite(QString* why);
    bool setTimeLimits(QString* why);
    QString fail(const QString& what, const QSqlError& error = QSqlError()) const;

    StoreTarget target_;
    QString connection_;
    bool wanted_ = false;
};

} // namespace qln
