// `--info` against the simulated concentrator: the information groups and
// the positions after one poll cycle, and the exit code when no device
// answers.
#include "e2e_fixture.h"
#include "views/info_command.h"

using namespace qln;
using namespace qln::test;

TEST_F(E2E, InfoCommandWritesTheSheetAndThePositions)
{
    start();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    InfoCommand job(*core, out, err);
    int code = -1;
    QObject::connect(&job, &InfoCommand::done, [&code](int c) { code = c; });
    job.start();
    // The done signal carries the exit code and code stays -1 until it fires, so the wait polls
    // for any non-negative value; if 30 s pass first, the captured error text is printed with the
    // failure.
    ASSERT_TRUE(waitUntil([&] { return code >= 0; }, 30000)) << errText.toStdString();
    EXPECT_EQ(code, InfoCommand::kComplete);
    EXPECT_TRUE(outText.contains(QStringLiteral("Nº de Série: ") + QString::fromLatin1(sim->station().info.serial)));
    EXPECT_TRUE(outText.contains(QStringLiteral("[.::  Automação  ::.]")));
    const QStringList lines = outText.split(QLatin1Char('\n'));
    qsizetype heading = -1;
    // Finds the first line that starts with the "Posição" column heading; the loop stops as soon
    // as heading is no longer negative.
    for (qsizetype i = 0; i < lines.size() && heading < 0; ++i)
        heading = lines[i].startsWith(QStringLiteral("Posição\t")) ? i : -1;
    ASSERT_GE(heading, 0);
    // Rows for positions 1 to 48 follow the heading, so the last one sits at index heading + 48
    // and the list needs at least heading + 49 entries.
    ASSERT_GE(lines.size(), heading + 49);
    const sim::Position& first = sim->station().positions[0];
    const QStringList row = lines[heading + 1].split(QLatin1Char('\t'));
    // Each position row has 12 tab-separated columns: column 0 is the two-digit position number,
    // column 4 the state text and column 7 starts with the first slot's nozzle.
    ASSERT_EQ(row.size(), 12);
    EXPECT_EQ(row[0], QStringLiteral("01"));
    EXPECT_EQ(row[4], first.configured ? QStringLiteral("Dispositivo respondendo (comunicação por cabo)")
                                       : QStringLiteral("Dispositivo não configurado..."));
    EXPECT_TRUE(row[7].startsWith(QString::number(first.slots[0].nozzle))) << row[7].toStdString();
    // The last row, position 48, begins with ICOM 3, connector D, address 4, the same place
    // DiagLayout gives zero-based position 47.
    EXPECT_EQ(lines[heading + 48].left(9), QStringLiteral("48\t3\tD\t4\t"));
}

TEST(InfoCommandAlone, NoDeviceEndsWithOne)
{
    SteadyClock clock;
    ConsoleCore core(clock);
    // With only loopback allowed no device can answer, so the command must finish with kNoDevice,
    // write nothing to the output stream and report on the error stream.
    core.setLoopbackOnly(true);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    InfoCommand job(core, out, err, 1500);
    int code = -1;
    QObject::connect(&job, &InfoCommand::done, [&code](int c) { code = c; });
    job.start();
    // The 10 s bound leaves room beyond the 1500 passed to the command.
    ASSERT_TRUE(waitUntil([&] { return code >= 0; }, 10000));
    EXPECT_EQ(code, InfoCommand::kNoDevice);
    EXPECT_TRUE(outText.isEmpty());
    EXPECT_TRUE(errText.contains(QStringLiteral("--info"))) << errText.toStdString();
}
