// The command line's connection targets and the headless console's output.

#include "app/connect_target.h"
#include "app/headless_console.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTest>

using namespace qln;

class ConsoleCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectTargets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("port");
        QTest::newRow("host") << "tcp:127.0.0.1" << true << int(ConnectTarget::Tcp) << "127.0.0.1" << 1771;
        QTest::newRow("host and port") << "tcp:localhost:2001" << true << int(ConnectTarget::Tcp) << "localhost"
                                       << 2001;
        QTest::newRow("ipv6") << "tcp:[::1]:857" << true << int(ConnectTarget::Tcp) << "::1" << 857;
        QTest::newRow("ipv6, no port") << "tcp:[::1]" << true << int(ConnectTarget::Tcp) << "::1" << 1771;
        QTest::newRow("serial name") << "serial:ttyUSB0" << true << int(ConnectTarget::Serial) << "ttyUSB0" << 0;
        QTest::newRow("serial path") << "serial:/dev/pts/3" << true << int(ConnectTarget::Serial) << "/dev/pts/3" << 0;
        QTest::newRow("port 0") << "tcp:127.0.0.1:0" << false << 0 << "" << 0;
        QTest::newRow("port too big") << "tcp:127.0.0.1:65536" << false << 0 << "" << 0;
        QTest::newRow("port not a number") << "tcp:127.0.0.1:x" << false << 0 << "" << 0;
        QTest::newRow("empty port") << "tcp:127.0.0.1:" << false << 0 << "" << 0;
        QTest::newRow("no host") << "tcp::1771" << false << 0 << "" << 0;
        QTest::newRow("no device") << "serial:" << false << 0 << "" << 0;
        QTest::newRow("unknown kind") << "udp:127.0.0.1" << false << 0 << "" << 0;
        QTest::newRow("open bracket") << "tcp:[::1" << false << 0 << "" << 0;
        // Four numbers are an address or nothing, never a name to look up.
        QTest::newRow("number above 255") << "tcp:999.1.1.1" << false << 0 << "" << 0;
        QTest::newRow("three numbers") << "tcp:10.0.0:1771" << false << 0 << "" << 0;
    }

    void connectTargets()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, kind);
        QFETCH(QString, where);
        QFETCH(int, port);
        QString why;
        const std::optional<ConnectTarget> t = parseConnectTarget(text, &why);
        if (text == QLatin1String("tcp:999.1.1.1"))
            QCOMPARE(why, QStringLiteral("endereço IP inválido: '999.1.1.1' (quatro números de 0 a 255 separados por "
                                         "pontos)"));
        QCOMPARE(t.has_value(), ok);
        if (!ok) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(int(t->kind), kind);
        if (t->kind == ConnectTarget::Tcp) {
            QCOMPARE(t->host, where);
            QCOMPARE(t->port, port);
        } else {
            QCOMPARE(t->device, where);
        }
    }

    void headlessPrintsStatusLinesAndNozzles()
    {
        ManualClock clock;
        ConsoleCore core(clock);
        core.setTimersEnabled(false);
        QString text;
        QTextStream out(&text);
        {
            HeadlessConsole headless(core, out);
            headless.showStatusMessage(QStringLiteral("Erro: Quillonex não respondeu"));
            QVERIFY(text.endsWith(QStringLiteral(" - Erro: Quillonex não respondeu\n")));
            core.models().nozzles.applyStatus("LPA#");
            QTRY_VERIFY(text.endsWith(QStringLiteral(" # bicos: LPA#\n")));
        }
        QCOMPARE(HeadlessConsole::nozzleLine(core.models().nozzles), QStringLiteral("LPA#"));
        core.models().nozzles.reset();
        QCOMPARE(HeadlessConsole::nozzleLine(core.models().nozzles), QString());
    }

    // The program without windows, as a supervisor runs it: a connection
    // that is given up ends it with its own exit code and the reason.
    void headlessEndsWhenTheConnectionIsGivenUp_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTcpServer probe; // a loopback port where nothing listens
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString closed = QStringLiteral("tcp:127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        QTest::newRow("refused") << closed << int(HeadlessConsole::kExitConnectionFailed)
                                 << QStringLiteral("após 3 tentativas: Conexão recusada por 127.0.0.1");
        QTest::newRow("no such port") << QStringLiteral("serial:/dev/qln-nonexistent")
                                      << int(HeadlessConsole::kExitConnectionFailed)
                                      << QStringLiteral("Serial /dev/qln-nonexistent: porta não encontrada (erro 2).");
        QTest::newRow("not an address") << QStringLiteral("tcp:999.1.1.1") << int(HeadlessConsole::kExitUsage)
                                        << QStringLiteral("endereço IP inválido: '999.1.1.1'");
    }

    void headlessEndsWhenTheConnectionIsGivenUp()
    {
        QFETCH(QString, target);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C")); // Portuguese all the same
        console.setProcessEnvironment(env);
        console.start(QStringLiteral(QLNCONSOLE_PATH),
                      {QStringLiteral("--headless"), QStringLiteral("--connect"), target});
        QVERIFY(console.waitForFinished(30000));
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(console.readAllStandardError());
        QCOMPARE(console.exitCode(), exitCode);
        QVERIFY2(err.contains(reason), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(ConsoleCliTest)
#include "console_cli_test.moc"
