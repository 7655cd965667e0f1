// The fuelling database: how many fuellings per second one process commits,
// each in its own transaction as the live read does, into SQLite (a file,
// every commit on the disk) and into PostgreSQL (a private cluster on a
// local socket, started here when the server is installed, with fsync off:
// a server's own disk sets its real rate). Target: far
// above what a station makes (a fuelling every few seconds) — hundreds a
// second leave room for hundreds of stations.
//
// And how many stations one process carries at the 901 ms interval, as
// --stations runs them: N simulated stations in a child process (this
// program, run with --serve-stations N BACKLOG), each with BACKLOG fuellings
// waiting, N console cores here, all into one database (SQLite or
// PostgreSQL) through one writer thread. Counters: `cpu_percent` (this
// process's CPU over the measured seconds; target below 50 % of one core at
// 500 stations), `rss_mb` (resident memory at the end), `stored_per_s`
// (fuellings committed per second while the backlogs drain) and
// `status_gap_ms` (the longest time a station went without a nozzle status
// reading; target below 1000).
#include "fuelling_records.h"
#include "pg_cluster.h"
#include "records/fuelling_db.h"
#include "records/fuelling_writer.h"
#include "records/stored_fuellings.h"
#include "session/console_core.h"
#include "session/session.h"
#include "sim/simulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <memory>

using namespace qln;

namespace {

// An "A2" record; the day and the number make every one new.
QByteArray record(int i)
{
    const QByteArray day = QByteArray::number(1 + (i / 10000) % 28).rightJustified(2, '0');
    const QByteArray month = QByteArray::number(1 + (i / 280000) % 12).rightJustified(2, '0');
    return qln::test::fuellingRecord(FuellingLayout::A2, i % 10000, day + month + "24");
}

void storeFuellings(benchmark::State& state, const QString& targetText)
{
    const auto target = parseStoreTarget(targetText);
    FuellingDb db;
    QString why;
    if (!target || !db.open(*target, &why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    static int next = 0;
    for (auto _ : state) {
        StoredFuelling f{QStringLiteral("QL23004711"), record(next++), FuellingLayout::A2,
                         QDateTime::currentDateTimeUtc(), QStringLiteral("TCP 127.0.0.1:1771")};
        if (!FuellingDb::stored(db.put(f, &why))) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SqliteFuellingsPerSecond(benchmark::State& state)
{
    QTemporaryDir dir;
    storeFuellings(state, QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("f.sqlite")));
}
BENCHMARK(BM_SqliteFuellingsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Started by the first PostgreSQL run, stopped before the program ends.
std::unique_ptr<qln::test::PgCluster> pg;

void BM_PostgresFuellingsPerSecond(benchmark::State& state)
{
    if (!pg) {
        if (!qln::test::PgCluster::available()) {
            state.SkipWithError("PostgreSQL server binaries not installed");
            return;
        }
        pg = std::make_unique<qln::test::PgCluster>();
        if (!pg->start()) {
            state.SkipWithError(pg->error().toStdString().c_str());
            pg.reset();
            return;
        }
    }
    storeFuellings(state, pg->url());
}
BENCHMARK(BM_PostgresFuellingsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

struct Station {
    SteadyClock clock;
    std::unique_ptr<ConsoleCore> core;
    std::unique_ptr<StoredFuellings> sink;
    qint64 lastStatus = 0;
    qint64 longestGap = 0;
};

constexpr int kBacklog = 2000;

void stationsAt901ms(benchmark::State& state, bool postgres)
{
    const int n = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    QString targetText = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("f.sqlite"));
    if (postgres) {
        if (!pg) {
            if (!qln::test::PgCluster::available()) {
                state.SkipWithError("PostgreSQL server binaries not installed");
                return;
            }
            pg = std::make_unique<qln::test::PgCluster>();
            if (!pg->start()) {
                state.SkipWithError(pg->error().toStdString().c_str());
                pg.reset();
                return;
            }
        }
        static int db = 0;
        const QString name = QStringLiteral("fleet%1").arg(++db);
        pg->sql(QStringLiteral("CREATE DATABASE ") + name, QStringLiteral("postgres"));
        targetText = pg->url(name);
    }
    QProcess server;
    server.setProgram(QCoreApplication::applicationFilePath());
    server.setArguments({QStringLiteral("--serve-stations"), QString::number(n), QString::number(kBacklog)});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    QByteArray line;
    QElapsedTimer waited;
    waited.start();
    while (!line.endsWith('\n') && waited.elapsed() < 60000 && server.waitForReadyRead(1000))
        line += server.readAll();
    const QList<QByteArray> ports = line.trimmed().split(' ');
    if (ports.size() != n + 1 || ports[0] != "ports") {
        state.SkipWithError("the simulated stations did not start");
        return;
    }
    FuellingWriter writer;
    QString why;
    if (!writer.open(*parseStoreTarget(targetText), &why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Station>> stations;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<Station>();
        s->core = std::make_unique<ConsoleCore>(s->clock);
        s->core->setLoopbackOnly(true);
        s->core->session().setAccessMode(AccessMode::Consult);
        s->core->trafficLog().setMaxLines(20);
        s->sink = std::make_unique<StoredFuellings>(writer);
        s->sink->follow(s->core->session(), s->core->link());
        s->sink->setReadingEnabled(true);
        s->core->session().setFuellingSink(s->sink.get());
        Station* st = s.get();
        QObject::connect(&s->core->session(), &Session::stateChanged, [st, &clock](int smState) {
            if (smState != sm::kStatusReply)
                return;
            const qint64 now = clock.elapsed();
            if (st->lastStatus > 0)
                st->longestGap = std::max(st->longestGap, now - st->lastStatus);
            st->lastStatus = now;
        });
        s->core->connectTcp(QStringLiteral("127.0.0.1"), ports[i + 1].toInt());
        stations.push_back(std::move(s));
    }
    const auto storedNow = [&stations] {
        long long stored = 0;
        for (const auto& s : stations)
            stored += s->sink->stored();
        return stored;
    };
    runFor(3000); // every station connected and identified
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const long long stored0 = storedNow();
        QElapsedTimer wall;
        wall.start();
        runFor(15000);
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / seconds;
        state.counters["stored_per_s"] = static_cast<double>(storedNow() - stored0) / seconds;
    }
    int connected = 0;
    qint64 gap = 0;
    for (const auto& s : stations) {
        connected += s->core->connected() ? 1 : 0;
        gap = std::max(gap, s->longestGap);
    }
    state.counters["connected"] = connected;
    state.counters["fuellings"] = static_cast<double>(storedNow());
    state.counters["rss_mb"] = residentMb();
    state.counters["status_gap_ms"] = static_cast<double>(gap);
    stations.clear();
    server.kill();
    server.waitForFinished(5000);
}

void BM_StationsSqlite(benchmark::State& state)
{
    stationsAt901ms(state, false);
}
BENCHMARK(BM_StationsSqlite)->Arg(20)->Arg(100)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StationsPostgres(benchmark::State& state)
{
    stationsAt901ms(state, true);
}
BENCHMARK(BM_StationsPostgres)
    ->Arg(20)
    ->Arg(100)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The child process: N living stations on loopback, each with `backlog`
// fuellings waiting, their ports on one line.
int serveStations(int n, int backlog)
{
    std::vector<std::unique_ptr<sim::Simulator>> sims;
    QByteArray line = "ports";
    for (int i = 0; i < n; ++i) {
        sim::Options o;
        o.seed = static_cast<std::uint32_t>(i + 1);
        auto s = std::make_unique<sim::Simulator>(o);
        s->station().info.serial = "QL" + QByteArray::number(i).rightJustified(8, '0');
        if (backlog > 0)
            s->station().addFuellings(backlog);
        line += ' ' + QByteArray::number(s->listenTcp(0));
        sims.push_back(std::move(s));
    }
    std::cout << line.toStdString() << std::endl;
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--serve-stations") == 0)
        return serveStations(std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    pg.reset();
    benchmark::Shutdown();
    return 0;
}
