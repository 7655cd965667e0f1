// The firmware transfer of a 256 KiB image to the simulated boot monitor:
// over a pseudo-terminal paced at 9600 baud in both directions, the time
// against the wire time of every byte that crossed the line (target: at most
// 1.15 times); over loopback TCP, the throughput in KiB/s.
#include "firmware/firmware_transfer.h"
#include "session/console_core.h"
#include "sim/simulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

using namespace qln;

namespace {

constexpr int kImage = 256 * 1024;

QByteArray image()
{
    QByteArray b(kImage, '\0');
    for (int i = 0; i < kImage; ++i)
        b[i] = static_cast<char>((i * 2654435761u) >> 24);
    return b;
}

// Bytes on the wire for the image: the records (':' + 5 + data), one address
// record per 64 KiB, the end record, and the acknowledgements that come back.
double wireBytes(int size)
{
    const int records = (size + 127) / 128;
    const int groups = (size + 255) / 256;
    const int segments = (size + 0xFFFF) / 0x10000;
    const double reply = 13; // ">!0004x00N" + checksum + CR
    return size + records * 6.0 + segments * (8.0 + reply) + 6.0 + reply + groups * reply;
}

struct Run {
    bool ok = false;
    double seconds = 0;
};

Run transfer(bool serial)
{
    sim::Options options;
    options.living = false;
    options.pace = serial;
    sim::Simulator sim(options);
    sim.station().info.bootVersion = "01.00";
    SteadyClock clock;
    ConsoleCore core(clock);
    core.setLoopbackOnly(true);
    FirmwareTransfer job(core.session());
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool identified = false;
    QObject::connect(&core.session(), &Session::identified, &loop, [&] {
        identified = true;
        loop.quit();
    });
    if (serial)
        core.connectSerial(sim.openPty(), true);
    else
        core.connectTcp(QStringLiteral("127.0.0.1"), sim.listenTcp(0));
    guard.start(60000);
    loop.exec();
    if (!identified)
        return {};
    const Identification& id = core.models().device.identification();
    const QByteArray img = image();
    if (!job.load(makeBracketBootFile(2, "09.00", img), QStringLiteral("bench.bin"), id.bootVersion, id.firmwareText)
             .ok)
        return {};
    Run r;
    QObject::connect(&job, &FirmwareTransfer::finished, &loop, [&](bool ok) {
        r.ok = ok;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    job.requestStart();
    guard.start(serial ? 600000 : 60000);
    loop.exec();
    r.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    r.ok = r.ok && sim.responder().bootMonitor().image() == img;
    return r;
}

void BM_UpgradeSerial9600(benchmark::State& state)
{
    for (auto _ : state) {
        const Run r = transfer(true);
        if (!r.ok) {
            state.SkipWithError("the transfer failed");
            return;
        }
        const double wire = wireBytes(kImage) * 10.0 / 9600.0;
        state.counters["seconds"] = r.seconds;
        state.counters["wire_seconds"] = wire;
        state.counters["ratio"] = r.seconds / wire; // target: at most 1.15
        state.SetIterationTime(r.seconds);
    }
}
BENCHMARK(BM_UpgradeSerial9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_UpgradeTcp(benchmark::State& state)
{
    for (auto _ : state) {
        const Run r = transfer(false);
        if (!r.ok) {
            state.SkipWithError("the transfer failed");
            return;
        }
        state.counters["KiB_per_s"] = kImage / 1024.0 / r.seconds;
        state.SetIterationTime(r.seconds);
    }
}
BENCHMARK(BM_UpgradeTcp)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
