// The terminal's log view at the poll cycle's pace: a view already holding
// its 10 000 lines takes one flush of 300 new lines (a second of exchanges at
// 10 ms each: header, TX and RX), oldest lines dropping off, with a search
// highlighted or not. Target: under 16 ms a flush, so the window never skips
// a frame. Also the TCU parser over 1 MB of tag reads. Target: 50 MB/s.
#include "tools/log_panel.h"
#include "tools/tcu_frames.h"

#include <benchmark/benchmark.h>

#include <QApplication>

using namespace qln;

namespace {

LogLine lineAt(int i)
{
    switch (i % 3) {
    case 0: return {QStringLiteral("LOG \t\t08/12/2026 - 14:03:07:250\t\t\t[ETH]"), 0xFF0000, true, true};
    case 1: return {QStringLiteral("TX: >?00021264"), 0};
    default: return {QStringLiteral("RX: >!0042120508QUI2026050812345678901234567890ABCDEF") + QString::number(i), 0};
    }
}

void fullView(LogPanel& panel)
{
    for (int i = 0; i < TrafficLog::kMaxLines; ++i)
        panel.append(lineAt(i));
    panel.flush();
}

void BM_LogFlush(benchmark::State& state)
{
    LogPanel panel;
    panel.resize(900, 600);
    panel.show();
    fullView(panel);
    if (state.range(0) != 0)
        panel.search(QStringLiteral("TX: >?0002"));
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i)
            panel.append(lineAt(n++));
        panel.flush();
        QApplication::processEvents();
    }
    state.SetLabel(state.range(0) != 0 ? "with search" : "plain");
}
BENCHMARK(BM_LogFlush)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TcuParser(benchmark::State& state)
{
    QByteArray stream;
    while (stream.size() < 1024 * 1024)
        stream += tcuReplyFrame("R" + QByteArray::number(stream.size()).rightJustified(16, '0'));
    for (auto _ : state) {
        TcuParser p;
        int frames = 0;
        for (qsizetype at = 0; at < stream.size(); at += 512) {
            p.append(QByteArrayView(stream).sliced(at, qMin<qsizetype>(512, stream.size() - at)));
            while (p.take())
                ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_TcuParser)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
