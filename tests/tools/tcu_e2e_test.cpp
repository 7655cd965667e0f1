// The TCU link beside a live session: the simulated concentrator on one
// pseudo-terminal, a fake reader on another. The link skips the
// concentrator's port, finds the reader, hands out its tag reads and, with
// automatic recording on, writes them into the concentrator.

#include "session/console_core.h"
#include "session/procedures/user_request.h"
#include "sim/simulator.h"
#include "sim/tcu_reader.h"
#include "support/test_util.h"
#include "tools/tcu_command.h"
#include "tools/tcu_link.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>

namespace qln {
namespace {

using test::waitUntil;

TEST(TcuEndToEnd, TagReadsReachTheIdentifierPanelAndTheConcentrator)
{
    SteadyClock clock;
    sim::Simulator sim;
    QList<QByteArray> seen;
    QObject::connect(&sim, &sim::Simulator::requestSeen, [&](const QByteArray& p) { seen << p; });
    ConsoleCore core(clock);
    const QString simPath = sim.openPty();
    ASSERT_FALSE(simPath.isEmpty());
    core.connectSerial(simPath, true);
    core.session().setWaitInterval(10);
    ASSERT_TRUE(waitUntil([&] { return core.connected() && core.models().nozzles.cell(1).statusChar != 0; }, 15000));

    sim::TcuReader reader;
    ASSERT_FALSE(reader.open().isEmpty());
    // The concentrator's port comes first in the list.
    FixedPortSource ports({{simPath, QStringLiteral("pty")}, {reader.path(), QStringLiteral("pty")}});
    TcuLink tcu(clock, core.serialDriver(), ports, core.hw());
    tcu.setTrafficLog(&core.trafficLog());
    tcu.setSession(&core.session());
    QSignalSpy messages(&tcu, &TcuLink::message);
    QSignalSpy tags(&tcu, &TcuLink::tagRead);
    tcu.start();
    ASSERT_TRUE(waitUntil([&] { return tcu.found(); }, 5000));
    EXPECT_EQ(messages.first().first().toString(), "Tentando na " + reader.path());
    EXPECT_TRUE(core.connected()) << "the concentrator's port was left alone";

    // Reading only: the tag reaches the panel, nothing goes to the device.
    reader.sendTag("0000000000000042");
    ASSERT_TRUE(waitUntil([&] { return tags.count() == 1; }));
    EXPECT_EQ(tags.first().first().toString(), "0000000000000042");

    // Automatic recording: two quick reads, both written in turn.
    tcu.setAutoRecord(true);
    tcu.setFunction(QLatin1Char('A'), QLatin1Char('3'));
    reader.sendTag("0000000000001234");
    reader.sendTag("0000000000005678");
    const auto written = [&](const QByteArray& args) {
        return std::count_if(seen.begin(), seen.end(), [&](const QByteArray& p) { return p.startsWith("0D" + args); });
    };
    EXPECT_TRUE(
        waitUntil([&] { return written("0000000000001234A3") >= 1 && written("0000000000005678A3") >= 1; }, 15000));
    EXPECT_EQ(written("0000000000000042"), 0);
    EXPECT_EQ(tcu.queuedRecordings(), 0);
    tcu.stop();
}

// "qlnconsole --tcu --tcu-count N --tcu-record PT": the reads on standard
// output, exit 0 once each was written, 1 when one could not be.
TEST(TcuEndToEnd, CommandLineJobEndsWithTheWrites)
{
    SteadyClock clock;
    sim::Simulator sim;
    ConsoleCore core(clock);
    core.setLoopbackOnly(true);
    sim::TcuReader reader;
    ASSERT_FALSE(reader.open().isEmpty());
    FixedPortSource ports({{reader.path(), QStringLiteral("tcu")}});
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QChar permission, type;
    ASSERT_TRUE(TcuCommand::parseFunction(QStringLiteral("a3"), &permission, &type));
    EXPECT_EQ(permission, QLatin1Char('A'));
    EXPECT_FALSE(TcuCommand::parseFunction(QStringLiteral("2G"), &permission, &type));
    EXPECT_FALSE(TcuCommand::parseFunction(QStringLiteral("273"), &permission, &type));

    {
        // Not connected: the read cannot be written.
        TcuLink tcu(clock, core.serialDriver(), ports, core.hw());
        TcuCommand job(tcu, out, err, 1);
        job.recordInto(core.session(), QLatin1Char('2'), QLatin1Char('7'));
        QSignalSpy done(&job, &TcuCommand::done);
        job.start();
        ASSERT_TRUE(waitUntil([&] { return tcu.found(); }));
        reader.sendTag("0000000000000001");
        ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
        EXPECT_EQ(done.first().first().toInt(), TcuCommand::kExitFailed);
        EXPECT_EQ(job.notWritten(), 1);
    }

    const quint16 port = sim.listenTcp(0);
    ASSERT_NE(port, 0);
    core.connectTcp(QStringLiteral("127.0.0.1"), port);
    core.session().setWaitInterval(10);
    ASSERT_TRUE(waitUntil([&] { return core.models().nozzles.cell(1).statusChar != 0; }, 15000));
    TcuLink tcu(clock, core.serialDriver(), ports, core.hw());
    TcuCommand job(tcu, out, err, 2);
    job.recordInto(core.session(), permission, type);
    QSignalSpy done(&job, &TcuCommand::done);
    job.start();
    ASSERT_TRUE(waitUntil([&] { return tcu.found(); }));
    reader.sendTag("0000000000001234");
    reader.sendTag("0000000000005678");
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 15000));
    EXPECT_EQ(done.first().first().toInt(), TcuCommand::kExitOk);
    EXPECT_EQ(job.written(), 2);
    EXPECT_TRUE(outText.endsWith(QStringLiteral("0000000000001234\n0000000000005678\n")));
    EXPECT_TRUE(errText.contains(QStringLiteral("TCU encontrado!!!")));
    EXPECT_FALSE(tcu.enabled());

    // A concentrator that refuses the write ("Erro Certificado inválido"):
    // an answer is no acceptance, the job fails.
    sim.station().refuseWrites = true;
    TcuLink refusing(clock, core.serialDriver(), ports, core.hw());
    TcuCommand refused(refusing, out, err, 1);
    refused.recordInto(core.session(), permission, type);
    QSignalSpy refusedDone(&refused, &TcuCommand::done);
    refused.start();
    ASSERT_TRUE(waitUntil([&] { return refusing.found(); }));
    reader.sendTag("0000000000009999");
    ASSERT_TRUE(waitUntil([&] { return refusedDone.count() == 1; }, 15000));
    EXPECT_EQ(refusedDone.first().first().toInt(), TcuCommand::kExitFailed);
    EXPECT_EQ(refused.written(), 0);
    EXPECT_EQ(refused.notWritten(), 1);
    EXPECT_TRUE(errText.contains(QStringLiteral("Erro na gravação do Cartão 0000000000009999 !!")))
        << errText.toStdString();
}

// The same job as the program runs it.
TEST(TcuEndToEnd, ProgramReadsAndRecords)
{
    sim::Simulator sim;
    int writes = 0;
    QObject::connect(&sim, &sim::Simulator::requestSeen,
                     [&](const QByteArray& p) { writes += p.startsWith("0D") ? 1 : 0; });
    const QString simPath = sim.openPty();
    ASSERT_FALSE(simPath.isEmpty());
    sim::TcuReader reader;
    ASSERT_FALSE(reader.open().isEmpty());
    reader.playTags({QStringLiteral("0000000000001234"), QStringLiteral("00000000000ABCDE")}, 200);

    QProcess console;
    console.start(QStringLiteral(QLNCONSOLE_PATH), {"--headless", "--connect", "serial:" + simPath, "--tcu",
                                                    reader.path(), "--tcu-count", "2", "--tcu-record", "27"});
    ASSERT_TRUE(console.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return console.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0) << console.readAllStandardError().toStdString();
    const QByteArray out = console.readAllStandardOutput();
    EXPECT_TRUE(out.contains("\n0000000000001234\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\n00000000000ABCDE\n")) << out.toStdString();
    EXPECT_GE(writes, 2);

    // A wrong function is a wrong command line.
    QProcess wrong;
    wrong.start(QStringLiteral(QLNCONSOLE_PATH),
                {"--headless", "--connect", "serial:" + simPath, "--tcu", "auto", "--tcu-record", "2G"});
    ASSERT_TRUE(wrong.waitForFinished(30000));
    EXPECT_EQ(wrong.exitCode(), 2);
}

// "Pausar terminal": the session stops between two exchanges and goes on
// where it stopped.
TEST(TerminalPause, HeldSessionSendsNothingUntilLetGo)
{
    SteadyClock clock;
    sim::Simulator sim;
    int requests = 0;
    QObject::connect(&sim, &sim::Simulator::requestSeen, [&](const QByteArray&) { ++requests; });
    ConsoleCore core(clock);
    core.setLoopbackOnly(true);
    const quint16 port = sim.listenTcp(0);
    ASSERT_NE(port, 0);
    core.connectTcp(QStringLiteral("127.0.0.1"), port);
    core.session().setWaitInterval(10);
    ASSERT_TRUE(waitUntil([&] { return core.models().nozzles.cell(1).statusChar != 0; }, 15000));

    core.session().setHeld(true);
    // At most the exchange under way finishes.
    waitUntil([] { return false; }, 300);
    const int atHold = requests;
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(requests, atHold);
    EXPECT_TRUE(core.connected());

    core.session().setHeld(false);
    EXPECT_TRUE(waitUntil([&] { return requests > atHold + 3; }, 5000));
}

} // namespace
} // namespace qln
