// The fuelling database, on SQLite always and on a private PostgreSQL
// cluster when the server is installed: one row per record whatever how
// often it is stored, the three layouts, the date range, and databases that
// refuse writes.
#include "fuelling_records.h"
#include "pg_cluster.h"
#include "records/fuelling_db.h"
#include "records/stored_fuellings.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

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
    FuellingDb db;
    ASSERT_TRUE(open(db));
    StoredFuellings sink(db);
    QString why;
    EXPECT_FALSE(sink.take(fuellingRecord(FuellingLayout::A1, 1), FuellingLayout::A1, &why))
        << "nothing is stored before the device said who it is";
    EXPECT_FALSE(why.isEmpty());
    sink.setSerial(QStringLiteral("QL9"));
    EXPECT_TRUE(sink.take(fuellingRecord(FuellingLayout::A1, 1), FuellingLayout::A1, &why));
    EXPECT_TRUE(sink.take(fuellingRecord(FuellingLayout::A1, 1), FuellingLayout::A1, &why));
    EXPECT_EQ(sink.stored(), 1);
    EXPECT_EQ(sink.alreadyStored(), 1);
    EXPECT_EQ(sink.lastRecordNumber(), 1);

    // A new start learns the record stored last for the pointer check.
    StoredFuellings again(db);
    again.setSerial(QStringLiteral("QL9"));
    EXPECT_EQ(again.lastRecordNumber(), 1);
}

TEST_P(StoreTest, ADatabaseThatRefusesWritesKeepsTheRecordOnTheDevice)
{
    FuellingDb db;
    ASSERT_TRUE(open(db));
    StoredFuellings sink(db);
    sink.setSerial(QStringLiteral("QL9"));
    ASSERT_TRUE(sink.take(fuellingRecord(FuellingLayout::A2, 1), FuellingLayout::A2, nullptr));
    if (GetParam() == StoreTarget::Sqlite) {
        // The tests run as root, whom a read-only file does not stop: the
        // database itself refuses.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("admin"));
        admin.setDatabaseName(target.path);
        ASSERT_TRUE(admin.open());
        QSqlQuery(admin).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON fuellings BEGIN "
                                             "SELECT RAISE(ABORT, 'somente leitura'); END"));
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    } else {
        ASSERT_TRUE(pg->sql(QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(dbName),
                            QStringLiteral("postgres")));
        db.close(); // the setting holds for new connections
    }
    QString why;
    EXPECT_FALSE(sink.take(fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("Abastecimento não armazenado: banco de abastecimentos")))
        << why.toStdString();
    EXPECT_TRUE(why.contains(GetParam() == StoreTarget::Sqlite ? QStringLiteral("somente leitura")
                                                               : QStringLiteral("read-only")))
        << why.toStdString();
    EXPECT_EQ(db.count(), 1);
}

TEST_P(StoreTest, AServerThatStopsAndComesBack)
{
    if (GetParam() != StoreTarget::Postgres)
        GTEST_SKIP() << "a file has no server";
    FuellingDb db;
    ASSERT_TRUE(open(db));
    StoredFuellings sink(db);
    sink.setSerial(QStringLiteral("QL9"));
    ASSERT_TRUE(sink.take(fuellingRecord(FuellingLayout::A2, 1), FuellingLayout::A2, nullptr));
    ASSERT_TRUE(pg->stopServer()) << pg->error().toStdString();
    QString why;
    EXPECT_FALSE(sink.take(fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2, &why));
    EXPECT_FALSE(sink.take(fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2, &why)) << "still down";
    EXPECT_TRUE(why.contains(QStringLiteral("banco de abastecimentos"))) << why.toStdString();
    ASSERT_TRUE(pg->startServer()) << pg->error().toStdString();
    EXPECT_TRUE(sink.take(fuellingRecord(FuellingLayout::A2, 2), FuellingLayout::A2, &why)) << why.toStdString();
    EXPECT_EQ(db.count(), 2);
}

TEST_P(StoreTest, ANewerSchemaIsLeftAlone)
{
    {
        FuellingDb db;
        ASSERT_TRUE(open(db));
    }
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(GetParam() == StoreTarget::Sqlite ? QStringLiteral("QSQLITE")
                                                                                         : QStringLiteral("QPSQL"),
                                                       QStringLiteral("admin"));
        if (GetParam() == StoreTarget::Sqlite) {
            admin.setDatabaseName(target.path);
        } else {
            admin.setDatabaseName(target.database);
            admin.setUserName(target.user);
            admin.setHostName(target.host);
        }
        ASSERT_TRUE(admin.open());
        EXPECT_TRUE(QSqlQuery(admin).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        admin.close();
        admin = QSqlDatabase();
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
    const auto withPassword = parseStoreTarget(QStringLiteral("postgresql://qln:segredo@db.local:6543/frota"));
    ASSERT_TRUE(withPassword);
    EXPECT_EQ(withPassword->password, QStringLiteral("segredo"));
    EXPECT_EQ(withPassword->port, 6543);
    EXPECT_FALSE(withPassword->text.contains(QStringLiteral("segredo"))) << "the password is never shown";
}
