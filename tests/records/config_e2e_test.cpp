// The configuration editor's writes and the configuration import against
// the simulated concentrator.

#include "e2e_fixture.h"
#include "records/config/config_form.h"
#include "records/config/config_import_job.h"
#include "records/csv_files.h"
#include "records/record_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace qln::test {
namespace {

// The configuration file as the Files window saves it, without the date and
// time column (it changes with each read).
QByteArray withoutStamps(const QByteArray& csv)
{
    // Drops everything up to and including the first ';' of each line, e.g. "12/12/26 10:00;07;1A"
    // becomes "07;1A". A line without ';' is kept whole, because indexOf gives -1 and mid(0) is
    // the whole line; every piece of the split, the empty one after a final '\n' included, ends
    // with '\n'.
    QByteArray out;
    for (const QByteArray& line : csv.split('\n'))
        out += line.mid(line.indexOf(';') + 1) + '\n';
    return out;
}

class ConfigE2E : public E2E {
protected:
    // Asks for the 'C' table and waits up to 20 s for a complete transfer of that kind; a later
    // finish of another kind sets done back to false. Gives an empty array on timeout, so the
    // callers' line counts fail instead of hanging.
    QByteArray readConfiguration(RecordFiles& files)
    {
        bool done = false;
        auto c = QObject::connect(&files, &RecordFiles::transferFinished,
                                  [&](char k, int, bool complete) { done = k == 'C' && complete; });
        // Connected before the request so that a quick finish is not missed; disconnected
        // afterwards because the lambda refers to the local done.
        files.request('C');
        const bool ok = waitUntil([&] { return done; }, 20000);
        QObject::disconnect(c);
        return ok ? csvBytes(files.table('C')) : QByteArray();
    }
};

// Writes one cable position through the editor form, checks the exact request and the log line,
// then waits for the periodic sweep to report the same values.
TEST_F(ConfigE2E, EditorWriteIsReadBackBySweep)
{
    start();
    ASSERT_TRUE(polling());
    config::ConfigForm f;
    f.mode = config::Mode::Cable;
    f.icom = 1;
    f.connector = 'A';
    f.protocolText = QStringLiteral("01");
    f.hardware = 1;
    f.decimalsTotal = 2;
    f.decimalsVolume = 3;
    f.decimalsPrice = 3;
    f.addresses[1].enabled = true;
    f.addresses[1].nozzle = {5, 0, 0, 0};
    f.addresses[1].tank = {1, 0, 0, 0};
    f.addresses[1].fuel = {2, 0, 0, 0};
    // An empty string from validate means the form passes; 0 is the server version given to it.
    ASSERT_EQ(config::validate(f, 0), QString());
    ask(IntentKind::WritePosition, config::toPumpSetup(f));
    ASSERT_TRUE(waitUntil([&] { return !ui.configLog.isEmpty(); }));
    // One write of address 2 on ICom 1, connector A, carrying nozzle 5, tank 1 and fuel 2.
    EXPECT_EQ(count("04010101A2233A0050102B0000000C0000000D0000000"), 1);
    EXPECT_EQ(ui.configLog[0],
              QStringLiteral("Configuração do Canal 1    Endereço Lógico 2: Sucesso na execução do comando!"));
    // Index 1 is ICom 1, connector A, address 2 (positionIndexOf gives 0 for address 1). A
    // reference is held so that each poll of waitUntil sees the sweep's updates.
    const PositionConfig& read = core->models().positions.config(1);
    ASSERT_TRUE(waitUntil([&] { return read.configured && read.nozzle[0] == 5 && read.fuel[0] == 2; }, 30000))
        << "the sweep reads it back";
    EXPECT_EQ(read.tank[0], 1);
    EXPECT_EQ(read.decimalsVolume, 3);

    // An identification protocol writes no pump configuration, only its
    // sensor; a Tagvera MSlave goes with mode 1 whatever mode is shown.
    seen.clear();
    // Cleared so that the counts and configLog[0] below refer only to the second write.
    ui.configLog.clear();
    f.connector = 'B';
    f.protocolText = QStringLiteral("15");
    // Address 2 back to its defaults, so only address 1 takes part in the second write.
    f.addresses[1] = {};
    f.addresses[0].enabled = true;
    f.addresses[0].sensorEnabled = true;
    f.addresses[0].sensorTypeItem = 1;
    f.addresses[0].sensorModeItem = 4;
    ASSERT_EQ(config::validate(f, 0), QString());
    ask(IntentKind::WritePosition, config::toPumpSetup(f));
    ASSERT_TRUE(waitUntil([&] { return !ui.configLog.isEmpty(); }));
    // No request is counted under "04", the pump-configuration write seen in the first part.
    EXPECT_EQ(count("04"), 0);
    // Only the sensor request for connector B, address 1 is sent.
    EXPECT_EQ(count("1D01B12B0120"), 1);
    EXPECT_EQ(ui.configLog[0], QStringLiteral("Configurar Identificador do Canal 2    Endereço Lógico 1: Sucesso na "
                                              "execução do comando!"));
}

// Exports the configuration, clears the simulated device, imports the export and expects the
// device to read back as it was.
TEST_F(ConfigE2E, ExportedConfigurationImportsIntoAClearedDevice)
{
    start();
    ASSERT_TRUE(polling());
    RecordFiles files(core->session());
    const QByteArray before = readConfiguration(files);
    // More than two lines, so the export holds positions and not only its heading.
    ASSERT_GT(before.count('\n'), 2) << "the station has a configuration to export";

    // Cleared before the job starts, so the backup the job takes shows the empty device.
    sim->station().clearConfiguration();
    QTemporaryDir folder;
    ConfigImportJob job(core->session(), files);
    job.setBackupFolder(folder.path());
    // The backup is named after the device (every identification tells its
    // serial number again): the station's own, whatever was set before.
    job.setSerialNumber(QString::fromLatin1(sim->station().info.serial));
    QStringList log;
    QList<int> progress;
    bool ended = false, ok = false;
    QString summary;
    QObject::connect(&job, &ConfigImportJob::logLine, [&](const QString& t) { log << t; });
    // One progress signal per position in the job's order, each with that order's size as its
    // total.
    QObject::connect(&job, &ConfigImportJob::progress, [&](int done, int total, int) {
        progress << done;
        EXPECT_EQ(total, static_cast<int>(job.order().size()));
    });
    QObject::connect(&job, &ConfigImportJob::ended, [&](bool success, const QString& text) {
        ended = true;
        ok = success;
        summary = text;
    });
    QString error;
    ASSERT_TRUE(job.loadBytes(before, &error)) << error.toStdString();
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60000));
    EXPECT_TRUE(ok) << summary.toStdString();
    EXPECT_EQ(progress.size(), static_cast<int>(job.order().size()));
    // The clear ("16") is sent once for the whole import.
    EXPECT_EQ(count("16"), 1);
    EXPECT_FALSE(log.isEmpty());

    // The backup holds what the device had when the import began: nothing.
    ASSERT_FALSE(job.backupPath().isEmpty());
    // The backup lies directly in the chosen folder and starts with the first nine characters of
    // the station's serial number.
    EXPECT_TRUE(job.backupPath().startsWith(folder.path() + QLatin1Char('/')
                                            + QString::fromLatin1(sim->station().info.serial.left(9))
                                            + QStringLiteral("_Backup_Configurações_")))
        << job.backupPath().toStdString();
    QFile backup(job.backupPath());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // One line only: the device had nothing, so the backup holds only the heading.
    EXPECT_EQ(backup.readAll().count('\n'), 1) << "only the heading";

    // The job reads the table again at the end; stamps are stripped because the two reads happen
    // at different times.
    EXPECT_EQ(withoutStamps(csvBytes(files.table('C'))), withoutStamps(before)) << "read again at the end";
}

TEST_F(ConfigE2E, RefusedFileAndStoppedImportLeaveTheirTrace)
{
    start();
    ASSERT_TRUE(polling());
    RecordFiles files(core->session());
    ConfigImportJob job(core->session(), files);
    QTemporaryDir folder;
    job.setSerialNumber(QStringLiteral("123456789012"));
    QString error;
    EXPECT_FALSE(job.loadBytes(
        ";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n;06;01;9;A1;2;00;01;1;2;4,999;2;3;00;01;20;\r\n", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Linha 2")));
    // A failed load leaves the job with nothing to start.
    EXPECT_FALSE(job.start());
    // Polling goes on after the refusal; two polls show the link is alive and nothing else was
    // sent.
    ASSERT_TRUE(waitRequests("01", 2));
    EXPECT_EQ(count("16"), 0) << "nothing was cleared";
    EXPECT_EQ(count("1F01"), 0);

    // The device stops answering at the second position: the summary says
    // which were written.
    const QByteArray file = ";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n"
                            ";06;01;1;B1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n"
                            ";07;01;2;C3;1;00;01;1;2;4,999;2;3;00;01;20;\r\n";
    // Three positions in order: 1A1, 1B1 and 2C3.
    ASSERT_TRUE(job.loadBytes(file, &error)) << error.toStdString();
    bool ended = false, ok = true;
    // Without a folder for the backup the import stops before anything is sent.
    QString why;
    // Only why is recorded here; this handler stays connected for the second start too.
    QObject::connect(&job, &ConfigImportJob::ended, [&](bool, const QString& text) { why = text; });
    // Clears counted so far, compared after the run that has no backup folder.
    const int clears = count("16");
    ASSERT_TRUE(job.start());
    // Waits on running() because ended is not set by the handler above.
    ASSERT_TRUE(waitUntil([&] { return !job.running(); }, 30000));
    EXPECT_TRUE(why.contains(QStringLiteral("nada foi enviado"))) << why.toStdString();
    EXPECT_EQ(count("16"), clears);
    job.setBackupFolder(folder.path());
    QString summary;
    // Once the first position is reported done the simulator stops answering, so the second
    // position, 1B1, gets no reply.
    QObject::connect(&job, &ConfigImportJob::progress, [&](int done, int, int) {
        if (done == 1) {
            sim::Faults silent;
            silent.silent = true;
            sim->setFaults(silent);
        }
    });
    QObject::connect(&job, &ConfigImportJob::ended, [&](bool success, const QString& text) {
        ended = true;
        ok = success;
        summary = text;
    });
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60000));
    EXPECT_FALSE(ok);
    EXPECT_EQ(summary, QStringLiteral("Importação de configuração interrompida na posição 1B1. Gravadas: 1A1. Não "
                                      "gravadas: 1B1, 2C3."));
    // Faults removed so the fixture's later traffic meets a device that answers.
    sim->setFaults({});
}

// The link is dropped after the backup is saved but before the clear.
TEST_F(ConfigE2E, LinkLostAfterTheBackupNeverClearsTheNextConnection)
{
    // The link drops between the backup and the clear: the import ends, and
    // the device that answers the reconnection is never cleared.
    start();
    ASSERT_TRUE(polling());
    RecordFiles files(core->session());
    ConfigImportJob job(core->session(), files);
    QTemporaryDir folder;
    job.setBackupFolder(folder.path());
    QString error;
    ASSERT_TRUE(job.loadBytes(";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n", &error)) << error.toStdString();
    // Runs when the backup is saved, which comes before the clear, so the job must end without
    // clearing.
    QObject::connect(&job, &ConfigImportJob::backupSaved, [&] { core->link().closeLink(); });
    bool ended = false, ok = true;
    QString summary;
    QObject::connect(&job, &ConfigImportJob::ended, [&](bool success, const QString& text) {
        ended = true;
        ok = success;
        summary = text;
    });
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60000));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(summary.contains(QStringLiteral("nada foi enviado"))) << summary.toStdString();
    // The device is identified again ("12") and polled; neither a clear ("16") nor a write ("04")
    // follows on the new connection.
    ASSERT_TRUE(waitRequests("12", 1)) << "identified again";
    ASSERT_TRUE(waitRequests("01", 2));
    EXPECT_EQ(count("16"), 0) << "nothing was cleared";
    EXPECT_EQ(count("04"), 0);
}

// code stays -1 when the program does not start or has to be killed on timeout, and is -2 when it
// does not exit normally.
struct ConsoleRun {
    int code = -1;
    QString err;
};

// The console program on its own working folders; the simulator of this
// process goes on answering meanwhile.
ConsoleRun runConsole(const QStringList& args, const QString& home)
{
    // HOME and XDG_DATA_HOME point into home, so the console's data, logs and backups land under
    // that folder.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QLNCONSOLE_PATH), args);
    ConsoleRun r;
    if (!p.waitForStarted(10000))
        return r;
    // A polling wait instead of QProcess::waitForFinished, which would block this thread together
    // with the simulator living in it.
    waitUntil([&p] { return p.state() == QProcess::NotRunning; }, 90000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ConfigCommandLine, ImportConfigFromAScript)
{
    sim::Options o;
    o.living = false;
    sim::Simulator sim(o);
    QList<QByteArray> seen;
    QObject::connect(&sim, &sim::Simulator::requestSeen, [&](const QByteArray& p) { seen << p; });
    // Port 0 lets the system pick a free port; a returned 0 means listening failed.
    const quint16 port = sim.listenTcp(0);
    ASSERT_NE(port, 0);
    QTemporaryDir dir;
    const QString target = QStringLiteral("tcp:127.0.0.1:%1").arg(port);
    const QString exported = dir.filePath(QStringLiteral("config.csv"));
    ConsoleRun r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--export"),
                               QStringLiteral("configuration"), QStringLiteral("--out"), exported},
                              dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // One entry per slot of every position, -1 for an unconfigured position, so clearing the
    // station changes the list.
    const auto nozzlesOf = [&sim] {
        QList<int> list;
        for (const sim::Position& p : sim.station().positions)
            for (const sim::Slot& s : p.slots)
                list << (p.configured ? s.nozzle : -1);
        return list;
    };
    const QList<int> before = nozzlesOf();
    sim.station().clearConfiguration();
    ASSERT_NE(nozzlesOf(), before);

    // Imports the exported file into the cleared station over a new console run.
    r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--import-config"), exported}, dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(nozzlesOf(), before);
    EXPECT_TRUE(r.err.contains(QStringLiteral("posição 1 de "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cópia de segurança salva em ") + dir.path())) << r.err.toStdString();
    // Named after the device, in the device's folder.
    const QRegularExpression backupName(QStringLiteral("/Logs/[^/\\n]+/[0-9A-Za-z]{1,9}_Backup_Configurações_"
                                                       "\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv"));
    // The backup is under Logs/<device folder>/, named with up to nine serial characters and a
    // date and time.
    EXPECT_TRUE(backupName.match(r.err).hasMatch()) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Importação de configuração concluída"))) << r.err.toStdString();

    // A file with a fault: refused before anything reaches the device.
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n;05;01;1;A2;1;00;01;1;2;4,999;2;3;00;01;20;\r\n");
    f.close();
    seen.clear();
    r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--import-config"), bad}, dir.path());
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Linha 2"))) << r.err.toStdString();
    // Refused while reading the file: exit code 3 and no request at all.
    EXPECT_TRUE(seen.isEmpty()) << "not even a connection";

    // A file a spreadsheet saved whose lines of one position disagree: the
    // same refusal, naming the line.
    r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--import-config"),
                    QStringLiteral(QLN_FIXTURES "/config_sheet_protocol_differs.csv")},
                   dir.path());
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Linha 3"))) << r.err.toStdString();
    EXPECT_TRUE(seen.isEmpty());

    // No device folder to keep the backup in: nothing is sent.
    QDir(dir.path()).mkdir(QStringLiteral("blocked"));
    QFile blocker(dir.filePath(QStringLiteral("blocked/data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--import-config"), exported},
                   dir.filePath(QStringLiteral("blocked")));
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("nada foi enviado"))) << r.err.toStdString();
    for (const QByteArray& p : seen)
        EXPECT_FALSE(p.startsWith("16")) << "the device was not cleared";
}

} // namespace
} // namespace qln::test
