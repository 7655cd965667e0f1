// The fuelling database, on SQLite always and on a private PostgreSQL
// cluster when the server is installed: one row per record whatever how
// often it is stored, the three layouts, the date range, records that share
// a key, a migration from the first layout, databases that refuse writes or
// hold a lock, and the writer's thread that keeps the event loop free.
#include "fuelling_records.h"
#include "pg_cluster.h"
#include "records/fuelling_db.h"
#include "records/fuelling_writer.h"
#include "records/stored_fuellings.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

using namespace qln;
using namespace qln::test;

namespace {

PgCluster* pg = nullptr;
QString pgError;

class StoreTest : public ::testing::TestWithParam<StoreTarget::Kind> {
protected:
    // Started by the first PostgreSQL case of the run.
    static void startCluster()
    {
        if (pg || !pgError.isEmpty())
            return;
        pg = new PgCluster;
        if (!pg->start()) {
            pgError = pg->error();
            delete pg;
            pg = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete pg;
        pg = nullptr;
    }

    void SetUp() override
    {
        if (GetParam() == StoreTarget::Postgres) {
            if (!PgCluster::available())
                GTEST_SKIP() << "PostgreSQL server binaries not installed";
            startCluster();
            ASSERT_NE(pg, nullptr) << pgError.toStdString();
            static int n = 0;
            dbName = QStringLiteral("t%1").arg(++n);
            ASSERT_TRUE(pg->sql(QStringLiteral("CREATE DATABASE ") + dbName, QStringLiteral("postgres")))
                << pg->error().toStdString();
            targetText = pg->url(dbName);
        } else {
            targetText = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("fuellings.sqlite"));
        }
        QString why;
        const auto t = parseStoreTarget(targetText, &why);
        ASSERT_TRUE(t) << why.toStdString();
        target = *t;
    }

    bool open(FuellingDb& db)
    {
        QString why;
        const bool ok = db.open(target, &why);
        EXPECT_TRUE(ok) << why.toStdString();
        return ok;
    }

    static StoredFuelling stored(const QString& serial, const QByteArray& raw, FuellingLayout layout)
    {
        return {serial, raw, layout, QDateTime::currentDateTimeUtc(), QStringLiteral("TCP 127.0.0.1:1771")};
    }

    // A second connection of the test's own (an administrator's).
    QSqlDatabase admin(const QString& name = QStringLiteral("admin"))
    {
        QSqlDatabase a = QSqlDatabase::addDatabase(
            GetParam() == StoreTarget::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (GetParam() == StoreTarget::Sqlite)
            a.setDatabaseName(target.path);
        else
            a.setConnectOptions(target.connectionString());
        return a;
    }

    // offer() through the sink, waiting for its answer as the session does.
    static StoreResult offerAndWait(StoredFuellings& sink, const QByteArray& raw, FuellingLayout layout)
    {
        std::optional<StoreResult> result;
        sink.offer(raw, layout, [&result](const StoreResult& r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
        return result.value_or(StoreResult{false, QStringLiteral("no answer")});
    }

    QTemporaryDir dir;
    QString dbName;
    QString targetText;
    StoreTarget target;
};

} // namespace

TEST_P(StoreTest, EachRecordIsOneRowInEveryLayout)
{
    FuellingDb db;
    ASSERT_TRUE(open(db));
    const QString serial = QStringLiteral("QL23004711");
    for (FuellingLayout layout : {FuellingLayout::Basic, FuellingLayout::A1, FuellingLayout::A2}) {
        const int number = 10 + static_cast<int>(layout);
        QString why;
        EXPECT_EQ(db.put(stored(serial, fuellingRecord(layout, number), layout), &why), FuellingDb::Put::Stored)
            << why.toStdString();
        EXPECT_EQ(db.put(stored(serial, fuellingRecord(layout, number), layout)), FuellingDb::Put::AlreadyStored)
            << "the same record read again after a crash";
    }
    // Record numbers wrap at 10000: the same number on another day is
    // another fuelling; on the same day at another minute too.
    EXPECT_EQ(db.put(stored(serial, fuellingRecord(FuellingLayout::A2, 12, "040524"), FuellingLayout::A2)),
              FuellingDb::Put::Stored);
    EXPECT_EQ(db.put(stored(serial, fuellingRecord(FuellingLayout::A2, 12, "030524", "1406"), FuellingLayout::A2)),
              FuellingDb::Put::Stored);
    EXPECT_EQ(db.count(serial), 5);
    EXPECT_EQ(db.lastRecord(serial), 12);
    EXPECT_EQ(db.lastRecord(QStringLiteral("other")), -1);

    std::vector<FuellingRow> rows;
    ASSERT_TRUE(db.select({}, {}, [&rows](const FuellingRow& r) { rows.push_back(r); }));
    ASSERT_EQ(rows.size(), 5u);
    const FuellingRow& basic = rows[0];
    EXPECT_EQ(basic.serial, serial);
    EXPECT_EQ(basic.f.record, QStringLiteral("000010"));
    EXPECT_EQ(basic.f.nozzle, QStringLiteral("07"));
    EXPECT_EQ(basic.f.total, QStringLiteral("0045.67"));
    EXPECT_EQ(basic.f.volume, QStringLiteral("007.500"));
    EXPECT_EQ(basic.f.price, QStringLiteral("6.090"));
    EXPECT_EQ(basic.reserved, QStringLiteral("0403"));
    EXPECT_EQ(basic.date, QDate(2024, 5, 3));
    EXPECT_EQ(basic.link, QStringLiteral("TCP 127.0.0.1:1771"));
    EXPECT_TRUE(basic.readAt.isValid());
    const FuellingRow& a2 = rows[2];
    EXPECT_EQ(a2.f.info1, QStringLiteral("AUTH1"));
    EXPECT_EQ(a2.f.level, QStringLiteral("5"));
    EXPECT_EQ(a2.f.integrity, QStringLiteral("0"));

    int inRange = 0;
    ASSERT_TRUE(db.select(QDate(2024, 5, 4), QDate(2024, 5, 4), [&inRange](const FuellingRow&) { ++inRange; }));
    EXPECT_EQ(inRange, 1);
    inRange = 0;
    ASSERT_TRUE(db.select({}, QDate(2024, 5, 3), [&inRange](const FuellingRow&) { ++inRange; }));
    EXPECT_EQ(inRange, 4);

    // The numbers are numbers in the database, for a back office's sums.
    QSqlDatabase check = QSqlDatabase::cloneDatabase(db.connectionName(), QStringLiteral("check"));
    {
        ASSERT_TRUE(check.open());
        QSqlQuery q(check);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT SUM(amount), MIN(final_totaliser) FROM fuellings")));
        ASSERT_TRUE(q.next());
        EXPECT_NEAR(q.value(0).toDouble(), 5 * 45.67, 1e-6);
        EXPECT_NEAR(q.value(1).toDouble(), 12352.50, 1e-6);
        q.finish();
        check.close();
    }
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

TEST_P(StoreTest, TwoStationsShareTheDatabaseByTheirSerialNumbers)
{
    FuellingDb first, second; // two connections, as two processes would have
    ASSERT_TRUE(open(first));
    ASSERT_TRUE(open(second));
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(first.put(stored(QStringLiteral("QL1"), fuellingRecord(FuellingLayout::A2, n), FuellingLayout::A2)),
                  FuellingDb::Put::Stored);
        EXPECT_EQ(second.put(stored(QStringLiteral("QL2"), fuellingRecord(FuellingLayout::A2, n), FuellingLayout::A2)),
                  FuellingDb::Put::Stored);
        EXPECT_EQ(second.put(stored(QStringLiteral("QL1"), fuellingRecord(FuellingLayout::A2, n), FuellingLayout::A2)),
                  FuellingDb::Put::AlreadyStored);
    }
    EXPECT_EQ(first.count(), 6);
    EXPECT_EQ(first.count(QStringLiteral("QL2")), 3);
}

TEST_P(StoreTest, TheSinkTakesOnlyWhatIsCommitted)
{
    FuellingWriter writer;
    QString why;
    ASSERT_TRUE(writer.open(target, &why)) << why.toStdString();
    StoredFuellings sink(writer);
    const StoreResult unknown = offerAndWait(sink, fuellingRecord(FuellingLayout::A1, 1), FuellingLayout::A1);
    EXPECT_FALSE(unknown.stored) << "nothing is stored before the device said who it is";
    EXPECT_FALSE(unknown.why.isEmpty());
    sink.setSerial(QStringLiteral("QL9"));
    // The answer never comes from inside offer(): the session goes on first.
    bool answeredInside = false;
    sink.offer(fuellingRecord(FuellingLayout::A1, 1), FuellingLayout::A1,
               [&answeredInside](const StoreResult&) { answeredInside = true; });
    EXPECT_FALSE(answeredInside);
    ASSERT_TRUE(waitUntil([&] { return answeredInside; }, 20000));
    EXPECT_TRUE(offerAndWait(sink, fuellingRecord(FuellingLayout::A1, 1), FuellingLayout::A1).stored);
    EXPECT_EQ(sink.stored(), 1);
    EXPECT_EQ(sink.alreadyStored(), 1);
    EXPECT_EQ(sink.lastRecordNumber(), 1);

    // A new start learns the record stored last for the gap check.
    StoredFuellings again(writer);
    again.setSerial(QStringLiteral("QL9"));
    EXPECT_TRUE(waitUntil([&] { return again.lastRecordNumber() == 1; }, 20000));
}

TEST_P(StoreTest, ARecordUnderAStoredKeyIsComparedByItsBytes)
{
    // What is stored and what is taken when a record's key (serial, number,
    // date, time) is already in the database.
    FuellingDb db;
    ASSERT_TRUE(open(db));
    const QString serial = QStringLiteral("QL7");
    const QByteArray first = fuellingRecord(FuellingLayout::A2, 5, "010100", "0000");
    QByteArray other = first;
    other.replace(13, 8, "00009999"); // another amount: another fuelling
    QByteArray noNumber = fuellingRecord(FuellingLayout::A2, 6);
    noNumber.replace(1, 6, "00?0x6");
    QByteArray noDate = fuellingRecord(FuellingLayout::A2, 7, "3?0524");
    QByteArray noDate2 = noDate;
    noDate2.replace(13, 8, "00001111");
    struct Case {
        const char* what;
        QByteArray raw;
        FuellingDb::Put put;
        long long rows; // rows of the serial afterwards
        int unreadable; // rows marked unreadable afterwards
    };
    const Case cases[] = {
        {"first record", first, FuellingDb::Put::Stored, 1, 0},
        {"same bytes again", first, FuellingDb::Put::AlreadyStored, 1, 0},
        {"different bytes, same key (a dead clock, a cleared memory)", other, FuellingDb::Put::StoredDistinct, 2, 0},
        {"the different one again", other, FuellingDb::Put::AlreadyStored, 2, 0},
        {"unreadable number", noNumber, FuellingDb::Put::StoredMarked, 3, 1},
        {"unreadable number again", noNumber, FuellingDb::Put::AlreadyStored, 3, 1},
        {"unreadable date", noDate, FuellingDb::Put::StoredMarked, 4, 2},
        {"another record with an unreadable date", noDate2, FuellingDb::Put::StoredMarked, 5, 3},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(db.put(stored(serial, c.raw, FuellingLayout::A2), &why), c.put) << c.what << why.toStdString();
        EXPECT_EQ(db.count(serial), c.rows) << c.what;
        QSqlQuery q(QSqlDatabase::database(db.connectionName()));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM fuellings WHERE unreadable = 1")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.unreadable) << c.what;
    }
}

TEST_P(StoreTest, AFirstLayoutDatabaseIsMigratedWithEveryRow)
{
    {
        QSqlDatabase a = admin();
        ASSERT_TRUE(a.open());
        QSqlQuery q(a);
        const bool pgsql = GetParam() == StoreTarget::Postgres;
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (1)")));
        ASSERT_TRUE(
            q.exec(QStringLiteral(
                       "CREATE TABLE fuellings (id %1, serial TEXT NOT NULL, record INTEGER NOT NULL, record_text "
                       "TEXT NOT NULL, nozzle TEXT NOT NULL, reserved TEXT NOT NULL, amount NUMERIC, volume "
                       "NUMERIC, price NUMERIC, decimals TEXT NOT NULL, duration TEXT NOT NULL, record_date TEXT NOT "
                       "NULL, record_time TEXT NOT NULL, reserved2 TEXT NOT NULL, initial_totaliser NUMERIC, "
                       "final_totaliser NUMERIC, attendant TEXT NOT NULL, customer TEXT NOT NULL, odometer TEXT "
                       "NOT NULL, info1 TEXT NOT NULL, info2 TEXT NOT NULL, info3 TEXT NOT NULL, level TEXT NOT "
                       "NULL, integrity INTEGER NOT NULL, layout TEXT NOT NULL, raw TEXT NOT NULL, read_at %2 NOT "
                       "NULL, link TEXT NOT NULL, UNIQUE (serial, record, record_date, record_time))")
                       .arg(pgsql ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                            pgsql ? QStringLiteral("TIMESTAMPTZ") : QStringLiteral("TEXT"))))
            << q.lastError().text().toStdString();
        const QString raw = QString::fromLatin1(fuellingRecord(FuellingLayout::A2, 3, "010100", "0000"));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO fuellings (serial, record, record_text, nozzle, reserved, "
                                          "decimals, duration, record_date, record_time, reserved2, attendant, "
                                          "customer, odometer, info1, info2, info3, level, integrity, layout, raw, "
                                          "read_at, link) VALUES ('QL1', 3, '000003', '07', '0403', '233', '0035', "
                                          "'2000-01-01', '00:00', '00', '', '', '', '', '', '', '', 0, 'A2', '%1', "
                                          "'2024-05-03T14:05:00Z', 'TCP')")
                               .arg(raw)))
            << q.lastError().text().toStdString();
        q.finish();
        a.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    FuellingDb db;
    ASSERT_TRUE(open(db));
    EXPECT_EQ(db.count(), 1) << "the row of the first layout is kept";
    EXPECT_EQ(db.put(stored(QStringLiteral("QL1"), fuellingRecord(FuellingLayout::A2, 3, "010100", "0000"),
                            FuellingLayout::A2)),
              FuellingDb::Put::AlreadyStored)
        << "the migrated row is found by its bytes";
    QByteArray other = fuellingRecord(FuellingLayout::A2, 3, "010100", "0000");
    other.replace(13, 8, "00000001");
    EXPECT_EQ(db.put(stored(QStringLiteral("QL1"), other, FuellingLayout::A2)), FuellingDb::Put::StoredDistinct);
    EXPECT_EQ(db.count(), 2);
}

TEST_P(StoreTest, ADatabaseThatRefusesWritesKeepsTheRecordOnTheDevice)
{
    FuellingWriter writer;
    QString why;
    ASSERT_TRUE(writer.open(target, &why)) << why.toStdString();
    StoredFuellings sink(writer);
    sink.setSerial(QStringLiteral("QL9"));
    ASSERT_TRUE(offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 1), FuellingLayout::A2).stored);
    if (GetParam() == StoreTarget::Sqlite) {
        // The tests run as root, whom a read-only file does not stop: the
        // database itself refuses.
        QSqlDatabase a = admin();
        ASSERT_TRUE(a.open());
        QSqlQuery(a).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON fuellings BEGIN "
                                         "SELECT RAISE(ABORT, 'somente leitura'); END"));
        a.close();
        a = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    } else {
        ASSERT_TRUE(pg->sql(
            QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on; "
                           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND pid <> "
                           "pg_backend_pid()")
                .arg(dbName),
            QStringLiteral("postgres")));
    }
    StoreResult r = offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2);
    if (GetParam() == StoreTarget::Postgres && !r.stored && !r.why.contains(QStringLiteral("read-only")))
        r = offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2); // the reconnection
    EXPECT_FALSE(r.stored);
    EXPECT_TRUE(r.why.startsWith(QStringLiteral("Abastecimento não armazenado: banco de abastecimentos")))
        << r.why.toStdString();
    EXPECT_TRUE(r.why.contains(GetParam() == StoreTarget::Sqlite ? QStringLiteral("somente leitura")
                                                                 : QStringLiteral("read-only")))
        << r.why.toStdString();
    // A store that cannot write is refused at start, not at its first
    // fuelling.
    FuellingDb late;
    EXPECT_FALSE(late.open(target, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("sem permissão para gravar"))) << why.toStdString();
}

TEST_P(StoreTest, ALockedTableHoldsOnlyTheWriterThread)
{
    // Another session holds the table longer than the lock time-out: the
    // event loop keeps running (timers fire), the write fails within its
    // time limit with the reason, and once the lock goes it succeeds.
    FuellingWriter writer;
    QString why;
    ASSERT_TRUE(writer.open(target, &why)) << why.toStdString();
    StoredFuellings sink(writer);
    sink.setSerial(QStringLiteral("QL9"));
    QSqlDatabase a = admin(QStringLiteral("locker"));
    ASSERT_TRUE(a.open());
    QSqlQuery lock(a);
    ASSERT_TRUE(a.transaction());
    if (GetParam() == StoreTarget::Sqlite)
        ASSERT_TRUE(lock.exec(QStringLiteral("DELETE FROM fuellings WHERE id = -1"))); // takes the write lock
    else
        ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE fuellings IN ACCESS EXCLUSIVE MODE")));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(50);
    QElapsedTimer t;
    t.start();
    const StoreResult r = offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 1), FuellingLayout::A2);
    const qint64 waited = t.elapsed();
    EXPECT_FALSE(r.stored);
    EXPECT_LT(waited, FuellingDb::kStatementTimeoutMs + 3000) << "bounded by the time-outs";
    EXPECT_GT(ticks, static_cast<int>(waited / 50) / 2) << "the event loop ran while the database waited";
    lock.finish();
    a.rollback();
    a.close();
    a = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_TRUE(offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 1), FuellingLayout::A2).stored);
}

TEST_P(StoreTest, AServerThatStopsAndComesBack)
{
    if (GetParam() != StoreTarget::Postgres)
        GTEST_SKIP() << "a file has no server";
    FuellingWriter writer;
    QString why;
    ASSERT_TRUE(writer.open(target, &why)) << why.toStdString();
    StoredFuellings sink(writer);
    sink.setSerial(QStringLiteral("QL9"));
    ASSERT_TRUE(offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 1), FuellingLayout::A2).stored);
    ASSERT_TRUE(pg->stopServer()) << pg->error().toStdString();
    StoreResult r = offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2);
    EXPECT_FALSE(r.stored);
    r = offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2);
    EXPECT_FALSE(r.stored) << "still down";
    EXPECT_TRUE(r.why.contains(QStringLiteral("banco de abastecimentos"))) << r.why.toStdString();
    ASSERT_TRUE(pg->startServer()) << pg->error().toStdString();
    r = offerAndWait(sink, fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2);
    EXPECT_TRUE(r.stored) << r.why.toStdString();
    FuellingDb db;
    ASSERT_TRUE(open(db));
    EXPECT_EQ(db.count(), 2);
}

TEST_P(StoreTest, ANewerSchemaIsLeftAlone)
{
    {
        FuellingDb db;
        ASSERT_TRUE(open(db));
    }
    {
        QSqlDatabase a = admin();
        ASSERT_TRUE(a.open());
        EXPECT_TRUE(QSqlQuery(a).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        a.close();
        a = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }
    FuellingDb db;
    QString why;
    EXPECT_FALSE(db.open(target, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("versão 99"))) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(StoreTarget::Sqlite, StoreTarget::Postgres),
                         [](const ::testing::TestParamInfo<StoreTarget::Kind>& i) {
                             return i.param == StoreTarget::Sqlite ? std::string("Sqlite") : std::string("Postgres");
                         });

TEST(StoreTargets, ParsedFromTheCommandLine)
{
    struct Case {
        QString text;
        bool store;
        bool ok;
        StoreTarget::Kind kind;
        QString where; // path, or host/database
    };
    const std::vector<Case> cases = {
        {QStringLiteral("sqlite:/var/lib/qln/f.db"), true, true, StoreTarget::Sqlite,
         QStringLiteral("/var/lib/qln/f.db")},
        {QStringLiteral("posto.sqlite"), true, true, StoreTarget::Sqlite, QStringLiteral("posto.sqlite")},
        {QStringLiteral("sqlite:"), true, false, StoreTarget::Sqlite, {}},
        {QStringLiteral("postgresql://qln@db.local/frota"), true, true, StoreTarget::Postgres,
         QStringLiteral("db.local/frota")},
        {QStringLiteral("postgresql://postgres@/qln?host=/run/postgresql"), true, true, StoreTarget::Postgres,
         QStringLiteral("/run/postgresql/qln")},
        {QStringLiteral("postgresql://qln@db.local/"), true, false, StoreTarget::Postgres, {}},
        {QStringLiteral("abastecimentos.csv"), false, true, StoreTarget::Sqlite, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isStoreTarget(c.text), c.store) << c.text.toStdString();
        if (!c.store)
            continue;
        QString why;
        const auto t = parseStoreTarget(c.text, &why);
        EXPECT_EQ(t.has_value(), c.ok) << c.text.toStdString();
        if (!t || !c.ok) {
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        EXPECT_EQ(t->kind, c.kind);
        EXPECT_EQ(c.kind == StoreTarget::Sqlite ? t->path : t->host + QLatin1Char('/') + t->database, c.where);
    }
}

TEST(StoreTargets, EveryParameterPassesAndNoPasswordIsTakenOrShown)
{
    // Every libpq parameter reaches the connection string; the query's port
    // is honoured.
    const auto uri = parseStoreTarget(QStringLiteral(
        "postgresql://qln@db.local/frota?sslmode=require&connect_timeout=7&application_name=posto%20A&port=6543"));
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->port, 6543);
    const QString cs = uri->connectionString();
    for (const char* part : {"user='qln'", "host='db.local'", "dbname='frota'", "sslmode='require'",
                             "connect_timeout='7'", "application_name='posto A'", "port='6543'", "keepalives=1"})
        EXPECT_TRUE(cs.contains(QLatin1String(part))) << part << " in " << cs.toStdString();
    // The parameter given comes after the default: the client library takes
    // the later one.
    EXPECT_GT(cs.indexOf(QStringLiteral("connect_timeout='7'")), cs.indexOf(QStringLiteral("connect_timeout=5")));

    const auto keywords =
        parseStoreTarget(QStringLiteral("postgresql:service=frota passfile='/etc/qln/pass word' sslmode=verify-full"));
    ASSERT_TRUE(keywords);
    EXPECT_EQ(keywords->kind, StoreTarget::Postgres);
    EXPECT_TRUE(keywords->connectionString().contains(QStringLiteral("passfile='/etc/qln/pass word'")));
    EXPECT_TRUE(isStoreTarget(QStringLiteral("postgresql:dbname=frota")));

    // A password in the address is refused, and the refusal never shows it.
    for (const QString& text : {QStringLiteral("postgresql://qln:segredo@db.local:6543/frota"),
                                QStringLiteral("postgresql://qln@db.local/frota?password=segredo"),
                                QStringLiteral("postgresql:dbname=frota password=segredo")}) {
        QString why;
        EXPECT_FALSE(parseStoreTarget(text, &why)) << text.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("PGPASSWORD"))) << why.toStdString();
        EXPECT_FALSE(why.contains(QStringLiteral("segredo"))) << why.toStdString();
        EXPECT_FALSE(maskPassword(text).contains(QStringLiteral("segredo"))) << text.toStdString();
    }
}
