// Record files read from the simulated concentrator over loopback TCP and a
// pseudo-terminal, and the --export command of the console program.
#include "e2e_fixture.h"
#include "platform/text_codec.h"
#include "records/csv_files.h"
#include "records/record_files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

#include <sys/resource.h>

using namespace qln;
using namespace qln::test;

namespace {

// Fixture that opens a session to the simulated station over TCP or the serial line and keeps the
// outcome of the latest file transfer, as reported by the RecordFiles signals, in plain fields the
// tests poll.
class RecordFilesE2E : public E2E {
protected:
    // Rebuilt by each open() and destroyed in TearDown.
    std::unique_ptr<RecordFiles> files;
    // Rows of the last transferFinished signal; -1 means no transfer has ended since read() reset
    // it.
    int finishedRows = -1;
    // 1 for a complete end, 0 for an incomplete one, -1 while nothing has ended; waits test it for
    // being at least 0.
    int finishedComplete = -1;
    // Counts busyRefused signals over the fixture's whole life and is never reset.
    int refused = 0;

    // Starts the simulator and core first, because the RecordFiles object is built on the core's
    // session; each call makes a new RecordFiles and connects new lambdas that write into this
    // fixture's fields.
    void open(bool serial, const sim::Options& options = {})
    {
        start(options, serial);
        files = std::make_unique<RecordFiles>(core->session());
        // The kind letter is ignored, so the fields hold whichever transfer ended last, whatever
        // its kind.
        QObject::connect(files.get(), &RecordFiles::transferFinished, [this](char, int rows, bool complete) {
            finishedRows = rows;
            finishedComplete = complete ? 1 : 0;
        });
        QObject::connect(files.get(), &RecordFiles::busyRefused, [this] { ++refused; });
    }
    void TearDown() override { files.reset(); }

    // Reads a kind and waits for its end; true when it ended.
    bool read(char kind, int count = 0, int timeoutMs = 20000)
    {
        // Cleared before asking, so a result left by an earlier transfer cannot satisfy the wait
        // below.
        finishedRows = finishedComplete = -1;
        // A request that is not accepted, Busy for instance, returns false at once without
        // waiting.
        if (files->request(kind, count) != RecordFiles::Claim::Accepted)
            return false;
        // False on timeout; finishedRows then stays -1.
        return waitUntil([this] { return finishedComplete >= 0; }, timeoutMs);
    }

    // What the station's memory holds of a kind.
    int stationRecords(char kind) const
    {
        const sim::Station& st = sim->station();
        // Counts only slots of configured positions whose nozzle lies in 1..kNozzles; a slot with
        // nozzle 0 or above kNozzles adds nothing.
        int slots = 0;
        for (const sim::Position& p : st.positions) {
            if (!p.configured)
                continue;
            for (const sim::Slot& s : p.slots)
                slots += s.nozzle >= 1 && s.nozzle <= sim::Station::kNozzles ? 1 : 0;
        }
        switch (kind) {
        case 'A': return static_cast<int>(st.fuellings.size());
        case 'E': return static_cast<int>(st.events.size());
        case 'D': return static_cast<int>(st.detailedEvents.size());
        case 'I': return static_cast<int>(st.identifiers.size());
        default: return slots; // configuration and nozzle codes: one line a nozzle
        }
    }
};

} // namespace

// Runs the same checks twice, first over TCP and then over the pseudo-terminal, and tears the
// session down by hand between passes.
TEST_F(RecordFilesE2E, EveryKindOverTcpAndThePseudoTerminal)
{
    for (bool serial : {false, true}) {
        sim::Options o;
        o.living = false;
        open(serial, o);
        ASSERT_TRUE(polling()) << serial;
        // Each kind is read in full and its row count compared with what the station holds; the
        // signal, the table and the complete flag must agree.
        for (const RecordKindInfo& k : recordKinds()) {
            ASSERT_TRUE(read(k.letter)) << k.letter << serial;
            EXPECT_EQ(finishedComplete, 1) << k.letter << serial;
            EXPECT_EQ(finishedRows, stationRecords(k.letter)) << k.letter << serial;
            EXPECT_EQ(files->table(k.letter).rowCount(), finishedRows) << k.letter;
            EXPECT_TRUE(files->complete(k.letter));
        }
        const RecordTable& codes = files->table('B');
        ASSERT_GT(codes.rowCount(), 0);
        // Column 3 of the first row of the 'B' table must hold exactly two characters.
        EXPECT_EQ(codes.text(0, 3).size(), 2) << "the nozzle code is the last field, without ';'";
        EXPECT_EQ(files->fuellings().size(), stationRecords('A'));
        // Every file request starts with "1F", so one request per kind means the count equals the
        // number of kinds.
        EXPECT_EQ(count("1F"), static_cast<int>(recordKinds().size()));
        ASSERT_TRUE(waitRequests("01", 1)) << "polling goes on after the files";
        // The files object goes before the core whose session it uses, and the core before the
        // simulator; seen is emptied so the serial pass starts with no requests recorded.
        files.reset();
        core.reset();
        sim.reset();
        seen.clear();
    }
}

// The three generated counts are fuellings, events and identifiers, as the asserts below show;
// large blocks with no gap let 20000 fuellings arrive within the 60 s wait.
TEST_F(RecordFilesE2E, EventCountsAndLargeGeneratedFiles)
{
    sim::Options o;
    o.living = false;
    o.fileBlockBytes = 64 * 1024;
    o.fileGapMs = 0;
    open(false, o);
    sim->responder().setGeneratedFiles({20000, 3000, 2000});
    ASSERT_TRUE(polling());
    ASSERT_TRUE(read('E', 100));
    EXPECT_EQ(count("1F030100"), 1) << "\"Últimos 100\" sends the count as four digits";
    EXPECT_EQ(finishedRows, 100);
    // The full read sends a second "1F03" request, so the count becomes 2, and returns all 3000
    // generated events.
    ASSERT_TRUE(read('E'));
    EXPECT_EQ(count("1F03"), 2);
    EXPECT_EQ(finishedRows, 3000);
    ASSERT_TRUE(read('I'));
    EXPECT_EQ(finishedRows, 2000);
    ASSERT_TRUE(read('A', 0, 60000));
    EXPECT_EQ(finishedComplete, 1);
    EXPECT_EQ(finishedRows, 20000);
    EXPECT_EQ(files->fuellings().size(), 20000);
    // Row 19999 holds record 9999: with numbers wrapping at 10000, row i shows i % 10000,
    // zero-padded to six digits.
    EXPECT_EQ(files->table('A').text(19999, 0), QStringLiteral("009999")) << "record numbers wrap at 10000";
}

// While fuellings stream, a request for another kind is refused and signalled once, but a repeated
// fuelling request is accepted and runs after the first.
TEST_F(RecordFilesE2E, AnotherGridIsRefusedWhileAFileStreams)
{
    sim::Options o;
    o.living = false;
    open(false, o);
    sim->responder().setGeneratedFiles({3000, 0, 0}); // 2 ms a block of 512 bytes: about two seconds
    ASSERT_TRUE(polling());
    bool started = false;
    // Waiting for transferStarted makes sure the stream is under way before the competing requests
    // are made.
    QObject::connect(files.get(), &RecordFiles::transferStarted, [&started](char) { started = true; });
    ASSERT_EQ(files->request('A'), RecordFiles::Claim::Accepted);
    ASSERT_TRUE(waitUntil([&] { return started; }));
    // The refused request never reaches the wire, which the zero "1F03" count below confirms.
    EXPECT_EQ(files->request('E'), RecordFiles::Claim::Busy);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(files->request('A'), RecordFiles::Claim::Accepted) << "the same grid may ask again";
    ASSERT_TRUE(waitUntil([this] { return finishedComplete >= 0; }, 20000));
    EXPECT_EQ(finishedRows, 3000);
    // Reset by hand because the second transfer is waited for without read(), which would send
    // another request.
    finishedComplete = -1;
    ASSERT_TRUE(waitUntil([this] { return finishedComplete >= 0; }, 20000)) << "the second request follows";
    // Two "1F02" requests, one per accepted fuelling request, and none for the refused events.
    EXPECT_EQ(count("1F02"), 2);
    EXPECT_EQ(count("1F03"), 0);
}

// The station stops answering after polling starts; the transfer must still end, incomplete, with
// no rows and a message to the user.
TEST_F(RecordFilesE2E, SilentTransferOverTheSerialLineEndsIncomplete)
{
    sim::Options o;
    o.living = false;
    open(true, o);
    ASSERT_TRUE(polling());
    sim::Faults f;
    f.silent = true;
    sim->setFaults(f);
    // read() returns true here because an incomplete end still emits transferFinished within the
    // 15 s.
    ASSERT_TRUE(read('A', 0, 15000));
    EXPECT_EQ(finishedComplete, 0);
    EXPECT_EQ(finishedRows, 0);
    EXPECT_FALSE(files->complete('A'));
    EXPECT_TRUE(messages.has(incompleteTransferText(0)));
}

// ------------------------------------------------------------ --export

namespace {

// code stays -1 when the console did not start or had to be killed on timeout; -2 means it did not
// exit normally.
struct ConsoleRun {
    int code = -1;
    QString err;
};

// Runs the console program with the given arguments and collects its exit code and standard error.
ConsoleRun runConsole(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.setProgram(QStringLiteral(QLNCONSOLE_PATH));
    p.setArguments(args);
    p.start();
    ConsoleRun r;
    if (!p.waitForStarted(10000))
        return r;
    // The simulator lives in this process: its events must go on meanwhile.
    waitUntil([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    // Still running after the timeout: killed and reported with code -1.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Standard error is read only after the process has exited.
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

// Each kind is exported by a separate console run against a simulator listening on a free loopback
// port; the CSV is checked for its heading and line count.
TEST_F(RecordFilesE2E, ExportWritesEveryKindAndTellsTheEnd)
{
    sim::Options o;
    o.living = false;
    // No session is opened in this process; the console connects to the simulator on its own.
    sim = std::make_unique<sim::Simulator>(o);
    // Port 0 lets the system choose a free port; a return of 0 means listening failed.
    const quint16 port = sim->listenTcp(0);
    ASSERT_NE(port, 0);
    QTemporaryDir dir;
    const QString target = QStringLiteral("tcp:127.0.0.1:%1").arg(port);
    for (const RecordKindInfo& k : recordKinds()) {
        const QString out = dir.filePath(QString::fromLatin1(k.cliName) + QStringLiteral(".csv"));
        QStringList args = {QStringLiteral("--connect"), target,
                            QStringLiteral("--export"),  QString::fromLatin1(k.cliName),
                            QStringLiteral("--out"),     out};
        // Events alone are exported with --last 3, so at most three event lines are expected.
        if (k.letter == 'E')
            args << QStringLiteral("--last") << QStringLiteral("3");
        const ConsoleRun r = runConsole(args);
        ASSERT_EQ(r.code, 0) << k.cliName << " " << r.err.toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << k.cliName;
        const QList<QByteArray> lines = f.readAll().split('\n');
        const int records = k.letter == 'E' ? std::min(3, stationRecords('E')) : stationRecords(k.letter);
        // With 5 records, for example, splitting on '\n' yields 7 pieces.
        EXPECT_EQ(lines.size(), records + 2) << k.cliName; // heading, the records, "" after the last CR LF
        EXPECT_TRUE(lines[0].startsWith(toWire(k.headings[0]) + ';')) << k.cliName;
        // The heading line holds one ';' per heading.
        EXPECT_EQ(lines[0].count(';'), k.headings.size()) << k.cliName;
        EXPECT_TRUE(r.err.contains(QStringLiteral("registros gravados"))) << r.err.toStdString();
    }
    // A file is no window: a "logged" event whose user's name is not known
    // carries the user's code, never the window's "[buscando id...]".
    {
        // The event's argument digits come back as the code in "[id 00000123]".
        sim->station().addEvent("logged", " 00 00 01 23");
        const QString out = dir.filePath(QStringLiteral("all-events.csv"));
        const ConsoleRun r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--export"),
                                         QStringLiteral("events"), QStringLiteral("--out"), out});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("buscando id"));
        EXPECT_TRUE(bytes.contains(";[id 00000123];")) << bytes.right(400).toStdString();
    }

    // A console invocation that must be refused, and the exit code it must end with.
    struct Bad {
        QStringList args;
        int code;
    };
    const QString out = dir.filePath(QStringLiteral("x.csv"));
    // All five are refused with code 2: --last given with fuellings, the unknown kind "tanks", no
    // --connect, and the export combined with --upgrade or with --live-fuellings.
    const std::vector<Bad> bad = {
        {{QStringLiteral("--connect"), target, QStringLiteral("--export"), QStringLiteral("fuellings"),
          QStringLiteral("--last"), QStringLiteral("5"), QStringLiteral("--out"), out},
         2},
        {{QStringLiteral("--connect"), target, QStringLiteral("--export"), QStringLiteral("tanks"),
          QStringLiteral("--out"), out},
         2},
        {{QStringLiteral("--export"), QStringLiteral("events"), QStringLiteral("--out"), out}, 2},
        // One job per run: the export is not run beside another.
        {{QStringLiteral("--connect"), target, QStringLiteral("--export"), QStringLiteral("fuellings"),
          QStringLiteral("--out"), out, QStringLiteral("--upgrade"), dir.filePath(QStringLiteral("boot.bin"))},
         2},
        {{QStringLiteral("--connect"), target, QStringLiteral("--export"), QStringLiteral("events"),
          QStringLiteral("--out"), out, QStringLiteral("--live-fuellings"), dir.filePath(QStringLiteral("l.csv"))},
         2},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(runConsole(b.args).code, b.code) << b.args.join(' ').toStdString();
    // None of the refused runs left the output file behind.
    EXPECT_FALSE(QFile::exists(out));
}

// The station falls silent after the first file request; the export must end with code 3, say the
// transfer was incomplete and leave no output file.
TEST_F(RecordFilesE2E, ExportOfAFileThatNeverEndsFails)
{
    sim::Options o;
    o.living = false;
    sim = std::make_unique<sim::Simulator>(o);
    const quint16 port = sim->listenTcp(0);
    ASSERT_NE(port, 0);
    // The device answers its polls but never streams the file.
    QObject::connect(sim.get(), &sim::Simulator::requestSeen, sim.get(), [this](const QByteArray& p) {
        if (p.startsWith("1F")) {
            sim::Faults f;
            f.silent = true;
            sim->setFaults(f);
        }
    });
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("f.csv"));
    const ConsoleRun r =
        runConsole({QStringLiteral("--connect"), QStringLiteral("tcp:127.0.0.1:%1").arg(port),
                    QStringLiteral("--export"), QStringLiteral("fuellings"), QStringLiteral("--out"), out});
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("incompleta"))) << r.err.toStdString();
    // No partial file is left at the output path.
    EXPECT_FALSE(QFile::exists(out));
}

// The headless console writes each unread fuelling to the output file as it arrives; the file is
// read while the console still runs.
TEST_F(RecordFilesE2E, LiveFuellingsFeedAFileLineByLine)
{
    sim::Options o;
    o.living = false;
    sim = std::make_unique<sim::Simulator>(o);
    const quint16 port = sim->listenTcp(0);
    ASSERT_NE(port, 0);
    // Unread fuellings the station holds under "05"; the test needs at least one.
    const int waiting = sim->station().unreadFuellings("05");
    ASSERT_GT(waiting, 0);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("live.csv"));
    QProcess p;
    p.start(QStringLiteral(QLNCONSOLE_PATH),
            {QStringLiteral("--headless"), QStringLiteral("--connect"), QStringLiteral("tcp:127.0.0.1:%1").arg(port),
             QStringLiteral("--live-fuellings"), out});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Reopens the file on each call; before the console creates it the list is empty.
    auto lines = [&out] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
    };
    // Flushed line by line: the file holds every fuelling while the console
    // runs. (The device's pointer moves only once the line is on the disk.)
    const bool all =
        waitUntil([&] { return lines().size() == waiting + 2 && sim->station().unreadFuellings("05") == 0; }, 30000);
    // The console does not stop by itself, so it is killed and its exit code is not checked.
    p.kill();
    p.waitForFinished(5000);
    ASSERT_TRUE(all) << lines().size();
    const QList<QByteArray> l = lines();
    // Splitting on '\n' leaves the CR of each CR LF at the end of the line.
    EXPECT_EQ(l[0], toWire(QStringLiteral(";Reg;Bico;Total;Volume;Preço;C.V.;Tempo;Data;Hora;Enc Inicial;Enc Final;"
                                          "ID Frentista;ID Cliente;Odômetro;Auth/Info 1;Res/Info 2;Brand/Info 3;"
                                          "Nível;\r")));
    for (int i = 1; i <= waiting; ++i)
        EXPECT_EQ(l[i].count(';'), 19) << i;
}

// A full file system (a file size limit on the console's process): every
// fuelling is in the file or still on the device, none in neither; the file
// ends in a whole line and the run ends with exit code 5. A second run with
// room again stores the rest.
TEST_F(RecordFilesE2E, LiveFuellingsOnAFullDiskStayOnTheDevice)
{
    sim::Options o;
    o.living = false;
    sim = std::make_unique<sim::Simulator>(o);
    const quint16 port = sim->listenTcp(0);
    ASSERT_NE(port, 0);
    sim::Station& st = sim->station();
    // loadJson returns an empty string on success; the records are cleared so the station holds
    // only the fuellings added next.
    ASSERT_TRUE(st.loadJson(R"({"records": {"clear": true}})").isEmpty());
    const int n = 60;
    // addFuellings returns the number of the first new record, used below to know which record
    // numbers must appear.
    const int first = st.addFuellings(n);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("live.csv"));
    auto lines = [&out] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A limit of 0 runs the console without a file size limit; any other value caps every file it
    // writes at that many bytes.
    auto run = [&](rlim_t limit, int* code) {
        QProcess p;
        if (limit) {
            // The modifier runs in the child before the console starts, setting both soft and hard
            // RLIMIT_FSIZE, so writes past the limit fail for the console alone.
            p.setChildProcessModifier([limit] {
                rlimit r{limit, limit};
                setrlimit(RLIMIT_FSIZE, &r);
            });
        }
        p.start(QStringLiteral(QLNCONSOLE_PATH),
                {QStringLiteral("--headless"), QStringLiteral("--connect"),
                 QStringLiteral("tcp:127.0.0.1:%1").arg(port), QStringLiteral("--live-fuellings"), out});
        if (!p.waitForStarted(10000))
            return QByteArray("not started");
        // The simulator answers on this thread: wait without blocking it.
        // With room the console runs until every fuelling left the device.
        if (!limit)
            waitUntil([&] { return st.unreadFuellings("05") == 0; }, 30000);
        else
            waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000);
        // A run still going after the wait is killed and reported with code -1.
        const bool ended = p.state() == QProcess::NotRunning;
        if (!ended) {
            p.kill();
            waitUntil([&] { return p.state() == QProcess::NotRunning; }, 5000);
        }
        *code = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return p.readAllStandardError();
    };

    // Room for the heading and some 45 lines.
    int code = 0;
    // The limit is 45 * 157 + 250 = 7315 bytes.
    const QByteArray err = run(45 * 157 + 250, &code);
    EXPECT_EQ(code, 5) << err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("Abastecimento não gravado em "))) << err.toStdString();
    QByteArray bytes = lines();
    // The write that ran out of room left no half line behind.
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> rows = bytes.split('\n');
    // Dropping the empty piece after the last '\n' leaves the heading plus one row per stored
    // fuelling.
    rows.removeLast();
    const int stored = static_cast<int>(rows.size()) - 1;
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, n);
    EXPECT_EQ(stored + st.unreadFuellings("05"), n) << "every fuelling in the file or on the device";

    // The second run appends to the same file; its exit code is not checked because it is killed
    // once the device has nothing unread.
    run(0, &code);
    bytes = lines();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    rows = bytes.split('\n');
    rows.removeLast();
    std::map<int, int> times;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].count(';'), 19) << i;
        // Column 1 of each row is the record number, counted so duplicates show up.
        ++times[rows[i].split(';').value(1).toInt()];
    }
    EXPECT_EQ(st.unreadFuellings("05"), 0);
    ASSERT_EQ(times.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(times[(first + i) % sim::Station::kRecordNumbers], 1) << i;
}
