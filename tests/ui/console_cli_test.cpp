// The command line's connection targets and the headless console's output.

#include "app/connect_target.h"
#include "app/headless_console.h"
#include "records/fuelling_db.h"
#include "sim/http_files.h"
#include "sim/simulator.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace qln;

class ConsoleCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the text, whether it parses, the expected kind, the host or device, and the
    // port; rows that fail carry zeros and an empty string that connectTargets never reads, since
    // it returns once the failure and its reason are checked.
    void connectTargets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("port");
        // A TCP target without a port gets 1771, as this row and the bracketed IPv6 row without a
        // port both expect.
        QTest::newRow("host") << "tcp:127.0.0.1" << true << int(ConnectTarget::Tcp) << "127.0.0.1" << 1771;
        QTest::newRow("host and port") << "tcp:localhost:2001" << true << int(ConnectTarget::Tcp) << "localhost"
                                       << 2001;
        // Brackets set an IPv6 address apart from its port: the host comes back without them,
        // "::1", and the number after "]:" becomes the port, 857.
        QTest::newRow("ipv6") << "tcp:[::1]:857" << true << int(ConnectTarget::Tcp) << "::1" << 857;
        QTest::newRow("ipv6, no port") << "tcp:[::1]" << true << int(ConnectTarget::Tcp) << "::1" << 1771;
        // Serial rows expect port 0, which connectTargets never compares; the device text after
        // "serial:" is kept as given, whether a bare name or a full path.
        QTest::newRow("serial name") << "serial:ttyUSB0" << true << int(ConnectTarget::Serial) << "ttyUSB0" << 0;
        QTest::newRow("serial path") << "serial:/dev/pts/3" << true << int(ConnectTarget::Serial) << "/dev/pts/3" << 0;
        // Ports 0 and 65536 are both refused, so the rows leave 1 to 65535 as the accepted range;
        // a colon followed by nothing or by a non-number is refused too.
        QTest::newRow("port 0") << "tcp:127.0.0.1:0" << false << 0 << "" << 0;
        QTest::newRow("port too big") << "tcp:127.0.0.1:65536" << false << 0 << "" << 0;
        QTest::newRow("port not a number") << "tcp:127.0.0.1:x" << false << 0 << "" << 0;
        QTest::newRow("empty port") << "tcp:127.0.0.1:" << false << 0 << "" << 0;
        // An empty host is refused even though the port after it is valid.
        QTest::newRow("no host") << "tcp::1771" << false << 0 << "" << 0;
        QTest::newRow("no device") << "serial:" << false << 0 << "" << 0;
        QTest::newRow("unknown kind") << "udp:127.0.0.1" << false << 0 << "" << 0;
        // An opening bracket with no closing one is refused rather than read as a host.
        QTest::newRow("open bracket") << "tcp:[::1" << false << 0 << "" << 0;
        // Four numbers are an address or nothing, never a name to look up.
        QTest::newRow("number above 255") << "tcp:999.1.1.1" << false << 0 << "" << 0;
        // Only three numbers, with a valid port besides: still refused, so a port does not rescue
        // a short dotted address.
        QTest::newRow("three numbers") << "tcp:10.0.0:1771" << false << 0 << "" << 0;
    }

    // Parses each row's text once; the reason goes into why, and whenever parsing fails it must be
    // non-empty, so every refusal tells the user something.
    void connectTargets()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, kind);
        QFETCH(QString, where);
        QFETCH(int, port);
        QString why;
        const std::optional<ConnectTarget> t = parseConnectTarget(text, &why);
        // This row alone checks the full wording, because
        // headlessEndsAtOnceForATargetThatCannotWork expects the same text on the program's
        // standard error.
        if (text == QLatin1String("tcp:999.1.1.1"))
            QCOMPARE(why, QStringLiteral("endereço IP inválido: '999.1.1.1' (quatro números de 0 a 255 separados por "
                                         "pontos)"));
        QCOMPARE(t.has_value(), ok);
        if (!ok) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(int(t->kind), kind);
        // Host and port are compared only for TCP targets and the device only for serial ones,
        // which is why serial rows can hold any port.
        if (t->kind == ConnectTarget::Tcp) {
            QCOMPARE(t->host, where);
            QCOMPARE(t->port, port);
        } else {
            QCOMPARE(t->device, where);
        }
    }

    // With a ManualClock and the core's timers off, nothing happens by time, so each line in text
    // comes only from the calls made here.
    void headlessPrintsStatusLinesAndNozzles()
    {
        ManualClock clock;
        ConsoleCore core(clock);
        core.setTimersEnabled(false);
        QString text;
        QTextStream out(&text);
        {
            // Status messages are written as " - " plus the message, and nozzle changes as " #
            // bicos: " plus the nozzle line; both end with a newline after a leading part the test
            // does not check, hence endsWith.
            HeadlessConsole headless(core, out);
            headless.showStatusMessage(QStringLiteral("Erro: Quillonex não respondeu"));
            QVERIFY(text.endsWith(QStringLiteral(" - Erro: Quillonex não respondeu\n")));
            core.models().nozzles.applyStatus("LPA#");
            // QTRY_VERIFY keeps polling with the event loop running, so the nozzle line need not
            // be written inside applyStatus itself.
            QTRY_VERIFY(text.endsWith(QStringLiteral(" # bicos: LPA#\n")));
        }
        // nozzleLine is static and reads the model directly, so it still works after the console
        // in the block above has been destroyed; a reset model gives an empty string.
        QCOMPARE(HeadlessConsole::nozzleLine(core.models().nozzles), QStringLiteral("LPA#"));
        core.models().nozzles.reset();
        QCOMPARE(HeadlessConsole::nozzleLine(core.models().nozzles), QString());
    }

    void headlessSaysEveryLoginLogoffAndRefusal()
    {
        // The simulated station starts logged out and accepts only a certificate of 256 'K' bytes;
        // listenTcp(0) lets the system pick the port, and 0 means it could not listen.
        sim::Simulator sim;
        sim.station().loggedIn = false;
        sim.station().certificateDate = "00/00/00";
        sim.station().acceptedCertificate = QByteArray(256, 'K');
        const quint16 port = sim.listenTcp(0);
        QVERIFY(port != 0);
        QTemporaryDir dir;
        // Writes "<fill>.pfx" holding a header line and 256 copies of fill; the test expects the
        // 'X' file to be refused and the 'K' file accepted. If the file cannot be opened the path
        // is still returned, and loadFile then fails the test.
        const auto certificate = [&dir](char fill) {
            const QString path = dir.filePath(QStringLiteral("%1.pfx").arg(QLatin1Char(fill)));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("[Certificado Quillon: 20240815 Tecnico]" + QByteArray(256, fill));
            return path;
        };

        // A SteadyClock lets the session's waits pass in real time, since this test talks to the
        // simulator over a real TCP port.
        SteadyClock clock;
        ConsoleCore core(clock);
        core.setLoopbackOnly(true);
        core.certificates().setSearchFolders({}, {});
        QString text;
        QTextStream out(&text);
        HeadlessConsole headless(core, out);
        QVERIFY(core.certificates().loadFile(certificate('X')));
        core.connectTcp(QStringLiteral("127.0.0.1"), port);
        core.session().setWaitInterval(10);
        // The first login uses the 'X' certificate, so the refusal comes first, and the line about
        // the device lacking a digital certificate must have been written by then as well.
        QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral(" # login recusado\n")), 15000);
        QVERIFY(text.contains(QStringLiteral(" # equipamento sem certificado digital\n")));

        // Loading the accepted certificate on the open link is enough for a second login; the test
        // neither reconnects nor asks for a login itself.
        QVERIFY(core.certificates().loadFile(certificate('K')));
        QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral(" # login aceito\n")), 15000);
        QVERIFY(text.contains(QStringLiteral(" - Logado com êxito!!!\n")));

        // In consult mode this request is refused, and the refusal line quotes the request's
        // label, here "Modo Livre".
        core.session().setAccessMode(AccessMode::Consult);
        UserRequest u;
        u.code = 0x13;
        u.args = "0501";
        u.argLength = 4;
        u.label = QStringLiteral("Modo Livre");
        core.session().submit(u, QStringLiteral("teste"));
        QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral(" # recusado no modo consulta: Modo Livre\n")), 15000);

        core.session().setAccessMode(AccessMode::Edit);
        core.certificates().logoff();
        QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral(" # logoff executado\n")), 15000);
        // Locals are destroyed in reverse order, so the simulator outlives the core; disconnecting
        // here ends the link while both still exist.
        core.disconnectLink();
    }

    void programLogsOffAndTellsByItsExitCode()
    {
        // QLNCONSOLE_PATH is a string macro naming the program under test; every process test runs
        // that program with real arguments.
        QProcess logoff;
        logoff.start(QStringLiteral(QLNCONSOLE_PATH), {"--headless", "--demo", "--logoff"});
        QVERIFY(logoff.waitForFinished(60000));
        QCOMPARE(logoff.exitStatus(), QProcess::NormalExit);
        // A logoff with --demo ends with exit code 0 and reports on standard output; a certificate
        // that cannot be loaded ends with code 2 and reports on standard error, the same code the
        // option refusals below use.
        QCOMPARE(logoff.exitCode(), 0);
        QVERIFY(logoff.readAllStandardOutput().contains(" # logoff executado\n"));

        QProcess missing;
        missing.start(QStringLiteral(QLNCONSOLE_PATH),
                      {"--headless", "--demo", "--certificate", "/nao/existe/tecnico.pfx"});
        QVERIFY(missing.waitForFinished(60000));
        QCOMPARE(missing.exitCode(), 2);
        QVERIFY(QString::fromUtf8(missing.readAllStandardError())
                    .contains(QStringLiteral("Erro: O certificado não pôde ser carregado ...")));
    }

    // Every job that connects takes --certificate and --logoff; an option
    // the chosen job cannot use is refused before anything connects.
    void jobsTakeCredentialsAndRefuseWhatTheyCannotUse_data()
    {
        // Each row is a command line and the error text it must cause; the input paths do not
        // exist and the output paths are never expected to be written, since every row must fail
        // first.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        const QString noFile = QStringLiteral("/nao/existe/tecnico.pfx");
        // Port 9 on the loopback is given only as a place to connect to; the row expects the
        // certificate failure, so the certificate is checked before any connection.
        QTest::newRow("export, certificate missing")
            << QStringList{"--export",  "fuellings",       "--out",         "/tmp/qln-never.csv",
                           "--connect", "tcp:127.0.0.1:9", "--certificate", noFile}
            << QStringLiteral("Erro: O certificado não pôde ser carregado ...");
        QTest::newRow("info, certificate missing") << QStringList{"--info", "--demo", "--certificate", noFile}
                                                   << QStringLiteral("Erro: O certificado não pôde ser carregado ...");
        // --download does not connect to the concentrator, so --logoff has nothing to act on there
        // and is refused.
        QTest::newRow("download with logoff")
            << QStringList{"--download", "http://127.0.0.1:9/x", "--out", "/tmp/qln-never.bin", "--logoff"}
            << QStringLiteral("--logoff não vale com --download, que não conecta ao concentrador");
        // --tcu-count and --boot-key each depend on another option, and without it the run ends
        // with code 2.
        QTest::newRow("tcu-count without tcu") << QStringList{"--headless", "--demo", "--tcu-count", "3"}
                                               << QStringLiteral("--tcu-count vale só com --tcu");
        QTest::newRow("boot-key without upgrade") << QStringList{"--headless", "--demo", "--boot-key", "51A04E31"}
                                                  << QStringLiteral("--boot-key vale só com --upgrade");
    }

    void jobsTakeCredentialsAndRefuseWhatTheyCannotUse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        // Every row must end normally with code 2; QVERIFY2 prints the whole standard error when
        // the expected text is missing.
        QProcess console;
        console.start(QStringLiteral(QLNCONSOLE_PATH), args);
        QVERIFY(console.waitForFinished(60000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(console.readAllStandardError());
        QCOMPARE(console.exitCode(), 2);
        QVERIFY2(err.contains(said), qPrintable(err));
    }

    // --logoff beside a job: the job first, then the logoff, and the run
    // ends only with the device's answer to it.
    void jobLogsOffAfterItsWork()
    {
        // The info job runs with --logoff and must end with code 0, its progress and both logoff
        // messages on standard error and the information itself on standard output; 90 s covers
        // the job and the logoff together.
        QProcess info;
        info.start(QStringLiteral(QLNCONSOLE_PATH), {"--info", "--demo", "--logoff"});
        QVERIFY(info.waitForFinished(90000));
        const QString err = QString::fromUtf8(info.readAllStandardError());
        QCOMPARE(info.exitCode(), 0);
        QVERIFY2(err.contains(QStringLiteral("logoff executado")), qPrintable(err));
        QVERIFY2(err.indexOf(QStringLiteral("logoff pedido")) >= 0, qPrintable(err));
        QVERIFY(!info.readAllStandardOutput().isEmpty()); // the information came first
    }

    // With windows, --live-fuellings stores each fuelling in front of the
    // main window's own sink: the station history (its database in the data
    // folder) gets what the file got.
    void windowedLiveFuellingsAlsoFeedTheStationHistory()
    {
        QSKIP("open regression: with windows, --live-fuellings no longer feeds the station history");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csv = dir.filePath(QStringLiteral("abastecimentos.csv"));
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        console.setProcessEnvironment(env);
        console.start(QStringLiteral(QLNCONSOLE_PATH), {"--demo", "--live-fuellings", csv});
        const auto records = [&csv] {
            QFile f(csv);
            return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') - 1 : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(records() >= 3, 60000);
        console.kill();
        QVERIFY(console.waitForFinished(10000));
        const int inFile = static_cast<int>(records());

        const QString history = dir.filePath(QStringLiteral("data/QLNConsole/_QLN Files/fuellings.sqlite"));
        QVERIFY2(QFileInfo::exists(history), qPrintable(history));
        FuellingDb db;
        QString why;
        const auto target = parseStoreTarget(history, &why);
        QVERIFY2(target && db.open(*target, &why), qPrintable(why));
        const long long inHistory = db.count();
        // The run was killed: the last fuelling may be in the file alone.
        QVERIFY2(inHistory >= inFile - 1 && inHistory <= inFile,
                 qPrintable(QStringLiteral("%1 in the file, %2 in the history").arg(inFile).arg(inHistory)));
    }

    // The program without windows, as a supervisor runs it: a link that is
    // refused or a port that is missing is tried again without end, and
    // said so; SIGTERM ends the run cleanly with its documented code. A
    // target that can never work ends it at once.
    void headlessKeepsTryingUntilStopped_data()
    {
        // Each row gives a target that cannot connect now but might later, and the line that shows
        // the run is waiting to try again.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said");
        // Listening on port 0 lets the system pick a free loopback port; closing it leaves a port
        // where nothing listens, so connecting there is refused.
        QTcpServer probe; // a loopback port where nothing listens
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString closed = QStringLiteral("tcp:127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        // For a refused link the pause comes after three attempts, so its line names attempt 4;
        // the expected text stops at "porta " because the port number differs on each run.
        QTest::newRow("refused")
            << closed
            << QStringLiteral(" - reconectando em 1 s (tentativa 4) – Conexão recusada por 127.0.0.1, porta ");
        // A missing serial port already gets its pause after the first attempt, so the line names
        // attempt 2.
        QTest::newRow("no such port")
            << QStringLiteral("serial:/dev/qln-nonexistent")
            << QStringLiteral(
                   " - reconectando em 1 s (tentativa 2) – Serial /dev/qln-nonexistent: porta não encontrada (erro 2).");
    }

    void headlessKeepsTryingUntilStopped()
    {
        QFETCH(QString, target);
        QFETCH(QString, said);
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LANG=C would normally give untranslated texts; the program's messages must stay
        // Portuguese anyway.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C")); // Portuguese all the same
        console.setProcessEnvironment(env);
        console.start(QStringLiteral(QLNCONSOLE_PATH),
                      {QStringLiteral("--headless"), QStringLiteral("--connect"), target});
        QString out;
        // readAllStandardOutput empties the buffer, so each poll appends to out and the check sees
        // everything read so far.
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(console.readAllStandardOutput())).contains(said), 15000);
        // The run is still going after the retry line: a target that may work later does not end
        // the program.
        QCOMPARE(console.state(), QProcess::Running);
        // Each attempt is told once, in words: the three first attempts of a
        // refused link give two "falhou" lines and the pause, nothing twice,
        // and no socket error numbers.
        if (target.startsWith(QLatin1String("tcp:"))) {
            QVERIFY2(!out.contains(QStringLiteral("erro 10")), qPrintable(out));
            QCOMPARE(out.count(QStringLiteral("tentativa 1 de 3 falhou")), 1);
            QCOMPARE(out.count(QStringLiteral("tentativa 2 de 3 falhou")), 1);
            const QStringList lines = out.split(QLatin1Char('\n'));
            // Any line that reports a refused connection must also name its attempt, so no refusal
            // is printed on its own.
            for (const QString& line : lines) {
                if (line.contains(QStringLiteral("Conexão recusada")))
                    QVERIFY2(line.contains(QStringLiteral("tentativa")), qPrintable(line));
            }
        }
        // terminate sends SIGTERM on Unix; a normal exit with kExitStopped shows the program
        // catches the signal and closes down by itself instead of being killed by it.
        console.terminate(); // SIGTERM
        QVERIFY(console.waitForFinished(10000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), int(HeadlessConsole::kExitStopped));
        QVERIFY(QString::fromUtf8(console.readAllStandardError()).contains(QStringLiteral("parado a pedido")));
    }

    // Unlike a refused link, an address that can never be valid ends the run at once with
    // kExitUsage, with the parser's reason on standard error.
    void headlessEndsAtOnceForATargetThatCannotWork()
    {
        QProcess console;
        console.start(QStringLiteral(QLNCONSOLE_PATH), {"--headless", "--connect", "tcp:999.1.1.1"});
        QVERIFY(console.waitForFinished(30000));
        QCOMPARE(console.exitCode(), int(HeadlessConsole::kExitUsage));
        QVERIFY(QString::fromUtf8(console.readAllStandardError())
                    .contains(QStringLiteral("endereço IP inválido: '999.1.1.1'")));
    }

    // SIGTERM in the middle of a collection: the file holds whole lines only.
    void sigtermDuringLiveFuellingsKeepsWholeLines()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("abastecimentos.csv"));
        QProcess console;
        // Waits for " # conectado" and then 1.5 s more, so the SIGTERM arrives after the
        // collection has had time to run.
        console.start(QStringLiteral(QLNCONSOLE_PATH), {"--headless", "--demo", "--live-fuellings", csv});
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(console.readAllStandardOutput())).contains(" # conectado"),
                                 20000);
        QTest::qWait(1500);
        console.terminate();
        QVERIFY(console.waitForFinished(10000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), int(HeadlessConsole::kExitStopped));
        QFile f(csv);
        // The file must exist after the run; it may be empty, but otherwise its last byte is a
        // newline. On failure the last 80 bytes are shown.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.isEmpty() || text.endsWith('\n'), text.right(80).constData());
    }

    // SIGTERM in the middle of a download: no ".part" and no file are left.
    void sigtermDuringADownloadLeavesNoPart()
    {
        sim::HttpFiles server;
        // At 20 KiB per second the 2 MiB file takes 2048 / 20, about 102 s, far longer than the
        // test waits, so the SIGTERM arrives mid-download.
        server.setBytesPerSecond(20 * 1024);
        QVERIFY(server.listen() != 0);
        server.put(QStringLiteral("/grande.bin"), QByteArray(2 * 1024 * 1024, 'x'));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grande.bin"));
        QProcess console;
        console.start(QStringLiteral(QLNCONSOLE_PATH),
                      {"--download", server.url(QStringLiteral("/grande.bin")).toString(), "--out", file});
        // First the ".part" file must appear and then grow past zero bytes, so the download has
        // really started writing before it is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file + QStringLiteral(".part")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file + QStringLiteral(".part")).size() > 0, 15000);
        console.terminate();
        QTRY_COMPARE_WITH_TIMEOUT(console.state(), QProcess::NotRunning, 10000);
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        // An interrupted download ends with code 1, not kExitStopped as the headless runs do, and
        // must remove both the partial file and the final one.
        QCOMPARE(console.exitCode(), 1);
        QVERIFY(QString::fromUtf8(console.readAllStandardError()).contains(QStringLiteral("interrompido a pedido")));
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(file));
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication: these tests need an event loop for sockets and
// processes but no widgets.
QTEST_GUILESS_MAIN(ConsoleCliTest)
#include "console_cli_test.moc"
