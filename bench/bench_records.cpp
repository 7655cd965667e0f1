// Record files: the line reader's speed, saving and loading a CSV file of
// 100 000 rows, a filter over 100 000 fuellings or identifiers, sorting the
// grid, and a file of 100 000 fuellings streamed by qlnsim (its own process,
// loopback TCP) into the Files window's grid, with the longest time the
// window's thread was held up meanwhile. Targets: 100 MB/s, 1 s, 1 s,
// 100 ms, 2 s and 50 ms.
#include "platform/text_codec.h"
#include "records/csv_files.h"
#include "records/file_fuellings.h"
#include "records/files_window.h"
#include "records/identifier_store.h"
#include "records/record_kind.h"
#include "records/record_line_parser.h"
#include "records/record_tab_page.h"
#include "records/record_table_model.h"
#include "session/console_core.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace qln;

namespace {

constexpr int kRows = 100000;

// A fuelling file as the concentrator streams it.
const QByteArray& fuellingFile()
{
    // Built once, on the first call, and shared by every benchmark: a heading line, then kRows
    // rows, then an end marker. Each row's fields come from i. For i = 12345 the register is
    // 002345, the nozzle is 1 + 12345 % 16 = 10, the total is 10000 + 3345 → "0133,45", the volume
    // is 15345 → "015,345" and the day is 26. Registers repeat every 10000 rows.
    static const QByteArray file = [] {
        // The heading holds non-ASCII letters and goes through toWire; the rows are plain ASCII
        // bytes.
        QByteArray f = toWire(QStringLiteral(
            "Registro;Bico;Comb;Tanq;Total;Volume;Preço;Tempo;Data;Hora;Enc Inicial;Enc Final;ID Frentista;"
            "ID Cliente;Odômetro;Auth/Info 1;Res./Info 2;Brand/Info 3;Nível;\r\n"));
        for (int i = 0; i < kRows; ++i) {
            const QByteArray day = QByteArray::number(1 + i % 28).rightJustified(2, '0');
            f += QByteArray::number(i % 10000).rightJustified(6, '0') + ';'
                 + QByteArray::number(1 + i % 16).rightJustified(2, '0') + ";01;01;"
                 + QByteArray::number(10000 + i % 9000).rightJustified(6, '0').insert(4, ',') + ";"
                 + QByteArray::number(3000 + i % 50000).rightJustified(6, '0').insert(3, ',') + ";6,090;0035;" + day
                 + "/05/24;14:05;00012345,00;00012352,50;04A1B2C3D4E5F601;0000000000000000;00012345;00000;00000;"
                   "00000;7;\r\n";
        }
        // lineReader requires the transfer to be done after the last piece, so the file must end
        // with this marker.
        return f + "#EndOfFile\r\n";
    }();
    return file;
}

// Parses the file once into a 20-column table and, row by row, into a FuellingStore. csvSave,
// csvLoad, filter and sortGrid read these through loaded().
struct Loaded {
    RecordTable table{recordKind('A')->headings, 20};
    FuellingStore store;
    Loaded()
    {
        RecordLineParser p;
        RecordTransfer t;
        // Set before begin and parse, so every stored row also reaches the store.
        p.setLineStored([this](char, const RecordTable& tb, int row) { store.append(tb, row); });
        p.begin('A', &table);
        // The whole file in one call, unlike lineReader's 5000-byte pieces.
        p.parse(fuellingFile(), t);
    }
};

const Loaded& loaded()
{
    static const Loaded l;
    return l;
}

void lineReader(benchmark::State& state)
{
    const QByteArray& file = fuellingFile();
    for (auto _ : state) {
        RecordTable table(recordKind('A')->headings, 20);
        RecordLineParser p;
        RecordTransfer t;
        p.begin('A', &table);
        // In the pieces the link hands over: what fits its 5000-byte area.
        for (qsizetype i = 0; i < file.size(); i += 5000)
            p.parse(QByteArrayView(file).sliced(i, std::min<qsizetype>(5000, file.size() - i)), t);
        // Every iteration parses from a fresh table, so the count must be exactly kRows and the
        // end marker must have been seen.
        if (table.rowCount() != kRows || !t.done)
            state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(table);
    }
    // The file size is counted once per iteration, so the reported rate can be set against the 100
    // MB/s target.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * file.size());
}

void csvSave(benchmark::State& state)
{
    // Each iteration overwrites the same file. The directory and the file go when the function
    // returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    for (auto _ : state) {
        if (!saveCsv(path, loaded().table))
            state.SkipWithError("not saved");
    }
}

void csvLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    // Saved once, before the loop, so only loading is timed.
    saveCsv(path, loaded().table);
    for (auto _ : state) {
        // A fresh table each time, so loaded rows never pile up across iterations.
        RecordTable t(recordKind('A')->headings, 20);
        const CsvLoad l = loadCsvFile(path, 'A', t);
        if (!l.ok() || l.total != kRows)
            state.SkipWithError("not loaded");
    }
}

void filter(benchmark::State& state)
{
    const FuellingStore& store = loaded().store;
    RecordTable shown(recordKind('A')->headings, 20);
    // range(0) carries the enum value that the registration passed in as an int.
    const auto by = static_cast<FuellingFilter>(state.range(0));
    const QString text = by == FuellingFilter::Nozzle ? QStringLiteral("07") : QStringLiteral("03/05/2024");
    for (auto _ : state) {
        const std::vector<int> kept = store.filter(by, text);
        // Refilling the shown grid is timed together with the filter itself.
        store.fill(shown, kept); // the grid refilled, as "Filtrar" does
        benchmark::DoNotOptimize(kept);
    }
}

void sortGrid(benchmark::State& state)
{
    // Sorting works on this copy and leaves the shared parsed table as it is.
    RecordTable t = loaded().table;
    RecordTableModel m(t);
    for (auto _ : state)
        m.sort(static_cast<int>(state.range(0)), Qt::DescendingOrder);
}

struct Device {
    QProcess process;
    quint16 port = 0;
    bool start(const QStringList& extra)
    {
        process.start(QStringLiteral(QLNSIM_PATH),
                      QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--still")} + extra);
        if (!process.waitForStarted(5000))
            return false;
        QByteArray out;
        const QRegularExpression re(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        // Up to 300 waits of 100 ms, about 30 s in all. Output is accumulated, since the line may
        // arrive in pieces.
        for (int i = 0; i < 300 && port == 0; ++i) {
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

void streamIntoTheGrid(benchmark::State& state)
{
    Device device;
    // kRows fuellings, sent in 64 KiB blocks with no gap between them.
    if (!device.start({QStringLiteral("--file-fuellings"), QString::number(kRows), QStringLiteral("--file-block"),
                       QStringLiteral("65536"), QStringLiteral("--file-gap"), QStringLiteral("0")})) {
        state.SkipWithError("qlnsim did not start");
        return;
    }
    SteadyClock clock;
    ConsoleCore core(clock);
    core.setLoopbackOnly(true);
    FilesWindow window(core);
    window.show();
    // Page A is made current, so its grid is on screen while rows arrive.
    window.tabs()->setCurrentWidget(window.page('A'));
    core.connectTcp(QStringLiteral("127.0.0.1"), device.port);
    // The command interval at its minimum.
    core.session().setWaitInterval(10);
    QElapsedTimer guard;
    guard.start();
    // Waits up to 30 s for the connection. Each processEvents call blocks for at most 50 ms.
    while (!core.connected() && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // The window's thread is held up for as long as a 5 ms timer fires late.
    QElapsedTimer beat;
    qint64 worstMs = 0;
    QTimer heart;
    heart.setInterval(5);
    // restart returns the time since the last tick. A tick that comes 37 ms after the one before
    // records a 32 ms stall, and only the largest stall is kept.
    QObject::connect(&heart, &QTimer::timeout, [&] { worstMs = std::max(worstMs, beat.restart() - 5); });
    // What the machine itself does to a 5 ms timer over a second, idle.
    worstMs = 0;
    beat.start();
    heart.start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    heart.stop();
    const double idleWorst = static_cast<double>(worstMs);
    double worstAll = 0, rows = 0;
    for (auto _ : state) {
        RecordTabPage* page = window.page('A');
        bool over = false, complete = false;
        // Connected anew each iteration and disconnected before the next, so the lambda never
        // outlives the locals it references.
        auto c = QObject::connect(&window.files(), &RecordFiles::transferFinished, [&](char, int n, bool done) {
            over = true;
            complete = done;
            rows = n;
        });
        worstMs = 0;
        QElapsedTimer t;
        t.start();
        // Restarted so that the first gap does not include the time since the idle run.
        beat.start();
        heart.start();
        page->readButton(QStringLiteral("Ler Todos"))->click();
        // The read gets at most 60 s. After that, over stays false and the check below fails.
        while (!over && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        heart.stop();
        QObject::disconnect(c);
        // The read must end as done, with every row in the page's model. Otherwise the benchmark
        // stops here with an error.
        if (!complete || page->model()->rowCount() != kRows) {
            state.SkipWithError("the file did not arrive whole");
            return;
        }
        // Only the read counts as the iteration's time. The settling wait below is left out.
        state.SetIterationTime(seconds);
        worstAll = std::max(worstAll, static_cast<double>(worstMs));
        // Let the session go back to its poll before the next read.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["rows"] = rows;
    state.counters["worst_stall_ms"] = worstAll;
    state.counters["idle_stall_ms"] = idleWorst;
}

// The identifier filters over 100 000 identifiers, the grid refilled with
// what they keep (target 100 ms, as the fuelling filters).
void identifierFilter(benchmark::State& state)
{
    RecordTable lines(QStringList(), IdentifierStore::kColumns);
    IdentifierStore store;
    for (int i = 0; i < kRows; ++i) {
        const QByteArray position = QByteArray::number(i + 1).rightJustified(6, '0');
        // Card numbers step by 7919 from 0x1000000000, in uppercase hex padded to 16 digits. For i
        // = 1 this gives 0000001000001EEF.
        const QByteArray card = QByteArray::number(0x1000000000ULL + static_cast<qulonglong>(i) * 7919, 16)
                                    .toUpper()
                                    .rightJustified(16, '0');
        const QByteArray code = QByteArray::number(i + 1).rightJustified(8, '0');
        const QByteArray name = "NOME " + QByteArray::number(i);
        lines.appendRow({position, card, "27", "10", "FFFF", code, name, "00,00", "00000000"});
        store.append(lines, i);
    }
    const auto by = static_cast<IdentifierFilter>(state.range(0));
    // The NameFirst text is the name given to the last row, i = 99999.
    const QString text = by == IdentifierFilter::NameFirst ? QStringLiteral("NOME 99999") : QStringLiteral("A1");
    RecordTable grid(QStringList(), IdentifierStore::kColumns);
    for (auto _ : state) {
        const std::vector<int> kept = store.filter(by, text);
        store.fill(grid, kept);
        benchmark::DoNotOptimize(grid.rowCount());
    }
    // The row count the grid was left with by the last iteration.
    state.counters["rows"] = grid.rowCount();
}

} // namespace

BENCHMARK(lineReader)->Unit(benchmark::kMillisecond);
BENCHMARK(csvSave)->Unit(benchmark::kMillisecond);
BENCHMARK(csvLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(filter)
    ->Arg(static_cast<int>(FuellingFilter::Nozzle))
    ->Arg(static_cast<int>(FuellingFilter::Date))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(identifierFilter)
    ->Arg(static_cast<int>(IdentifierFilter::CardAll))
    ->Arg(static_cast<int>(IdentifierFilter::NameFirst))
    ->Unit(benchmark::kMillisecond);
// The arguments are the column indices passed to sort.
BENCHMARK(sortGrid)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
// Three whole transfers, timed by hand through SetIterationTime.
BENCHMARK(streamIntoTheGrid)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the window and its widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
