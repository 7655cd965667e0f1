// The wireless engine driven by scripted tunnel replies on the test clock.
#include "engine_fixture.h"

#include "link/traffic_log.h"
#include "wireless/tunnel_decoder.h"

#include <QSignalSpy>

namespace qln::test {
namespace {

using Engine = EngineFixture;

TEST_F(Engine, NoDevicesAsksAgainAfterTimeoutAndHalfASecondFromTheStart)
{
    // Identifying as 1.7 leaves the engine waiting for the list header's reply.
    identifyAs("1.7");
    EXPECT_EQ(last(), "235C1003030102FF") << "three-byte header from 1.7 on, TCP port 2";
    // A header that announces no devices, on channel 26, which reads as 2,480 GHz.
    header(0, 26);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(engine->currentStep(), MxrEngine::kWait);
    EXPECT_EQ(engine->server().frequencyText, QStringLiteral("2,480 GHz"));
    // At exactly 1000 ms after the header (time-out plus half a second) the engine still rests.
    // One more millisecond sends it back to idle.
    h.clock.advance(500 + 500);
    EXPECT_EQ(step(), 0) << "not before the time-out and half a second have passed";
    h.clock.advance(1);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(engine->currentStep(), MxrEngine::kIdle);
    // Two steps from idle send the identify command again, which makes two in total with the one
    // sent by `identifyAs`.
    step();
    step();
    EXPECT_EQ(sent("235C10000102"), 2) << "starting over at step 0 identifies the server again";
}

// Server version 1.6 gets the one-byte header and its records pushed; 1.7 in
// edit mode is read socket by socket from index 0, empty sockets skipped,
// until the announced count.
TEST_F(Engine, HeaderFormAndListingFollowTheServerVersion)
{
    struct Case {
        QByteArray version;
        QByteArray headerCommand;
        bool pushed;
    };
    for (const Case& c : {Case{"1.6", "235C10030101", true}, Case{"1.7", "235C1003030102FF", false}}) {
        SCOPED_TRACE(c.version.constData());
        // Tearing down and setting up again gives each version a new engine and an empty request
        // list, so `last()` and `socketReads()` see only this case.
        TearDown();
        SetUp();
        identifyAs(c.version);
        EXPECT_EQ(last(), c.headerCommand);
        header(2);
        EXPECT_EQ(step(), 2);
        if (c.pushed) {
            EXPECT_EQ(engine->currentStep(), MxrEngine::kPushedSocket);
            // Version 1.6 is not asked for records. Each pushed record is consumed by one step,
            // and the second of the two announced ends the listing with a return of 0.
            answer(0x20, 0x03, socketRecord(4, 0x01, 0xC0, 0x0001, 0, 4));
            EXPECT_EQ(step(), 2);
            answer(0x20, 0x03, socketRecord(7, 0x04, 0xE0, 0x0100, 0, 7));
            EXPECT_EQ(step(), 0);
            EXPECT_EQ(socketReads(), 0) << "pushed records are not asked for";
        } else {
            // Each indexed read takes two steps: one sends the read for the next index, and one
            // consumes its reply. The read of index 0 is "…0200", then 01 and 02 follow.
            EXPECT_EQ(step(), 2);
            EXPECT_EQ(last(), "235C100303010200");
            // An empty socket is answered with its index and a zero. It is skipped and not counted
            // toward the two announced.
            answer(0x20, 0x03, bytes({0, 0})); // socket 0 is empty
            EXPECT_EQ(step(), 2);
            EXPECT_EQ(step(), 2);
            EXPECT_EQ(last(), "235C100303010201");
            answer(0x20, 0x03, socketRecord(1, 0x01, 0xC0, 0x0001, 0, 4));
            EXPECT_EQ(step(), 2);
            EXPECT_EQ(step(), 2);
            EXPECT_EQ(last(), "235C100303010202");
            answer(0x20, 0x03, socketRecord(2, 0x04, 0xE0, 0x0100, 0, 7));
            EXPECT_EQ(step(), 2);
            EXPECT_EQ(step(), 0) << "two announced, two read: the listing rests";
            // Three reads for indices 0 to 2. `socketReads` leaves out the header's "…02FF"
            // command.
            EXPECT_EQ(socketReads(), 3);
        }
        EXPECT_EQ(engine->currentStep(), MxrEngine::kWait);
        EXPECT_EQ(engine->nextStep(), MxrEngine::kListHeader);
        EXPECT_EQ(engine->devices().listed(), 2);
    }
}

TEST_F(Engine, IndexedReadingStopsAtIndex254WhenEverySocketIsEmpty)
{
    // Version 2.0 is above 1.7, so it also gets indexed reading.
    identifyAs("2.0");
    header(1);
    step();
    // Every reply reports an empty socket at the index just read, so the announced count of one is
    // never reached. The bound of 1000 only keeps a failing test from spinning.
    for (int i = 0; i < 1000 && engine->currentStep() != MxrEngine::kWait; ++i) {
        if (step() == 2 && engine->currentStep() == MxrEngine::kSocketReply)
            answer(0x20, 0x03, bytes({engine->socketIndex(), 0}));
    }
    EXPECT_EQ(engine->currentStep(), MxrEngine::kWait);
    EXPECT_EQ(socketReads(), 254) << "indices 0 to 253";
    // The last read is index 253 (0xFD), so 254 reads in all.
    EXPECT_EQ(last(), "235C1003030102FD");
}

TEST_F(Engine, ListingEndMarkerRunsTheStepWithoutAnsweringIt)
{
    TrafficLog log(h.hw);
    h.session.setTrafficLog(&log);
    identifyAs("1.6");
    // The listing end marker (command 0x6B) arrives while the header is still awaited. It is acted
    // on without changing the awaited step.
    answer(0x20, 0x6B, bytes({1}));
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(engine->currentStep(), MxrEngine::kListHeaderReply) << "the header is still awaited";
    int separators = 0;
    for (const LogLine& l : log.lines())
        separators += l.text == QString(90, QLatin1Char('=')) ? 1 : 0;
    // The marker's handling writes four separator lines of 90 '=' characters into the traffic log.
    EXPECT_EQ(separators, 4);

    header(1);
    EXPECT_EQ(step(), 2);
    // The same marker in the middle of a pushed listing still leaves the engine waiting for the
    // announced record.
    answer(0x20, 0x6B, bytes({1}));
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(engine->currentStep(), MxrEngine::kPushedSocket) << "the pushed record is still awaited";
    answer(0x20, 0x03, socketRecord(3, 1, 0x90, 0x0002, 0, 3));
    EXPECT_EQ(step(), 0);
    EXPECT_TRUE(engine->devices()[3].occupied());
}

TEST_F(Engine, RecordsLandInTheEntryTheyNameAndNothingOutsideTheTable)
{
    identifyAs("1.6");
    header(6);
    step();
    // The record's index, not its order of arrival, picks the entry. A second record for index 5
    // replaces the first, and the listed count stays at 1.
    answer(0x20, 0x03, socketRecord(5, 1, 0xC0, 0x0001, 0, 0xA1));
    step();
    answer(0x20, 0x03, socketRecord(5, 1, 0xC0, 0x0003, 0, 0xB2));
    step();
    EXPECT_EQ(engine->devices()[5].macText, QStringLiteral("02:5A:3C:11:E0:00:00:B2")) << "replaced";
    EXPECT_EQ(engine->devices()[5].address, 0x0003);
    EXPECT_EQ(engine->devices().listed(), 1);

    // Indices past the table, a record too short for its fields and a
    // record shorter than its version bytes say: none writes outside.
    for (const QByteArray& r : {socketRecord(100, 1, 0xC0, 0x0004, 0, 1), socketRecord(255, 1, 0xC0, 0x0004, 0, 1),
                                socketRecord(9, 1, 0xC0, 0x0004, 0, 1).left(12),
                                socketRecord(8, 1, 0xC0, 0x0004, 0, 1).left(21) + bytes({200, 1, 2})}) {
        answer(0x20, 0x03, r);
        step();
    }
    // Only index 8 is added: indices 100 and 255 fall outside the table, and the 12-byte record
    // for index 9 is too short for the fixed fields.
    EXPECT_EQ(engine->devices().listed(), 2);
    EXPECT_TRUE(engine->devices()[8].occupied()) << "a short record that holds the fixed fields";
    // The two nozzle bytes that are present are kept, the rest are zero, and there is no detector
    // version.
    EXPECT_EQ(engine->devices()[8].nozzleVersions, (std::array<std::uint8_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(engine->devices()[8].detectorVersion, 0);
    EXPECT_FALSE(engine->devices()[9].occupied());
}

TEST_F(Engine, SocketRecordFields)
{
    struct Case {
        const char* name;
        QByteArray record;
        int percent, force, quality, lock, detector;
    };
    // The signal byte's high nibble is the force and its low nibble the quality. Percent is the
    // force over 15, rounded up: 7 gives 700/15 = 46.7, which becomes 47, and 1 gives 7.
    const Case cases[] = {
        {"full signal, locked", socketRecord(1, 1, 0xF3, 0x0101, 0x0100, 9, 0x17, 9, 0b0011, 1), 100, 15, 3, 1, 0x12},
        {"ceil of 7 * 100 / 15", socketRecord(1, 1, 0x70, 0x0101, 0x0100, 9, 0x17, 9, 0b0011, 3), 47, 7, 0, 0, 0x12},
        {"no signal, semi-locked", socketRecord(1, 1, 0x0F, 0x0101, 0x0100, 9, 0x17, 9, 0, 7), 0, 0, 15, 2, 0x12},
        {"no detector block", socketRecord(1, 1, 0x10, 0x0101, 0x0100, 9, 0x17, 9, 0, 0).left(26) + bytes({2, 9}), 7, 1,
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MxrDevice d;
        SocketRecord::decode(c.record, d);
        EXPECT_EQ(d.signalPercent, c.percent);
        EXPECT_EQ(d.force(), c.force);
        EXPECT_EQ(d.quality(), c.quality);
        EXPECT_EQ(d.lock, c.lock);
        EXPECT_EQ(d.detectorVersion, c.detector);
        EXPECT_EQ(d.address, 0x0101);
        EXPECT_EQ(d.parentAddress, 0x0100);
        EXPECT_EQ(d.macText, QStringLiteral("02:5A:3C:11:E0:00:00:09"));
        // The version byte 0x17 reads as "1.7", one digit for each nibble.
        EXPECT_EQ(d.versionText, QStringLiteral("1.7"));
    }
    MxrDevice d;
    SocketRecord::decode(socketRecord(1, 1, 0, 1, 0, 1, 0x00), d);
    EXPECT_EQ(d.versionText, QStringLiteral("1.0")) << "version 0 reads 1.0";
}

TEST_F(Engine, ChannelAndLockTexts)
{
    // Channels 11 to 26 step 5 MHz up from 2,405 GHz, so 24 gives 2405 + 13 × 5 = 2470. Channels
    // outside that range, such as 10 and 0, read as 2,480 GHz.
    const std::pair<int, const char*> frequencies[] = {{11, "2,405 GHz"}, {13, "2,415 GHz"}, {24, "2,470 GHz"},
                                                       {26, "2,480 GHz"}, {10, "2,480 GHz"}, {0, "2,480 GHz"}};
    for (const auto& [channel, text] : frequencies)
        EXPECT_EQ(frequencyText(channel), QString::fromUtf8(text)) << channel;
    // `ChannelText` takes the channel in hexadecimal: "0B" is 11, which gives 2405. Here "19"
    // (25), "0a" (10), text that is not hexadecimal, and an empty string all give an empty text.
    const std::pair<const char*, const char*> channels[] = {{"0B", "2405"}, {"18", "2470"}, {"0a", ""},
                                                            {"19", ""},     {"zz", ""},     {"", ""}};
    for (const auto& [hex, text] : channels)
        EXPECT_EQ(ChannelText(QString::fromLatin1(hex)), QString::fromLatin1(text)) << hex;
    // Each known lock text begins with a space. Unknown codes give an empty text.
    const std::pair<const char*, const char*> locks[] = {
        {"00", " Destravado"}, {"01", " Travado"}, {"02", " Semi Travado"}, {"03", ""}, {"x", ""}};
    for (const auto& [hex, text] : locks)
        EXPECT_EQ(LockText(QString::fromLatin1(hex)), QString::fromLatin1(text)) << hex;
}

TEST_F(Engine, FourthSilenceOfIdentifyMarksTheNetworkWithoutCommunication)
{
    // Advanced logging is on while the identify command goes unanswered.
    h.hw.setLogFlag(ComHw::kAdvancedMode, true);
    QSignalSpy gaveUp(engine, &MxrEngine::identifyGaveUp);
    step();
    // Each attempt sends the identify command, lets 501 ms pass unanswered, and steps again. The
    // first three silences return 0 and the fourth returns 1, which marks the network as without
    // communication.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_EQ(step(), 2);
        ASSERT_EQ(engine->currentStep(), MxrEngine::kIdentifyReply);
        h.clock.advance(501);
        EXPECT_EQ(step(), attempt < 4 ? 0 : 1) << attempt;
        EXPECT_EQ(engine->server().noCommunication, attempt == 4) << attempt;
    }
    EXPECT_EQ(sent("235C10000102"), 4);
    EXPECT_EQ(engine->currentStep(), MxrEngine::kIdle);
    const ServerStatus& s = engine->server();
    EXPECT_EQ(s.stateText, QStringLiteral("Rede sem comunicação"));
    EXPECT_EQ(s.stateRgb, rgb::kRed);
    // After giving up, every server field that would come from a reply reads "NA".
    for (const QString& t : {s.frequencyText, s.networkIdText, s.versionText, s.attemptsText, s.autoFrequencyText})
        EXPECT_EQ(t, QStringLiteral("NA"));
    EXPECT_TRUE(h.messages.has(QStringLiteral("Erro: MXR não respondeu ao comando de ID")));
    EXPECT_EQ(gaveUp.size(), 1);
}

TEST_F(Engine, ListHeaderTexts)
{
    // The certificate-valid state bit is set for this test.
    h.session.setStateBitForTesting(req::kCertificateValid);
    QSignalSpy preselect(engine, &MxrEngine::frequencyPreselected);
    QSignalSpy idDigit(engine, &MxrEngine::networkIdProposed);
    QSignalSpy distribution(engine, &MxrEngine::distributionChanged);
    runTo(MxrEngine::kFrequencyReply, "2.5");
    // The frequency settings come first from 2.2 on.
    ASSERT_EQ(last(), "235C101503FEFF16");
    answer(0x21, 0x15, bytes({0xFE, 3, 0, 7}));
    ASSERT_EQ(step(), 2);
    EXPECT_EQ(engine->server().autoFrequencyText, QStringLiteral("Periódico Inc."));
    EXPECT_EQ(engine->server().attemptsText, QStringLiteral("7"));
    ASSERT_EQ(step(), 2);
    // This header names channel 20, which gives 2405 + 9 × 5 = 2450 MHz, and network ID DAC5. Its
    // option 18 preselects list item 5, because the list starts at channel 13.
    answer(0x21, 0x03, bytes({0, 2, 20, 0xDA, 0xC5, 18, 0x25, 0, 3, 40}));
    step();
    const ServerStatus& s = engine->server();
    EXPECT_EQ(s.stateText, QStringLiteral("Rede em conflito"));
    EXPECT_EQ(s.windowStateText, QStringLiteral("Rede Iniciada"));
    EXPECT_EQ(s.networkIdText, QStringLiteral("DAC5"));
    EXPECT_EQ(s.frequencyText, QStringLiteral("2,450 GHz"));
    ASSERT_EQ(preselect.size(), 1);
    EXPECT_EQ(preselect[0][0].toInt(), 5) << "channel 18 is item 5 (channels 13 to 24)";
    ASSERT_EQ(idDigit.size(), 1);
    EXPECT_EQ(idDigit[0][0].toInt(), 5);
    ASSERT_EQ(distribution.size(), 1);
    EXPECT_EQ(distribution[0][0].toInt(), 3);
    EXPECT_EQ(distribution[0][1].toInt(), 40);

    // The list is preselected only by the first header.
    h.clock.advance(1100);
    runTo(MxrEngine::kListHeaderReply, "2.5");
    header(0, 15, 0xFF);
    step();
    EXPECT_EQ(preselect.size(), 1);

    // Options 13 to 24 map to items 0 to 11. Option 0xFF and the channels 12 and 10, outside that
    // range, give -1.
    const std::pair<int, int> items[] = {{0xFF, -1}, {13, 0}, {24, 11}, {12, -1}, {10, -1}};
    for (const auto& [option, item] : items) {
        TearDown();
        SetUp();
        QSignalSpy first(engine, &MxrEngine::frequencyPreselected);
        identifyAs("1.7");
        header(0, 15, option);
        step();
        ASSERT_EQ(first.size(), 1);
        EXPECT_EQ(first[0][0].toInt(), item) << option;
    }
}

TEST_F(Engine, SerialRequirements)
{
    struct Case {
        int firmware;
        AccessMode mode;
        QByteArray version;
        QString text;
    };
    const QString one = QStringLiteral("Erro, para o QLN Console funcionar via porta serial é necessário:\r\n");
    const QString many = QStringLiteral("Erro, para o QLN Console funcionar via porta serial são necessários:\r\n");
    const QString server = QStringLiteral("     - MXR Servidor com versão de firmware 1.7 ou superior\r\n");
    const QString concentrator = QStringLiteral("     - Quillonex com versão de firmware 6.0 ou superior\r\n");
    const QString edit = QStringLiteral("     - Estar no modo edição (necessário certificado digital)\r\n");
    const Case cases[] = {
        {609, AccessMode::Edit, "1.7", QString()},
        {609, AccessMode::Edit, "1.6", one + server},
        {509, AccessMode::Edit, "1.7", one + concentrator},
        {509, AccessMode::Edit, "1.5", many + server + concentrator},
    };
    for (const Case& c : cases) {
        // Each case gets its own serial harness with the case's concentrator firmware. The test
        // waits until the session has read that firmware number before the engine runs.
        SessionHarness serial(Transport::Serial);
        serial.device.ident.firmware = c.firmware;
        serial.connect();
        serial.runUntil([&] { return serial.session.firmwareNumber() == c.firmware; });
        MxrEngine e(serial.session);
        serial.session.setWirelessEngine(&e);
        e.requestRun();
        serial.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
            return r.startsWith("235C") ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
        };
        e.step();
        e.step();
        // Over serial the identify command names port 3, while over TCP it names port 2.
        ASSERT_EQ(serial.requests.back(), "235C10000103") << "serial port 3";
        serial.deliver(replyFrame(tunnelReply(0x21, 0, "MXR_V" + c.version)));
        e.step();
        // A requirement is listed only when its version is too low. One missing requirement gives
        // the singular heading and two give the plural: firmware 509 is below 6.0, and server 1.5
        // or 1.6 is below 1.7.
        EXPECT_EQ(e.requirementsText(), c.text) << c.firmware << ' ' << c.version.constData();
    }
    identifyAs("1.0");
    EXPECT_TRUE(engine->requirementsText().isEmpty()) << "over TCP nothing is required";
    // This harness never connects and is in consult mode. Without an identify reply, all three
    // requirements are listed.
    SessionHarness serial(Transport::Serial);
    serial.session.setAccessMode(AccessMode::Consult);
    MxrEngine e(serial.session);
    e.requestRun();
    e.step();
    e.step();
    EXPECT_EQ(e.requirementsText(), many + server + concentrator + edit) << "outside edit mode: the plain list";
}

TEST_F(Engine, PumpBoardConfiguration)
{
    identifyAs("1.7");
    header(0);
    step();
    const std::array<std::uint8_t, 9> data{1, 1, 0, 0, 0, 0, 0, 0, 4};
    // The request carries the device's MAC, 3, 9 and nine data bytes. The clock is moved past the
    // engine's rest so that it reaches the configuration exchange.
    engine->requestCpuConfig(QStringLiteral("02:5A:3C:11:E0:00:00:09"), 3, 9, data);
    h.clock.advance(1001);
    runTo(MxrEngine::kCpuConfigReply, "1.7");
    // After command 04 comes the length 0B: eleven bytes, made of 03, 09 and the nine data bytes.
    EXPECT_EQ(last(), "235C10040B0309010100000000000004");
    QSignalSpy finished(engine, &MxrEngine::cpuConfigFinished);
    // A zero status byte reports success in blue, emits `cpuConfigFinished` with 2000 as its
    // second argument, and sends the engine back to the list header.
    answer(0x21, 0x04, bytes({0}));
    EXPECT_EQ(step(), 0);
    EXPECT_TRUE(h.messages.has(QStringLiteral("KTB com MAC '02:5A:3C:11:E0:00:00:09: Sucesso!")));
    EXPECT_EQ(h.messages.colourOf(QStringLiteral("KTB com MAC '02:5A:3C:11:E0:00:00:09: Sucesso!")), rgb::kBlue);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][1].toInt(), 2000);
    EXPECT_EQ(engine->currentStep(), MxrEngine::kListHeader);

    // Index -1 ends in the not-found error, and the step returns 1.
    engine->requestCpuConfig(QStringLiteral("02:5A:3C:11:E0:00:00:77"), -1, 9, data);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(step(), 1);
    EXPECT_TRUE(h.messages.has(QStringLiteral("Erro, O dispositivo KTB com MAC '02:5A:3C:11:E0:00:00:77' não foi "
                                              "encontrado...")));
}

TEST_F(Engine, WindowCommandsLeaveBetweenTheEnginesExchanges)
{
    identifyAs("1.7");
    ServerCommand a;
    a.bytes = bytes({0x15, 0x05, 0xFE, 0xFF, 0x17, 0x10, 3});
    ServerCommand b;
    b.bytes = bytes({0x02, 0x01, 0xFF});
    b.afterPreviousMs = 1200;
    b.thenStep = MxrEngine::kFrequency;
    // Both commands are accepted while the header's exchange is in flight, but neither is sent
    // until it ends.
    ASSERT_TRUE(engine->queueCommand(a));
    ASSERT_TRUE(engine->queueCommand(b));
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(last(), "235C1003030102FF") << "nothing crosses the header's exchange";
    header(0);
    EXPECT_EQ(step(), 2) << "a command waiting keeps the turn";
    EXPECT_EQ(step(), 2);
    // The command bytes go out in hexadecimal after the tunnel prefix "235C10".
    EXPECT_EQ(last(), "235C101505FEFF171003");
    answer(0x06, 0x15, {});
    h.clock.advance(999);
    // Only 999 of the 1200 ms have passed since the first command, so the second is held back.
    EXPECT_EQ(step(), 2) << "the second waits 1200 ms after the first";
    EXPECT_EQ(sent("235C100201FF"), 0);
    EXPECT_EQ(engine->wakeIn(h.clock.nowMs()), 2u) << "the header's wait ends first";
    h.clock.advance(201);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(last(), "235C100201FF");
    // The second command's `thenStep` makes the engine read the frequency settings after it.
    EXPECT_EQ(engine->currentStep(), MxrEngine::kFrequency) << "the settings are read again";

    h.hw.setActiveSocket(nullptr);
    // With no active socket, `queueCommand` refuses the command and returns false.
    EXPECT_FALSE(engine->queueCommand(a)) << "no link: the command is skipped";
}

TEST_F(Engine, TunnelDecoderTakesOnlyWholeRightMessagesFromTheServer)
{
    // This builds a message as the decoder expects it on the wire: STX 0x02, then source, kind,
    // command, length and data, then an 8-bit sum of those bytes and ETX. `checksumDelta` and
    // `etx` corrupt one of the two on purpose.
    const auto frame = [](int source, int kind, int command, const QByteArray& data, int checksumDelta = 0,
                          int etx = 0x03) {
        QByteArray m = bytes({source, kind, command, static_cast<int>(data.size())}) + data;
        std::uint8_t sum = 0;
        for (char c : m)
            sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
        return bytes({0x02}) + m + bytes({static_cast<std::uint8_t>(sum + checksumDelta), etx});
    };
    struct Case {
        const char* name;
        QByteArray input;
        int taken;
    };
    const Case cases[] = {
        {"good", frame(0x11, 0x21, 0x03, "ab"), 1},
        {"no data", frame(0x11, 0x21, 0x00, {}), 1},
        {"bad checksum", frame(0x11, 0x21, 0x03, "ab", 1), 0},
        {"another source", frame(0x12, 0x21, 0x03, "ab"), 0},
        {"no ETX", frame(0x11, 0x21, 0x03, "ab", 0, 0x04), 0},
        {"noise, then two", "xyz" + frame(0x11, 0x20, 0x03, "1") + frame(0x11, 0x21, 0x00, "22"), 2},
        {"a skipped source's data is no message", frame(0x12, 0x21, 0x03, frame(0x11, 0x21, 0x00, {})), 0},
    };
    for (const Case& c : cases) {
        // Each input is fed whole (0), then one byte at a time, then three at a time. The count
        // taken must be the same every way, so a message split across calls must still be taken.
        for (int piece : {0, 1, 3}) {
            TunnelDecoder d;
            int taken = 0;
            QByteArray lastData;
            const auto sink = [&](const TunnelMessage& m) {
                ++taken;
                lastData = m.data;
            };
            const auto* p = reinterpret_cast<const std::uint8_t*>(c.input.constData());
            const int n = static_cast<int>(c.input.size());
            for (int at = 0; at < n;) {
                const int len = piece == 0 ? n : std::min(piece, n - at);
                // `feed` returns how many bytes it consumed, and the loop moves on by that amount.
                at += d.feed(p + at, len, sink);
            }
            EXPECT_EQ(taken, c.taken) << c.name << " in pieces of " << piece;
            if (std::string_view(c.name) == "good") {
                EXPECT_EQ(lastData, "ab");
            }
        }
    }
}

} // namespace
} // namespace qln::test
