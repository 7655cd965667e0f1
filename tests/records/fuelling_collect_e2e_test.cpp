// The console program collecting fuellings into a database from the
// simulated concentrator: killed at random instants and started again,
// every record lands exactly once; two stations into one database; a
// database that refuses writes leaves the fuellings on the device.
#include "fuelling_records.h"
#include "pg_cluster.h"
#include "records/fuelling_db.h"
#include "sim/simulator.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <iostream>
#include <map>
#include <memory>

using namespace qln;
using namespace qln::test;

namespace {

// A station still but for the fuellings made here.
std::unique_ptr<sim::Simulator> station(const QByteArray& serial, int fuellings, const sim::Faults& faults,
                                        quint16* port, int* first)
{
    sim::Options o;
    o.living = false;
    o.faults = faults;
    auto s = std::make_unique<sim::Simulator>(o);
    s->station().info.serial = serial;
    if (!s->station().loadJson(R"({"records": {"clear": true}})").isEmpty())
        return nullptr;
    *first = s->station().addFuellings(fuellings);
    *port = s->listenTcp(0);
    return *port == 0 ? nullptr : std::move(s);
}

int unread(sim::Simulator& s)
{
    return s.station().unreadFuellings("05");
}

QProcess* startConsole(const QStringList& args, QObject* owner)
{
    auto* p = new QProcess(owner);
    p->setProgram(QStringLiteral(QLNCONSOLE_PATH));
    p->setArguments(args);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start();
    return p;
}

void stopConsole(QProcess* p)
{
    if (p->state() != QProcess::NotRunning) {
        p->kill(); // SIGKILL: no chance to finish anything
        p->waitForFinished(10000);
    }
}

// Record number -> rows of that serial number.
std::map<int, int> rowsOf(const QString& target, const QString& serial)
{
    std::map<int, int> rows;
    FuellingDb db;
    const auto t = parseStoreTarget(target);
    if (!t || !db.open(*t))
        return rows;
    db.select({}, {}, [&](const FuellingRow& r) {
        if (r.serial == serial)
            ++rows[r.f.recordNumber];
    });
    return rows;
}

::testing::AssertionResult everyRecordOnce(const std::map<int, int>& rows, int first, int n)
{
    QStringList wrong;
    for (int i = 0; i < n; ++i) {
        const int number = (first + i) % sim::Station::kRecordNumbers;
        const auto it = rows.find(number);
        const int times = it == rows.end() ? 0 : it->second;
        if (times != 1)
            wrong << QStringLiteral("%1 stored %2 times").arg(number).arg(times);
    }
    if (static_cast<int>(rows.size()) != n)
        wrong << QStringLiteral("%1 record numbers stored, %2 made").arg(rows.size()).arg(n);
    if (wrong.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong.join(QStringLiteral(", ")).toStdString();
}

} // namespace

TEST(FuellingCollection, KilledAtRandomInstantsEveryRecordOnce)
{
    const int n = 20;
    quint16 port = 0;
    int first = 0;
    const sim::Faults faults{.dropEvery = 31, .dropReplyEvery = 13, .corruptEvery = 37, .split = true};
    auto sim = station("QL00000042", n, faults, &port, &first);
    ASSERT_TRUE(sim);
    QTemporaryDir dir;
    const QString target = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("f.sqlite"));
    const QStringList args = {QStringLiteral("--headless"), QStringLiteral("--connect"),
                              QStringLiteral("tcp:127.0.0.1:%1").arg(port), QStringLiteral("--live-fuellings"), target};
    QRandomGenerator random(20261213);
    int runs = 0, killedWithRecordsLeft = 0;
    QByteArray lastErr;
    QObject owner;
    // Kill it at random instants while records remain on the device.
    while (unread(*sim) > 0 && runs < 40) {
        ++runs;
        QProcess* p = startConsole(args, &owner);
        ASSERT_TRUE(p->waitForStarted(10000));
        const int before = unread(*sim);
        // Killed a random moment after the device let the first record of
        // this run go: amid a burst, between an increment and its answer,
        // or in the pause before the next cycle.
        waitUntil([&] { return unread(*sim) < before || p->state() == QProcess::NotRunning; }, 20000);
        waitUntil([] { return false; }, static_cast<int>(random.bounded(0, 400)));
        const bool exited = p->state() == QProcess::NotRunning;
        stopConsole(p);
        lastErr = p->readAllStandardError();
        ASSERT_FALSE(exited) << "the console ended by itself: " << lastErr.toStdString();
        if (unread(*sim) > 0)
            ++killedWithRecordsLeft;
    }
    ASSERT_EQ(unread(*sim), 0) << "after " << runs << " runs; the last said: " << lastErr.toStdString();
    EXPECT_GE(killedWithRecordsLeft, 3) << "the console was killed while it collected";
    EXPECT_TRUE(everyRecordOnce(rowsOf(target, QStringLiteral("QL00000042")), first, n));
    std::cout << "[ info ] " << runs << " runs, " << killedWithRecordsLeft << " killed while collecting; requests "
              << sim->counters().requests << ", lost " << sim->counters().dropped << ", replies lost "
              << sim->counters().repliesDropped << '\n';
}

TEST(FuellingCollection, StationsIntoOneDatabase)
{
    const int n = 15;
    quint16 port1 = 0, port2 = 0;
    int first1 = 0, first2 = 0;
    auto one = station("QL00000001", n, {}, &port1, &first1);
    auto two = station("QL00000002", n, {.dropReplyEvery = 7}, &port2, &first2);
    ASSERT_TRUE(one && two);

    // PostgreSQL when the server is installed, else SQLite.
    std::unique_ptr<PgCluster> pg;
    QTemporaryDir dir;
    QString target = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("frota.sqlite"));
    if (PgCluster::available()) {
        pg = std::make_unique<PgCluster>();
        ASSERT_TRUE(pg->start()) << pg->error().toStdString();
        target = pg->url();
    }
    const QString list = dir.filePath(QStringLiteral("postos.txt"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("# postos da frota\n"
                           "tcp:127.0.0.1:%1 Centro\n"
                           "\n"
                           "tcp:127.0.0.1:%2   Rodovia  # o da estrada\n"
                           "tcp:127.0.0.1:1 Fechado\n")
                .arg(port1)
                .arg(port2)
                .toUtf8());
    f.close();

    QObject owner;
    QProcess* p =
        startConsole({QStringLiteral("--stations"), list, QStringLiteral("--live-fuellings"), target}, &owner);
    ASSERT_TRUE(p->waitForStarted(10000));
    const bool emptied = waitUntil([&] { return unread(*one) == 0 && unread(*two) == 0; }, 60000);
    waitUntil([] { return false; }, 1500); // the last increments' answers
    const bool running = p->state() == QProcess::Running;
    // SIGTERM stops the collection cleanly (exit 0).
    p->terminate();
    const bool stopped = p->waitForFinished(10000);
    stopConsole(p);
    const QString err = QString::fromUtf8(p->readAllStandardError());
    ASSERT_TRUE(emptied) << err.toStdString();
    EXPECT_TRUE(running) << "a station that fails stops nothing: " << err.toStdString();
    EXPECT_TRUE(stopped) << err.toStdString();
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("parando a coleta dos postos"))) << err.toStdString();
    EXPECT_TRUE(everyRecordOnce(rowsOf(target, QStringLiteral("QL00000001")), first1, n));
    EXPECT_TRUE(everyRecordOnce(rowsOf(target, QStringLiteral("QL00000002")), first2, n));
    for (const QString& name : {QStringLiteral("Centro: "), QStringLiteral("Rodovia: "), QStringLiteral("Fechado: ")})
        EXPECT_TRUE(err.contains(QLatin1Char('\n') + name)) << name.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("equipamento QL00000001"))) << err.toStdString();
}

TEST(FuellingCollection, ADatabaseThatRefusesWritesLeavesThemOnTheDevice)
{
    const int n = 5;
    quint16 port = 0;
    int first = 0;
    auto sim = station("QL00000042", n, {}, &port, &first);
    ASSERT_TRUE(sim);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.sqlite"));
    {
        FuellingDb db;
        ASSERT_TRUE(db.open(*parseStoreTarget(path)));
        QSqlDatabase admin = QSqlDatabase::cloneDatabase(db.connectionName(), QStringLiteral("admin"));
        ASSERT_TRUE(admin.open());
        ASSERT_TRUE(QSqlQuery(admin).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON fuellings BEGIN "
                                                         "SELECT RAISE(ABORT, 'disco cheio'); END")));
        admin.close();
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    }
    QObject owner;
    QProcess* p = startConsole({QStringLiteral("--headless"), QStringLiteral("--connect"),
                                QStringLiteral("tcp:127.0.0.1:%1").arg(port), QStringLiteral("--live-fuellings"), path},
                               &owner);
    ASSERT_TRUE(p->waitForStarted(10000));
    QByteArray err;
    const bool said = waitUntil(
        [&] {
            err += p->readAllStandardError();
            return err.contains("disco cheio");
        },
        20000);
    stopConsole(p);
    EXPECT_TRUE(said) << err.toStdString();
    EXPECT_TRUE(err.contains("Abastecimento não armazenado")) << err.toStdString();
    EXPECT_EQ(unread(*sim), n) << "nothing left the device";
}

TEST(FuellingCollection, ExportFromTheStoreWritesTheFilesWindowsCsv)
{
    QTemporaryDir dir;
    const QString target = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("f.sqlite"));
    {
        FuellingDb db;
        ASSERT_TRUE(db.open(*parseStoreTarget(target)));
        int n = 0;
        for (const QByteArray& date : {QByteArray("300424"), QByteArray("010524"), QByteArray("020524")}) {
            const StoredFuelling f{QStringLiteral("QL1"), fuellingRecord(FuellingLayout::A2, ++n, date),
                                   FuellingLayout::A2, QDateTime::currentDateTimeUtc(), QStringLiteral("TCP")};
            ASSERT_EQ(db.put(f), FuellingDb::Put::Stored);
        }
    }
    struct Case {
        QStringList args;
        int code;
        int lines; // of the file written, heading included; -1 none
    };
    const QString out = dir.filePath(QStringLiteral("maio.csv"));
    const QStringList base = {QStringLiteral("--export"), QStringLiteral("fuellings"), QStringLiteral("--from-store")};
    const std::vector<Case> cases = {
        {base + QStringList{target, QStringLiteral("--out"), out}, 0, 4},
        {base
             + QStringList{target, QStringLiteral("--since"), QStringLiteral("01/05/2024"), QStringLiteral("--out"),
                           out},
         0, 3},
        {base
             + QStringList{target, QStringLiteral("--since"), QStringLiteral("01/05/2024"), QStringLiteral("--until"),
                           QStringLiteral("01/05/2024"), QStringLiteral("--out"), out},
         0, 2},
        {base
             + QStringList{target, QStringLiteral("--since"), QStringLiteral("31/02/2024"), QStringLiteral("--out"),
                           out},
         2, -1},
        {base + QStringList{dir.filePath(QStringLiteral("nenhum.sqlite")), QStringLiteral("--out"), out}, 1, -1},
        {{QStringLiteral("--export"), QStringLiteral("events"), QStringLiteral("--from-store"), target,
          QStringLiteral("--out"), out},
         2,
         -1},
    };
    for (const Case& c : cases) {
        QFile::remove(out);
        QProcess p;
        p.setProgram(QStringLiteral(QLNCONSOLE_PATH));
        p.setArguments(c.args);
        p.start();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(QLatin1Char(' ')).toStdString() << ": "
                                        << p.readAllStandardError().toStdString();
        QFile f(out);
        if (c.lines < 0) {
            EXPECT_FALSE(f.exists());
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        EXPECT_EQ(lines.size() - 1, c.lines) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(lines[0].startsWith("Registro;Bico;Comb;Tanq;Total;Volume;Pre\xe7o;")) << lines[0].toStdString();
        if (c.lines > 1) {
            EXPECT_TRUE(lines[1].contains(";07;03;04;45,67;7,500;6,090;0035;")) << lines[1].toStdString();
        }
    }
}
