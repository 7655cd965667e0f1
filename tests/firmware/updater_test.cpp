// The updater over the simulator's web server: the list fetched and read,
// the newer console found and fetched into the Downloads folder, firmware
// offered against the concentrator's version, and the failures it reports.
// Also the --download command and the two programs end to end.

#include "firmware/download_command.h"
#include "firmware/updater.h"
#include "sim/http_files.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

using namespace qln;
using qln::test::waitUntil;

namespace {

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Downloads folder is created under the temporary directory, so the test can check
        // fetched files by full path and they vanish with the directory.
        ASSERT_TRUE(dir.isValid());
        // A zero result from listen() is taken as the server not starting. Every URL below comes
        // from this server.
        ASSERT_NE(server.listen(), 0);
        updater.setDownloadsFolder(dir.path() + QStringLiteral("/Downloads"));
        updater.setLoopbackOnly(true);
        // Console version the list is compared against: a 1.9.00 entry counts as newer, and a
        // 1.8.00 entry counts as the same.
        updater.setConsoleVersion(QStringLiteral("1.8.00"));
    }

    // Serves the given list text at /lista.txt, points the updater at it and waits for the fetch
    // to finish. Returns true only if the fetch started and then ended in time; the outcome itself
    // is read from the model, problems and state text.
    bool fetch(const QByteArray& list)
    {
        server.put(QStringLiteral("/lista.txt"), list);
        updater.setListAddress(server.url(QStringLiteral("/lista.txt")));
        return updater.fetchList() && waitUntil([&] { return !updater.listFetching(); });
    }

    QByteArray line(const QString& name, const QString& version, const QString& folder, const QString& file)
    {
        return (name + QLatin1Char(';') + version + QLatin1Char(';') + folder + QLatin1Char(';')
                + server.url(QStringLiteral("/f/") + file).toString() + QLatin1Char('\n'))
            .toLatin1();
    }

    QTemporaryDir dir;
    sim::HttpFiles server;
    Updater updater;
};

} // namespace

TEST_F(UpdaterTest, ListOffersANewerConsoleAndFetchesIt)
{
    // 200000 bytes, large enough that the download is not a single read.
    const QByteArray package(200000, 'p');
    server.put(QStringLiteral("/f/QLNConsole-1.9.00.tar.gz"), package);
    QSignalSpy available(&updater, &Updater::updateAvailableChanged);
    QSignalSpy downloaded(&updater, &Updater::consoleDownloaded);
    ASSERT_TRUE(fetch(
        "# lista de teste\n"
        + line(QStringLiteral("QLN Console"), QStringLiteral("1.7.00"), QStringLiteral("Console"),
               QStringLiteral("QLNConsole-1.7.00.tar.gz"))
        + line(QStringLiteral("QLN Console"), QStringLiteral("1.9.00"), QStringLiteral("Console"),
               QStringLiteral("QLNConsole-1.9.00.tar.gz"))
        + line(QStringLiteral("Escapa"), QStringLiteral("1.0"), QStringLiteral("../../tmp"), QStringLiteral("x.sh"))));

    EXPECT_EQ(updater.model().rowCount(), 2);
    ASSERT_EQ(updater.listProblems().size(), 1); // the ".." line is refused, the others stay
    EXPECT_EQ(updater.listProblems()[0].line, 4);
    EXPECT_TRUE(updater.updateAvailable());
    // Exactly one change notification with value true: the newer console is found once, when the
    // list is read.
    ASSERT_EQ(available.count(), 1);
    EXPECT_EQ(available[0][0].toBool(), true);
    EXPECT_EQ(updater.listStateText(), QStringLiteral("Lista de atualizações: 2 arquivo(s). 1 linha(s) recusada(s)."));

    // An empty string means the update started. A non-empty string is the reason it did not start,
    // as the next test shows.
    EXPECT_EQ(updater.startConsoleUpdate(), QString());
    EXPECT_EQ(updater.request(), Updater::kConsoleUpdate);
    EXPECT_EQ(updater.newer(), 1);
    EXPECT_EQ(updater.requestVersion(), QStringLiteral("1.9.00"));
    // Destination is the Downloads folder, then the list's folder column, then a trailing slash.
    EXPECT_EQ(updater.requestDestination(), dir.path() + QStringLiteral("/Downloads/Console/"));
    ASSERT_TRUE(waitUntil([&] { return downloaded.count() == 1; }));
    const QString path = dir.path() + QStringLiteral("/Downloads/Console/QLNConsole-1.9.00.tar.gz");
    // The signal's first argument is the full path of the saved package, which must hold the
    // served bytes unchanged.
    EXPECT_EQ(downloaded[0][0].toString(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
}

TEST_F(UpdaterTest, FilesOfferedByVersionAndWhatFails)
{
    server.put(QStringLiteral("/f/Firmware-08.10.hex"), QByteArray(":00000001FF\r\n"));
    QSignalSpy failed(&updater, &Updater::consoleDownloadFailed);
    // Row 0 is firmware 08.10. Row 1 is the console at the same 1.8.00 set in SetUp, so no console
    // update is offered.
    ASSERT_TRUE(fetch(line(QStringLiteral("Quillonex"), QStringLiteral("08.10"), QStringLiteral("Firmware"),
                           QStringLiteral("Firmware-08.10.hex"))
                      + line(QStringLiteral("QLN Console"), QStringLiteral("1.8.00"), QStringLiteral("Console"),
                             QStringLiteral("QLNConsole-1.8.00.tar.gz"))));
    EXPECT_FALSE(updater.updateAvailable());
    EXPECT_EQ(updater.startConsoleUpdate(), Updater::notInListText());

    // Firmware only against a connected concentrator's older firmware.
    EXPECT_FALSE(updater.startRow(0));
    updater.setDeviceFirmware(QStringLiteral("08.10"), 810);
    // Equal firmware (08.10 against 08.10) is refused; only an older device firmware makes the row
    // eligible.
    EXPECT_FALSE(updater.startRow(0));
    updater.setDeviceFirmware(QStringLiteral("08.08"), 808);
    ASSERT_TRUE(updater.startRow(0));
    EXPECT_EQ(updater.newer(), 2);
    EXPECT_FALSE(updater.startRow(0)); // one at a time
    // The downloader's busy flag is the only end signal here, because firmware downloads do not
    // emit consoleDownloaded.
    ASSERT_TRUE(waitUntil([&] { return !updater.downloader().busy(); }));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Downloads/Firmware/Firmware-08.10.hex")));
    EXPECT_TRUE(failed.isEmpty());

    // A console that is not on the server.
    ASSERT_TRUE(fetch(line(QStringLiteral("QLN Console"), QStringLiteral("2.0.00"), QStringLiteral("Console"),
                           QStringLiteral("QLNConsole-2.0.00.tar.gz"))));
    // Starting succeeds; the failure arrives later through the signal, and no partial file is
    // left.
    EXPECT_EQ(updater.startConsoleUpdate(), QString());
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("não existe no servidor")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Downloads/Console/QLNConsole-2.0.00.tar.gz")));

    // A list that is not there.
    updater.setListAddress(server.url(QStringLiteral("/nenhuma.txt")));
    ASSERT_TRUE(updater.fetchList());
    ASSERT_TRUE(waitUntil([&] { return !updater.listFetching(); }));
    EXPECT_EQ(updater.listStateText(),
              QStringLiteral("Erro ao buscar a lista de atualizações: a lista não existe no servidor."));
}

TEST(DownloadCommand, ProgressOnStandardErrorAndTheResultAsExitCode)
{
    QTemporaryDir dir;
    sim::HttpFiles server;
    ASSERT_NE(server.listen(), 0);
    server.put(QStringLiteral("/a.bin"), QByteArray(100000, 'a'));
    DownloadCommandOptions options;
    // Brazilian Portuguese formats sizes with a decimal comma: 100000 bytes is 97.66 KiB, shown as
    // "97,7 KB".
    options.locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
    options.loopbackOnly = true;

    QString text;
    QTextStream err(&text);
    // The "sub" folder does not exist beforehand, so a successful run shows the command creates
    // the output's folder.
    const QString out = dir.filePath(QStringLiteral("sub/a.bin"));
    // Progress and the result go to the err stream, and the return value is the exit code: 0 on
    // success.
    EXPECT_EQ(runDownloadCommand(server.url(QStringLiteral("/a.bin")).toString(), out, err, options), 0);
    EXPECT_TRUE(text.contains(QStringLiteral("Baixando: 100% 97,7 KB / 97,7 KB\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Download concluído! ") + out + QLatin1Char('\n')));
    EXPECT_EQ(QFile(out).size(), 100000);

    text.clear();
    // /b.bin was never put, so the command returns 1, reports the missing file and writes nothing.
    EXPECT_EQ(runDownloadCommand(server.url(QStringLiteral("/b.bin")).toString(), dir.filePath(QStringLiteral("b.bin")),
                                 err, options),
              1);
    EXPECT_TRUE(text.contains(QStringLiteral("não existe no servidor")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.bin"))));
}

// qlnsim serves its update list; qlnconsole --download fetches the list and
// the console it offers, and fails with a non-zero code on a missing file.
TEST(DownloadPrograms, ConsoleFetchesWhatTheSimulatorOffers)
{
    QTemporaryDir dir;
    QProcess sim;
    // Port 0 lets the simulator pick a free port; the list URL is then read from its standard
    // output.
    sim.start(QStringLiteral(QLNSIM_PATH),
              {QStringLiteral("--updates"), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--still")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    QByteArray simOut;
    ASSERT_TRUE(waitUntil(
        [&] {
            simOut += sim.readAllStandardOutput();
            return simOut.contains("updates on ");
        },
        20000))
        << simOut.toStdString();
    // Skips the 11 characters of "updates on " and keeps the rest of that line as the list URL.
    const QByteArray listUrl = simOut.mid(simOut.indexOf("updates on ") + 11).split('\n').value(0).trimmed();

    // Runs qlnconsole --download for one URL and returns its exit code, or -1 if it did not end
    // within 60 s or did not exit normally. Standard error is stored in err for the failure
    // messages.
    auto download = [&](const QString& url, const QString& file, QByteArray* err) {
        QProcess console;
        console.start(QStringLiteral(QLNCONSOLE_PATH),
                      {QStringLiteral("--download"), url, QStringLiteral("--out"), file});
        const bool ended =
            console.waitForStarted(10000) && waitUntil([&] { return console.state() == QProcess::NotRunning; }, 60000);
        *err = console.readAllStandardError();
        return ended && console.exitStatus() == QProcess::NormalExit ? console.exitCode() : -1;
    };

    QByteArray err;
    const QString listFile = dir.filePath(QStringLiteral("lista.txt"));
    ASSERT_EQ(download(QString::fromLatin1(listUrl), listFile, &err), 0) << err.toStdString();
    QFile f(listFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const UpdateList list = parseUpdateList(f.readAll());
    EXPECT_TRUE(list.problems.isEmpty());
    // Index of the newest console entry that is newer than the running version; a negative value
    // means none, which fails the test.
    const int console = newestConsoleUpdate(list.entries, currentVersionContext());
    ASSERT_GE(console, 0);

    const QString package = dir.filePath(list.entries[console].fileName);
    ASSERT_EQ(download(list.entries[console].url, package, &err), 0) << err.toStdString();
    // The simulator's console package is expected to be exactly 3 MiB.
    EXPECT_EQ(QFile(package).size(), 3 * 1024 * 1024);
    EXPECT_TRUE(err.contains("Baixando: 100% "));

    // Same server and path, but with a file name the simulator does not serve.
    const QString missing = QString::fromLatin1(listUrl).replace(QStringLiteral("lista.txt"), QStringLiteral("x"));
    EXPECT_EQ(download(missing, dir.filePath(QStringLiteral("x")), &err), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));

    // --download needs its --out.
    QProcess lone;
    // Without --out the console exits with code 2, which is distinct from the 1 of a failed
    // download.
    lone.start(QStringLiteral(QLNCONSOLE_PATH), {QStringLiteral("--download"), missing});
    ASSERT_TRUE(lone.waitForFinished(20000));
    EXPECT_EQ(lone.exitCode(), 2);

    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(10000));
}
