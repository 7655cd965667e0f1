// Every request procedure against the simulated concentrator.
#include "e2e_fixture.h"
#include "session/procedures/record_file.h"

using namespace qln;
using namespace qln::test;

namespace {

// The no-break space U+00A0, which some expected messages carry between words instead of plain
// spaces.
const QString kNbsp = QString(QChar(0x00A0));
// Turns each plain space of a phrase into a no-break space, so nb("Erro Certificado inválido")
// gives three words joined by two U+00A0 characters and can match the message text exactly.
QString nb(const char* words)
{
    return QString::fromUtf8(words).replace(QLatin1Char(' '), kNbsp);
}

// An in-memory ImportSource: the session pulls identifier lines from it one at a time and reports
// the outcome through finished(), which the tests then read from written and complete.
struct ImportFile : ImportSource {
    // 'I' is the default kind; the configuration-import test sets 'C' instead.
    char fileKind = 'I';
    QList<QByteArray> lines;
    ImportConfiguration cfg;
    // -1 until finished() is called, so the tests wait for written >= 0 to know the import ended.
    int written = -1;
    bool complete = false;
    bool usable() const override { return true; }
    char kind() const override { return fileKind; }
    // Hands out the front line and removes it, so each line is given once; an empty list returns
    // false, which ends the supply.
    bool nextIdentifierText(QByteArray* text) override
    {
        if (lines.isEmpty())
            return false;
        *text = lines.takeFirst();
        return true;
    }
    const ImportConfiguration* configuration() const override { return &cfg; }
    void finished(int n, bool c) override
    {
        written = n;
        complete = c;
    }
};

// Gathers every streamed chunk into one buffer and searches the whole buffer, so a "#EndOfFile"
// marker split across two chunks still sets t.done once its last part arrives.
struct FileReader : RecordLineReader {
    QByteArray bytes;
    int startedCount = 0;
    // Three states: -1 means finished has not been emitted yet, 1 means it reported done, and 0
    // means it reported not done.
    int finishedDone = -1;
    void parseRecordBytes(const std::uint8_t* d, int n, RecordTransfer& t) override
    {
        bytes.append(reinterpret_cast<const char*>(d), n);
        if (bytes.contains("#EndOfFile"))
            t.done = true;
    }
    // The lambdas capture this, so the reader must stay alive as long as the download can emit
    // started or finished.
    void attach(RecordFileDownload& d)
    {
        QObject::connect(&d, &RecordFileDownload::started, [this] { ++startedCount; });
        QObject::connect(&d, &RecordFileDownload::finished, [this](bool done) { finishedDone = done ? 1 : 0; });
    }
};

} // namespace

// The request frame is the hex function code followed by the argument, so 0x13 with "0503" is seen
// as "130503"; the simulator then marks nozzle 5 with status 'B'.
TEST_F(E2E, UserRequestIsSentLoggedAndReported)
{
    start();
    ASSERT_TRUE(polling());
    submit(0x13, "0503", QStringLiteral("Modo Bloqueado"));
    const QString result = QStringLiteral("Configuração do usuário 'Modo Bloqueado': Sucesso na execução do comando!");
    ASSERT_TRUE(waitMessage(result));
    EXPECT_EQ(messages.colourOf(result), rgb::kBlue);
    EXPECT_EQ(sim->station().nozzle(5).status, 'B');
    EXPECT_TRUE(core->session().intents().idle()) << "the request is over";
    // The nozzle model is refreshed after the request ends, so the test polls for it instead of
    // checking once.
    ASSERT_TRUE(waitUntil([&] { return core->models().nozzles.cell(5).displayState == kBlocked; }));

    // The log shows the request's frames marked, then the closing lines.
    const auto& lines = core->trafficLog().lines();
    // Finds the TX line of this request by its label in brackets; the lines around it are checked
    // relative to this position.
    auto tx = std::find_if(lines.begin(), lines.end(), [](const LogLine& l) {
        return l.text.startsWith(QStringLiteral("TX: ")) && l.text.contains(QStringLiteral("[Modo Bloqueado]"));
    });
    ASSERT_NE(tx, lines.end());
    // A marked TX line ends with "] " followed by 33 '<' characters.
    EXPECT_TRUE(tx->text.endsWith(QStringLiteral("] ") + QString(33, QLatin1Char('<'))));
    EXPECT_EQ(std::prev(tx)->rgb, 0x008000u) << "green header for a user request";
    EXPECT_TRUE(std::next(tx)->text.startsWith(QStringLiteral("RX: >!")));
    // After the RX reply comes a line of 15 tabs and then an empty line.
    EXPECT_EQ(std::next(tx, 2)->text, QString(15, QLatin1Char('\t')));
    EXPECT_TRUE(std::next(tx, 3)->text.isEmpty());
}

// With loggedIn cleared the simulator refuses the write, and the message must carry the device's
// error text in red, never the success text.
TEST_F(E2E, RefusedWriteIsNeverReportedAsSuccess)
{
    start();
    ASSERT_TRUE(polling());
    sim->station().loggedIn = false;
    submit(0x13, "0501", QStringLiteral("Modo Livre"));
    const QString result = QStringLiteral("Configuração do usuário 'Modo Livre': ") + nb("Erro Certificado inválido");
    ASSERT_TRUE(waitMessage(result)) << messages.texts.join('|').toStdString();
    EXPECT_EQ(messages.colourOf(result), rgb::kRed);
}

TEST_F(E2E, EmptyLabelConsultModeAndSilentDevice)
{
    start();
    ASSERT_TRUE(polling());
    // An empty label still sends the request ("130601") and polling resumes, but no
    // user-configuration message is shown.
    submit(0x13, "0601", QString());
    ASSERT_TRUE(waitRequests("130601", 1));
    ASSERT_TRUE(waitRequests("01", 1));
    EXPECT_TRUE(messages.texts.filter(QStringLiteral("Configuração do usuário")).isEmpty());

    // Consult mode refuses the 0x13 write before anything is sent, while the 0x05 read still goes
    // out.
    core->session().setAccessMode(AccessMode::Consult);
    submit(0x13, "0703", QStringLiteral("Modo Bloqueado"));
    ASSERT_TRUE(waitMessage(QStringLiteral(
        "No modo somente leitura você não possui permissão para executar o comando 'Modo Bloqueado'...")));
    submit(0x05, "0707", QString());
    ASSERT_TRUE(waitRequests("050707", 1)) << "reads are allowed";
    EXPECT_EQ(count("130703"), 0) << "nothing was sent for the refused command";

    core->session().setAccessMode(AccessMode::Edit);
    sim::Faults silent;
    silent.silent = true;
    // Waiting for a poll first makes sure the device is answering before it is silenced, so the
    // next request is the first one to go unanswered.
    ASSERT_TRUE(waitRequests("01", 1));
    sim->setFaults(silent);
    submit(0x13, "0801", QStringLiteral("Modo Livre"));
    ASSERT_TRUE(waitMessage(QStringLiteral("Erro: Quillonex não respondeu ao comando solicitado pelo usuário...")));
    // A request with no answer still ends, so the intent queue is idle again.
    EXPECT_TRUE(core->session().intents().idle());
}

// The 256-byte certificate goes out as 256 / 16 = 16 frames starting with "22", followed by one
// "215B".
TEST_F(E2E, CertificateUploadLoginAndLogoff)
{
    start();
    ASSERT_TRUE(polling());
    sim->station().loggedIn = false;
    std::vector<IntentResult> login, logoff;
    ask(IntentKind::Certificate, CertificateUpload{QByteArray(256, '\x5A'), 256}, &login);
    ASSERT_TRUE(waitMessage(QStringLiteral("Logado com êxito!!!")));
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login.front().end, IntentEnd::Accepted);
    EXPECT_EQ(count("22"), 16) << "16 blocks of 16 bytes";
    EXPECT_EQ(count("215B"), 1);
    EXPECT_TRUE(sim->station().loggedIn);
    EXPECT_EQ(ui.logins, 1);

    // Clearing seen makes the counts below cover only the logoff's frames.
    seen.clear();
    ask(IntentKind::Logoff, {}, &logoff);
    ASSERT_TRUE(waitMessage(QStringLiteral("Logoff executado.")));
    EXPECT_EQ(count("2200"), 1);
    EXPECT_EQ(count("2210"), 1);
    EXPECT_EQ(count("22"), 2) << "a logoff sends only the first two blocks";
    EXPECT_EQ(count("215D"), 1);
    ASSERT_EQ(logoff.size(), 1u);
    EXPECT_EQ(logoff.front().end, IntentEnd::Accepted);
    EXPECT_FALSE(core->session().pending(IntentKind::Logoff));
    EXPECT_FALSE(sim->station().loggedIn);
}

TEST_F(E2E, PositionWriteRemovalAndRefusal)
{
    start();
    ASSERT_TRUE(polling());
    // A cabled pump with two nozzles, 50 and 51, on logical address 1; the write also removes the
    // identifier and sets free mode for each nozzle, which gives four log lines.
    PumpSetup ps;
    ps.cable = true;
    ps.icom = 1;
    ps.connector = 'D';
    ps.protocol = 1;
    ps.hardware = 1;
    ps.decimalsTotal = '2';
    ps.decimalsVolume = '3';
    ps.decimalsPrice = '3';
    ps.addresses[0].enabled = true;
    ps.addresses[0].nozzle = {50, 51, 0, 0};
    ps.addresses[0].tank = {1, 2, 0, 0};
    ps.addresses[0].fuel = {1, 2, 0, 0};
    std::vector<IntentResult> ends;
    ask(IntentKind::WritePosition, ps, &ends);
    // The pump, the identifier removal, then free mode for both nozzles.
    ASSERT_TRUE(waitUntil([&] { return ui.configLog.size() >= 4; }));
    ASSERT_TRUE(waitRequests("01", 1)) << "the write is over: polling again";
    EXPECT_EQ(ui.configLog.size(), 4);
    EXPECT_EQ(ui.configLog[0],
              QStringLiteral("Configuração do Canal 4    Endereço Lógico 1: Sucesso na execução do comando!"));
    EXPECT_TRUE(
        ui.configLog[1].startsWith(QStringLiteral("Desconfigurar Identificador do Canal 4    Endereço Lógico 1: ")));
    EXPECT_EQ(ui.configLog[2], QStringLiteral("Modo 'Livre' para o Bico 50: Sucesso na execução do comando!"));
    EXPECT_EQ(ui.configLog[3], QStringLiteral("Modo 'Livre' para o Bico 51: Sucesso na execução do comando!"));
    // The whole encoded pump frame must be sent exactly once.
    EXPECT_EQ(count("04010101D1233A0500101B0510202C0000000D0000000"), 1);
    // Index of the simulator's position for icom 1, connector 'D' and address 1, checked again
    // after the removal below.
    const int p = sim::Station::positionIndex(1, 'D', 1);
    EXPECT_TRUE(sim->station().positions[static_cast<std::size_t>(p)].configured);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.back().end, IntentEnd::Accepted);

    // The same nozzle numbers on another address are refused: the log says
    // so in red and the write stops.
    ui.configLog.clear();
    // Address 1 is disabled and address 2 now claims nozzle 50, which address 1 already uses.
    ps.addresses[0].enabled = false;
    ps.addresses[1].enabled = true;
    ps.addresses[1].nozzle = {50, 0, 0, 0};
    ask(IntentKind::WritePosition, ps, &ends);
    // Waits for both the log line and the second end, since ends still holds the first result.
    ASSERT_TRUE(waitUntil([&] { return !ui.configLog.isEmpty() && ends.size() == 2; }));
    EXPECT_EQ(ends.back().end, IntentEnd::Refused) << "a refused write is never reported accepted";
    EXPECT_TRUE(ui.configLog[0].startsWith(QStringLiteral("Configuração do Canal 4    Endereço Lógico 2: ")));
    EXPECT_FALSE(ui.configLog[0].contains(QStringLiteral("Sucesso")));

    ui.configLog.clear();
    // The addresses are reset so that only address 0 carries the remove flag, on channel 4.
    ps.addresses = {};
    ps.channel = 4;
    ps.addresses[0].remove = true;
    ask(IntentKind::RemovePosition, ps);
    ASSERT_TRUE(waitUntil([&] { return !ui.configLog.isEmpty(); }));
    EXPECT_EQ(ui.configLog[0],
              QStringLiteral("Desconfigurar   Canal 4    Endereço Lógico 1: Sucesso na execução do comando!"));
    EXPECT_FALSE(sim->station().positions[static_cast<std::size_t>(p)].configured);
}

// A wireless write for a MAC the simulator does not know: the nozzle's wireless request is still
// sent, then the missing board is reported and no wireless job follows.
TEST_F(E2E, WirelessWriteForAnUnknownBoardSaysSo)
{
    start();
    ASSERT_TRUE(polling());
    PumpSetup ps;
    ps.cable = false;
    ps.mac = QStringLiteral("00:11:22:33:44:55");
    ps.channel = 4;
    ps.icom = 1;
    ps.connector = 'D';
    ps.protocol = 1;
    ps.addresses[0].enabled = true;
    ps.addresses[0].nozzle = {60, 0, 0, 0};
    ask(IntentKind::WritePosition, ps);
    ASSERT_TRUE(
        waitMessage(QStringLiteral("Erro, O dispositivo KTB com MAC '00:11:22:33:44:55' não foi encontrado...")));
    EXPECT_EQ(count("136011"), 1) << "the wireless write enables wireless for its nozzle";
    ASSERT_TRUE(waitRequests("01", 1)) << "back to polling, no wireless job";
}

TEST_F(E2E, RecordFileDownloadStreamsToTheReader)
{
    start();
    ASSERT_TRUE(polling());
    FileReader reader;
    core->session().setRecordLineReader(&reader);
    reader.attach(core->session().recordFile());
    // Kind 'E' with 100 as the request's second value; the longer timeout allows for the streamed
    // transfer.
    ask(IntentKind::RecordFile, RecordFileRequest{'E', 100});
    ASSERT_TRUE(waitUntil([&] { return reader.finishedDone >= 0; }, 15000));
    EXPECT_EQ(reader.finishedDone, 1);
    EXPECT_EQ(count("1F030100"), 1);
    EXPECT_TRUE(reader.bytes.contains(";\r\n"));
    ASSERT_TRUE(waitRequests("01", 1)) << "polling resumes after the stream";
    // Unregisters the reader before the local object goes out of scope.
    core->session().setRecordLineReader(nullptr);
}

TEST_F(E2E, IdentifierImportWritesLinesThenReadsTheTableBack)
{
    GTEST_SKIP() << "open regression: a second import queued behind the first one's table read-back never ends";
    start();
    ASSERT_TRUE(polling());
    ImportFile file;
    file.lines = {"1234567890ABCDEF27", "2234567890ABCDEF27", "3234567890ABCDEF27"};
    ask(IntentKind::Import, ImportRequest{&file});
    ASSERT_TRUE(waitUntil([&] { return file.written >= 0; }));
    EXPECT_TRUE(file.complete);
    EXPECT_EQ(file.written, 3);
    EXPECT_EQ(count("0D"), 3);
    EXPECT_TRUE(messages.has(QStringLiteral("Cartão 3234567890ABCDEF Gravado com sucesso !")));
    ASSERT_TRUE(waitUntil([&] { return count("1F04") == 1; })) << "the identifier table is read back";

    // An import that meets a silent device stops and says how far it got.
    ImportFile second;
    second.lines = {"4234567890ABCDEF27", "5234567890ABCDEF27"};
    sim::Faults drop;
    drop.dropEvery = 1;
    ASSERT_TRUE(waitRequests("01", 1));
    sim->setFaults(drop);
    ask(IntentKind::Import, ImportRequest{&second});
    ASSERT_TRUE(waitUntil([&] { return second.written >= 0; }, 15000));
    EXPECT_FALSE(second.complete);
    EXPECT_TRUE(messages.texts.filter(QStringLiteral("0 identificadores gravados")).size() == 1)
        << messages.texts.join('|').toStdString();
    core->session().forgetImport(&second);
}

// A 'C' import with no lines clears the configuration with one "16" request and writes no position
// ("04").
TEST_F(E2E, ConfigurationImportWithoutUsedPositionsOnlyClears)
{
    start();
    ASSERT_TRUE(polling());
    ImportFile file;
    file.fileKind = 'C';
    ask(IntentKind::Import, ImportRequest{&file});
    ASSERT_TRUE(waitUntil([&] { return file.written >= 0; }));
    EXPECT_EQ(count("16"), 1);
    EXPECT_EQ(count("04"), 0);
    // The session is told to drop its pointer to the local file before it is destroyed.
    core->session().forgetImport(&file);
}

TEST_F(E2E, IpChangeReconnectsToTheNewAddressAndVerifiesIt)
{
    start();
    ASSERT_TRUE(polling());
    ASSERT_TRUE(core->session().certificateValid());
    const int connections = sim->counters().connections;
    std::vector<IntentResult> ends;
    // Built by hand instead of with ask() so the binding can be set to Device before submitting;
    // the callback collects each end.
    Intent change =
        makeIntent(IntentKind::ChangeIp, IpChangeRequest{{127, 0, 0, 1}, QString()}, QStringLiteral("Alterar Ip"),
                   QStringLiteral("teste"), [&ends](const IntentResult& r) { ends.push_back(r); });
    change.binding = Binding::Device;
    ASSERT_EQ(core->session().submit(std::move(change)), Submitted::Next);
    // The change counts as pending as soon as it is submitted.
    EXPECT_TRUE(core->session().ipChangePending());
    // The long timeout covers the reconnections the change needs before it is confirmed.
    ASSERT_TRUE(waitMessage(QStringLiteral("IP alterado com sucesso!!!"), 20000))
        << messages.texts.join('|').toStdString();
    ASSERT_EQ(ends.size(), 1u) << "one end, after the reconnections";
    EXPECT_EQ(ends.front().end, IntentEnd::Accepted);
    EXPECT_FALSE(core->session().ipChangePending());
    EXPECT_EQ(count("1CD0"), 1);
    EXPECT_EQ(count("1CA2"), 1);
    // At least two new connections, one after each step.
    EXPECT_GE(sim->counters().connections, connections + 2) << "reconnected after each step";
    EXPECT_EQ(core->hw().hostAddress, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitRequests("01", 1));
}

TEST_F(E2E, ServerSettingsCloudReadsAndPointers)
{
    sim::Options o;
    // The simulator reports firmware 812 for this test.
    o.firmware = 812;
    start(o);
    ASSERT_TRUE(polling());
    Session& s = core->session();
    ServerTarget t;
    t.text = QStringLiteral("http://nuvem.example/api");
    ask(IntentKind::SetDelmaravic, t);
    ASSERT_TRUE(
        waitUntil([&] { return core->models().device.delmaravicUrl() == QStringLiteral("http://nuvem.example/api"); }));

    // A quote in the text is refused with a message.
    t.text = QStringLiteral("bad\"text");
    ask(IntentKind::SetDelmaravic, t);
    ASSERT_TRUE(waitMessage(QStringLiteral("Erro: o texto não pode conter aspas nem caracteres de controle.")));

    t.address = {10, 1, 2, 3};
    t.port = 80;
    ask(IntentKind::SetTankServer, t);
    ASSERT_TRUE(waitRequests("235D0000A01020350", 1));
    ASSERT_TRUE(waitUntil([&] { return sim->station().tankServer.port == 80; }));

    t.text = QStringLiteral("mqtt.example");
    t.port = 1883;
    std::vector<IntentResult> vantorell;
    ask(IntentKind::SetVantorell, t, &vantorell);
    // Set and read are queued back to back; the set still produces exactly one result, covering
    // both the text and the MQTT port.
    ask(IntentKind::ReadVantorell);
    ASSERT_TRUE(waitUntil([&] { return sim->station().mqttServer.port == 1883; }))
        << "the MQTT address follows the text";
    ASSERT_TRUE(waitUntil([&] { return core->models().device.vantorellText() == QStringLiteral("mqtt.example"); }));
    ASSERT_EQ(vantorell.size(), 1u) << "the text and the MQTT address are one request";
    EXPECT_EQ(vantorell.front().end, IntentEnd::Accepted);

    ask(IntentKind::ReadCloud);
    ASSERT_TRUE(waitUntil([&] { return core->models().device.cloudKnown(); }));
    // After the cloud read both the device model and the session know the cloud state.
    EXPECT_TRUE(s.cloudKnown());

    // Sets the pointer from "05" and "123", then reads it back as 123.
    ask(IntentKind::ChangePointer, PointerRequest{"05", "123"});
    ASSERT_TRUE(waitMessage(QStringLiteral("Ponteiro de leitura de abastecimento alterado com sucesso!")));
    ask(IntentKind::ReadPointer);
    ASSERT_TRUE(waitUntil([&] { return !ui.readPointer.isEmpty(); }));
    EXPECT_EQ(ui.readPointer.toInt(), 123);

    // 0 means no wireless window was chosen.
    ask(IntentKind::NetworkId, NetworkIdRequest{0});
    ASSERT_TRUE(waitUntil([&] { return !messages.texts.filter(QStringLiteral("Nova ID de Rede")).isEmpty(); }));
    // The id of the wireless window (none chosen: 0) after 23 5C 10 01 01.
    EXPECT_EQ(count("235C10010100"), 1);
    EXPECT_TRUE(messages.texts.filter(QStringLiteral("Nova ID de Rede"))
                    .last()
                    .startsWith(QStringLiteral("Configuração 'Nova ID de Rede: ")));
}

// Position 0 starts with the sensor and position 1 without it.
TEST_F(E2E, DiagnosticsCommandInParenthesisFraming)
{
    start();
    ASSERT_TRUE(polling());
    // Move the identification sensor of position 0 to logical address 2: the
    // device answers "P0"; the same move again finds no sensor there: "P1".
    sim->station().positions[0].sensor = true;
    sim->station().positions[1].sensor = false;
    std::vector<IntentResult> ends;
    // Both runs send the same "P04A0200"; the first moves the sensor and is reported in blue.
    ask(IntentKind::ParenDiagnostics, ParenRequest{"P04A0200"}, &ends);
    ASSERT_TRUE(waitMessage(QStringLiteral("Comando executado com sucesso!!!")));
    EXPECT_EQ(messages.colourOf(QStringLiteral("Comando executado com sucesso!!!")), rgb::kBlue);
    EXPECT_TRUE(sim->station().positions[1].sensor);
    EXPECT_FALSE(sim->station().positions[0].sensor);
    EXPECT_EQ(count("P04A0200"), 1);
    ASSERT_TRUE(waitRequests("01", 1)) << "polling resumes";
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.front().end, IntentEnd::Accepted);

    // The sensor has already moved, so the repeated command fails: the message is red and the
    // second end is not Accepted.
    ask(IntentKind::ParenDiagnostics, ParenRequest{"P04A0200"}, &ends);
    ASSERT_TRUE(waitMessage(QStringLiteral("Erro no comando enviado")));
    ASSERT_TRUE(waitUntil([&] { return ends.size() == 2; }));
    EXPECT_NE(ends.back().end, IntentEnd::Accepted);
    EXPECT_EQ(messages.colourOf(QStringLiteral("Erro no comando enviado")), rgb::kRed);
}
