// The poll cycle against the simulated concentrator running as its own
// process on loopback. Reports, per cycle: its period, the console's own time
// per exchange (from a reply's arrival to the next request leaving), the
// share of exchanges that waited for a timer, the console's CPU use and how
// often its thread wakes up (targets at the start interval of 901 ms: at
// most 20 wake-ups per second, 0.1 % of one core, 50 us per exchange).
#include "session/console_core.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <sys/resource.h>

#include <chrono>
#include <memory>

using namespace qln;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sits between the link and the traffic log and times the exchanges.
struct Meter : TrafficSink {
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastReply{};
    bool replyPending = false;
    double turnaroundUs = 0;
    long quick = 0, slow = 0, identifications = 0;

    void frameSent(const ComHw&, const LinkBuffer& b) override
    {
        if (b.txLength >= 8 && b.tx[6] == '1' && b.tx[7] == '2')
            ++identifications;
        if (!replyPending)
            return;
        replyPending = false;
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - lastReply).count();
        if (us < 5000) { // the next request left from the reply's own event
            turnaroundUs += us;
            ++quick;
        } else {
            ++slow;
        }
    }
    void replyReceived(QByteArrayView) override
    {
        lastReply = Clock::now();
        replyPending = true;
    }
    void tunnelSeparator() override { }
};

struct Device {
    QProcess process;
    quint16 port = 0;
    bool start()
    {
        process.start(QStringLiteral(QLNSIM_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
        if (!process.waitForStarted(5000))
            return false;
        QByteArray out;
        const QRegularExpression re(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        for (int i = 0; i < 100 && port == 0; ++i) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
            const auto m = re.match(QString::fromLatin1(out));
            if (m.hasMatch())
                port = static_cast<quint16>(m.captured(1).toUInt());
        }
        return port != 0;
    }
    ~Device()
    {
        process.kill();
        process.waitForFinished(2000);
    }
};

void pollCycle(benchmark::State& state)
{
    Device device;
    if (!device.start()) {
        state.SkipWithError("qlnsim did not start");
        return;
    }
    SteadyClock clock;
    ConsoleCore core(clock);
    Meter meter;
    core.hw().setTrafficSink(&meter); // the meter instead of the log: measure the engine alone
    core.setLoopbackOnly(true);
    core.connectTcp(QStringLiteral("127.0.0.1"), device.port);
    core.session().setWaitInterval(static_cast<int>(state.range(0)));

    auto runUntilCycles = [&](long cycles) {
        const long target = meter.identifications + cycles;
        QElapsedTimer guard;
        guard.start();
        while (meter.identifications < target && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    runUntilCycles(2); // connected and polling

    // Every return of the event loop from its wait is a wake-up of the
    // console's thread: timers, socket events, anything.
    long wakeUps = 0;
    const auto awake = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                        [&wakeUps] { ++wakeUps; });
    const long timerWakeUps0 = core.sessionWakeUps();
    meter.turnaroundUs = 0;
    meter.quick = meter.slow = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        runUntilCycles(1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double exchanges = static_cast<double>(meter.quick + meter.slow);
    state.counters["exchanges_per_s"] = exchanges / seconds;
    state.counters["console_us_per_exchange"] = meter.quick ? meter.turnaroundUs / static_cast<double>(meter.quick) : 0;
    state.counters["exchanges_after_a_pause"] = static_cast<double>(meter.slow);
    state.counters["console_cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / seconds;
    state.counters["wakeups_per_s"] = static_cast<double>(wakeUps) / seconds;
    state.counters["session_timer_wakeups_per_s"] =
        static_cast<double>(core.sessionWakeUps() - timerWakeUps0) / seconds;
    QObject::disconnect(awake);
    core.hw().setTrafficSink(nullptr);
}

} // namespace

// Command interval at its minimum (10 ms) and at its start value (901 ms).
BENCHMARK(pollCycle)->Arg(10)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pollCycle)->Arg(901)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
