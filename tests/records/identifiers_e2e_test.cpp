// The identifier commands, the card-reading loop, identifier imports and
// --import-identifiers against the simulated concentrator over loopback TCP.
#include "e2e_fixture.h"
#include "records/identifier_commands.h"
#include "records/identifier_import_job.h"
#include "records/import_command.h"
#include "records/record_files.h"
#include "session/procedures/user_request.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace qln;
using namespace qln::test;

namespace {

// Fixture that starts the simulator with living off, builds record files and identifier commands
// on the live session, and collects identifier log texts and card reads into lists that the tests
// wait on.
class IdentifiersE2E : public E2E {
protected:
    std::unique_ptr<RecordFiles> files;
    std::unique_ptr<IdentifierCommands> commands;
    QStringList log;
    QStringList cards;

    void open()
    {
        sim::Options o;
        o.living = false;
        start(o);
        // Both objects are created only after start(), because they take core->session().
        files = std::make_unique<RecordFiles>(core->session());
        commands = std::make_unique<IdentifierCommands>(core->session());
        // Only the text is kept; the numeric argument of identifierLog is ignored.
        QObject::connect(&core->session().userRequest(), &UserRequestProcedure::identifierLog,
                         [this](const QString& t, std::uint32_t) { log << t; });
        QObject::connect(&core->session(), &Session::cardRead, [this](const QString& t) { cards << t; });
        // ASSERT_TRUE in this helper returns from open() only, so a test that calls it goes on
        // after a polling failure.
        ASSERT_TRUE(polling());
    }
    // Releases the commands first and the record files second, the reverse of their creation in
    // open().
    void TearDown() override
    {
        commands.reset();
        files.reset();
    }
    // Waits until an exact log entry appears, with a default timeout of 10 s.
    bool logged(const QString& text, int timeoutMs = 10000)
    {
        return waitUntil([&] { return log.contains(text); }, timeoutMs);
    }
    const sim::Identifier* stationCard(const QByteArray& card) const
    {
        for (const sim::Identifier& id : sim->station().identifiers) {
            if (id.card == card)
                return &id;
        }
        return nullptr;
    }
};

TEST_F(IdentifiersE2E, WriteReadDeleteEraseAndMaster)
{
    open();
    // The function byte is built from the permission and type labels. The read below logs it as
    // "27".
    const QByteArray fn =
        identifierFunction(QStringLiteral("2: Libera bombas"), QStringLiteral("7: Frentista Dinheiro "));
    // The discount "  ,  " is stored as "00,00" and the code "123" as "00000123".
    ASSERT_TRUE(commands->write(QStringLiteral("00000000ABCD1234"), fn, QStringLiteral("  ,  "), QStringLiteral("JOSE"),
                                QStringLiteral("123")));
    ASSERT_TRUE(logged(QStringLiteral("Cartão 00000000ABCD1234 Gravado com sucesso !")));
    const sim::Identifier* id = stationCard("00000000ABCD1234");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->code, QByteArray("00000123"));
    EXPECT_EQ(id->name, QByteArray("JOSE"));
    EXPECT_EQ(id->discount, QByteArray("00,00"));

    // A refused write is an error, never a success.
    ASSERT_TRUE(commands->write(QStringLiteral("00000000ABCD9999"), "ZZ", {}, {}, {}));
    ASSERT_TRUE(logged(QStringLiteral("Erro na gravação do Cartão 00000000ABCD9999 !!")));
    EXPECT_EQ(stationCard("00000000ABCD9999"), nullptr);

    // A read uses the stored record's position. Position 9999 answers "Registro Invalido !".
    const QString position = QString::number(id->position);
    commands->read(position);
    ASSERT_TRUE(logged(QStringLiteral("00000000ABCD1234  |  27")));
    commands->read(QStringLiteral("9999"));
    ASSERT_TRUE(logged(QStringLiteral("Registro Invalido !")));

    // The card must match the position.
    commands->remove(position, QStringLiteral("0000000000000000"));
    ASSERT_TRUE(logged(QStringLiteral("Erro ao Deletar Registro!")));
    commands->remove(position, QStringLiteral("00000000ABCD1234"));
    ASSERT_TRUE(logged(QStringLiteral("Cartão Deletado Com Sucesso!")));
    EXPECT_EQ(stationCard("00000000ABCD1234"), nullptr);

    // The simulator's next card becomes the master "0000000000000000". deleteMaster then leaves
    // the master empty.
    commands->masterFromNextCard();
    ASSERT_TRUE(waitMessage(nextMasterText()));
    EXPECT_EQ(sim->station().masterCard, QByteArray("0000000000000000"));
    commands->deleteMaster();
    ASSERT_TRUE(waitUntil([&] { return sim->station().masterCard.isEmpty(); }));

    ASSERT_FALSE(sim->station().identifiers.empty());
    commands->eraseAll();
    ASSERT_TRUE(waitUntil([&] { return sim->station().identifiers.empty(); }));

    // Consult mode lets everything through but the master card.
    core->session().setAccessMode(AccessMode::Consult);
    commands->assignMaster(QStringLiteral("1111222233334444"));
    ASSERT_TRUE(waitMessage(QStringLiteral(
        "No modo somente leitura você não possui permissão para executar o comando 'Cartão Master Temporário'...")));
    EXPECT_TRUE(sim->station().masterCard.isEmpty());
    commands->startAutoRecording(QLatin1Char('2'), QLatin1Char('7'));
    ASSERT_TRUE(waitUntil([&] { return sim->station().autoRecording; }));
    commands->stopAutoRecording();
    ASSERT_TRUE(waitUntil([&] { return !sim->station().autoRecording; }));
}

// Two queued cards come back as "Cartão Lido: …" in queue order, and the station's queue ends
// empty.
TEST_F(IdentifiersE2E, CardLoopReadsUnknownCardsUntilTheQueueIsEmpty)
{
    open();
    sim->station().cardReads = {"1111222233334444", "AAAABBBBCCCCDDDD"};
    core->session().setCardReading(true);
    ASSERT_TRUE(waitUntil([&] { return cards.size() >= 2; }));
    EXPECT_EQ(cards, (QStringList{QStringLiteral("Cartão Lido: 1111222233334444"),
                                  QStringLiteral("Cartão Lido: AAAABBBBCCCCDDDD")}));
    EXPECT_TRUE(sim->station().cardReads.empty());
    // Polling goes on meanwhile, and stops asking once switched off.
    ASSERT_TRUE(waitRequests("01", 2));
    core->session().setCardReading(false);
    ASSERT_TRUE(waitRequests("01", 1));
    const int asked = count("0C");
    ASSERT_TRUE(waitRequests("01", 2));
    EXPECT_EQ(count("0C"), asked);
}

TEST_F(IdentifiersE2E, ImportWritesEveryLineThenReadsTheMemoryBack)
{
    open();
    // progress fires once for each data line. The header and the "#" line are not counted, so
    // total is 3.
    IdentifierImportJob job(core->session());
    QList<int> lines;
    int ended = -1, refusedAtEnd = -1;
    QObject::connect(&job, &IdentifierImportJob::progress, [&](int line, int total, const QString&, std::uint32_t) {
        lines << line;
        EXPECT_EQ(total, 3);
    });
    // ended records the written count when the import completes, and -2 otherwise.
    QObject::connect(&job, &IdentifierImportJob::ended, [&](int written, int refused, bool complete, const QString&) {
        ended = complete ? written : -2;
        refusedAtEnd = refused;
    });
    const QByteArray file = "Position;ID;Func;Ver;Ctrl;Code;Name;Disc;Fuel;\r\n"
                            "1;000000000000AAA1;27;FF;FFFF;00000000;;;;\r\n"
                            "#;comment\r\n"
                            "2;000000000000AAA2;2D Gerente;10;FFFF;00000042;MARIA;10,00;00000001;\r\n"
                            "3;000000000000AAA3;ZZ;10;FFFF;00000043;ANA;10,00;00000001;\r\n";
    // "ZZ" is no function byte: the file is refused before anything is written.
    ASSERT_EQ(job.startWith(file, QStringLiteral("ids.csv")), IdentifierImportJob::Start::Invalid);
    EXPECT_TRUE(job.lastError().contains(QStringLiteral("Linha 5:"))) << job.lastError().toStdString();
    // Validation runs before sending, so no "0D" frame goes out.
    EXPECT_EQ(count("0D"), 0);

    QByteArray good = file;
    good.replace(";ZZ;", ";27;");
    ASSERT_EQ(job.startWith(good, QStringLiteral("ids.csv")), IdentifierImportJob::Start::Started);
    // A second start while the first import runs returns Busy and does not queue another import.
    EXPECT_EQ(job.startWith(good, QStringLiteral("ids.csv")), IdentifierImportJob::Start::Busy);
    ASSERT_TRUE(waitUntil([&] { return ended != -1; }, 20000));
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(refusedAtEnd, 0);
    // The progress lines are data-line indices 1 to 3, not file line numbers.
    EXPECT_EQ(lines, (QList<int>{1, 2, 3}));
    const sim::Identifier* maria = stationCard("000000000000AAA2");
    ASSERT_NE(maria, nullptr);
    // "2D Gerente" is stored as the function "2D".
    EXPECT_EQ(maria->function, QByteArray("2D"));
    EXPECT_EQ(maria->fuelControl, QByteArray("00000001"));
    // The memory is read back and names the users of "logged" events.
    ASSERT_TRUE(waitUntil([&] { return files->complete('I'); }, 20000));
    EXPECT_EQ(files->identifiers().size(), static_cast<int>(sim->station().identifiers.size()));
    EXPECT_EQ(files->identifiers().userName(42), QStringLiteral("MARIA"));
}

// code stays -1 when the process did not start or timed out, is -2 after an abnormal exit, and is
// otherwise the exit code. err holds standard error.
struct ConsoleRun {
    int code = -1;
    QString err;
};

// Runs the console binary and polls until it stops, killing it if timeoutMs passes. Standard error
// is read only after a normal finish.
ConsoleRun runConsole(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(QStringLiteral(QLNCONSOLE_PATH), args);
    ConsoleRun r;
    if (!p.waitForStarted(10000))
        return r;
    waitUntil([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ImportIdentifiersCommand, WritesTheFileAndTellsHowItEnded)
{
    sim::Options o;
    o.living = false;
    sim::Simulator device(o);
    // listenTcp(0) lets the system choose a port and returns it; 0 means listening failed.
    const quint16 port = device.listenTcp(0);
    ASSERT_NE(port, 0);
    const QString target = QStringLiteral("tcp:127.0.0.1:%1").arg(port);
    QTemporaryDir dir;
    // The QFile closes when the lambda returns, so the file is complete before the console reads
    // it.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString good = write(QStringLiteral("good.csv"), "00000000000BEEF1;27\r\n00000000000BEEF2;2D\r\n");
    // Each written line is reported as "Linha n de total" on standard error, followed by a
    // written/refused summary, and the run exits with 0.
    ConsoleRun r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--import-identifiers"), good});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Linha 2 de 2: Cartão 00000000000BEEF2 Gravado com sucesso !")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 gravado(s), 0 recusado(s)"))) << r.err.toStdString();

    // A 15-character card: nothing is written.
    const std::size_t before = device.station().identifiers.size();
    const QString bad = write(QStringLiteral("bad.csv"), "00000000000BEEF3;27\r\n0000000000BEEF4;27\r\n");
    r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--import-identifiers"), bad});
    EXPECT_EQ(r.code, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Linha 2:"))) << r.err.toStdString();
    EXPECT_EQ(device.station().identifiers.size(), before);

    // Without --connect, the console exits with 2.
    EXPECT_EQ(runConsole({QStringLiteral("--import-identifiers"), good}).code, 2);

    // A device that refuses every write: the first line is sent four times,
    // refused each time, and the run ends there, saying so, never with 0.
    device.station().refuseWrites = true;
    r = runConsole({QStringLiteral("--connect"), target, QStringLiteral("--import-identifiers"), good});
    EXPECT_EQ(r.code, ImportIdentifiersCommand::kRefused) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("0 gravado(s), 1 recusado(s) de 2"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Recusado(s): linha 1 (cartão 00000000000BEEF1)")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 linha(s) não enviada(s): 2."))) << r.err.toStdString();
}

// qlnsim with late first answers and one card it refuses: the first card's
// answer comes after the import's wait, so the card is sent again and both
// answers arrive; it is written, never reported lost. The refused card is
// sent four times and named; the line after it is never sent. Exit 4.
TEST(ImportIdentifiersCommand, LateFirstAnswersAndARefusedCardEndWithThatCardNamed)
{
    // Starts qlnsim on a system-chosen port, with late first answers to "0D" and one refused card.
    // It logs each received frame to standard error, which is checked at the end.
    QProcess sim;
    sim.start(QStringLiteral(QLNSIM_PATH),
              {QStringLiteral("--port=0"), QStringLiteral("--still"), QStringLiteral("--late-first-answer=5600:0D"),
               QStringLiteral("--refuse-card=00000000000BEEF2"), QStringLiteral("--verbose")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    QByteArray simOut;
    ASSERT_TRUE(waitUntil(
        [&] {
            simOut += sim.readAllStandardOutput();
            return simOut.contains("listening on ");
        },
        20000));
    // 13 is the length of "listening on ". The rest of that line is the address, which is prefixed
    // with "tcp:" for --connect.
    const QByteArray address = simOut.mid(simOut.indexOf("listening on ") + 13).split('\n').value(0).trimmed();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("cards.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("00000000000BEEF1;27\r\n00000000000BEEF2;2D\r\n00000000000BEEF3;27\r\n");
    f.close();
    // A 90 s timeout leaves room for the resends that the late answers cause.
    const ConsoleRun r = runConsole({QStringLiteral("--connect"), QStringLiteral("tcp:") + QString::fromLatin1(address),
                                     QStringLiteral("--import-identifiers"), f.fileName()},
                                    90000);
    // The simulator is stopped after the console ends, and its standard error is read only once it
    // has finished.
    sim.terminate();
    sim.waitForFinished(5000);
    const QString simLog = QString::fromLocal8Bit(sim.readAllStandardError());
    EXPECT_EQ(r.code, ImportIdentifiersCommand::kRefused) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Linha 1 de 3: Cartão 00000000000BEEF1 Gravado com sucesso !")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 gravado(s), 1 recusado(s) de 3"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Gravado(s): linha 1."))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Recusado(s): linha 2 (cartão 00000000000BEEF2)")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 linha(s) não enviada(s): 3."))) << r.err.toStdString();
    // Each card went out more than once: the late answers made resends.
    EXPECT_EQ(simLog.count(QStringLiteral("<- 0D00000000000BEEF1")), 2) << simLog.toStdString();
    EXPECT_EQ(simLog.count(QStringLiteral("<- 0D00000000000BEEF2")), 4) << simLog.toStdString();
    EXPECT_EQ(simLog.count(QStringLiteral("<- 0D00000000000BEEF3")), 0) << simLog.toStdString();
}

} // namespace
