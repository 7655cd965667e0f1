// The diagnostics panels, the panel actions, the server forms and the
// information sheets, without windows.
#include "session/console_core.h"
#include "session/name_tables.h"
#include "session_harness.h"
#include "support/test_util.h"
#include "views/diag_panels.h"
#include "views/info_sheet.h"
#include "views/panel_actions.h"
#include "views/server_forms.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace qln;
using qln::test::replyFrame;

namespace {

// Builds a device reply around the payload, always with false as replyFrame's second argument.
QByteArray frame(const QByteArray& payload)
{
    return replyFrame(payload, false);
}

// A 0x1B 0x5A reply listing the given 5-character entries.
QByteArray diagnostics(const QList<QByteArray>& entries)
{
    // Diagnostics payload: the "1B5A" header followed by the entries, one per position in order.
    QByteArray p = "1B5A";
    for (const QByteArray& e : entries)
        p += e;
    return frame(p);
}

QByteArray nozzleMap(int part, const QList<QByteArray>& entries)
{
    // The header's second byte is 0x5B + part in uppercase hex: part 0 gives "1B5B", part 1
    // "1B5C". Exactly 16 eight-character entries always follow, and missing ones are padded with
    // "00000000".
    QByteArray p = "1B" + QByteArray::number(0x5B + part, 16).toUpper();
    for (int k = 0; k < 16; ++k)
        p += k < entries.size() ? entries[k] : QByteArray("00000000");
    return frame(p);
}

// Replies go into the table while the assertions read panels, so these tests check that
// DiagnosticsPanels follows every table change.
struct Panels : ::testing::Test {
    PositionTable table;
    DiagnosticsPanels panels{table};
};

} // namespace

// The cases fit 16 positions per page laid out as four columns of four: 47 is 32 + 15, giving page
// 2, column 3, row 3, connector D, address 4 and channel 2 × 4 + 3 + 1 = 12. positionAt must undo
// placeOf.
TEST(DiagLayout, PagesColumnsAndRows)
{
    struct Case {
        int position, page, column, row;
        QString title, heading;
        QChar connector;
        int address;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "ICOM 1", "Canal Virtual 1 / Conector A", 'A', 1},
        {17, 1, 0, 1, "ICOM 2", "Canal Virtual 5 / Conector A", 'A', 2},
        {47, 2, 3, 3, "ICOM 3", "Canal Virtual 12 / Conector D", 'D', 4},
    };
    for (const Case& c : cases) {
        const PanelPlace at = diag::placeOf(c.position);
        EXPECT_EQ(at.page, c.page) << c.position;
        EXPECT_EQ(at.column, c.column) << c.position;
        EXPECT_EQ(at.row, c.row) << c.position;
        EXPECT_EQ(diag::pageTitle(at.page), c.title);
        EXPECT_EQ(diag::columnHeading(at.page, at.column), c.heading);
        EXPECT_EQ(diag::connectorOf(c.position), c.connector);
        EXPECT_EQ(diag::addressOf(c.position), c.address);
        EXPECT_EQ(diag::positionAt(c.page, c.column, c.row), c.position);
    }
}

TEST_F(Panels, ReplyMarksListedPositionsAndResetsTheRest)
{
    QList<QByteArray> all(48, "R0102");
    // Nozzle map part 0 gives position 5 the nozzles that the first diagnostics reply then shows
    // as "Bicos: 1 2 ".
    table.applyNozzleMap(0, ReplyView(nozzleMap(0, QList<QByteArray>(16, "01020000"))));
    table.applyDiagnostics(ReplyView(diagnostics(all)));
    EXPECT_EQ(panels.panel(5).nozzleText, QStringLiteral("Bicos: 1 2 "));
    EXPECT_EQ(panels.panel(5).statusText, QStringLiteral("Status: 01"));
    EXPECT_EQ(panels.panel(5).typeHint.right(14), QStringLiteral("    Status: 01"));

    // The cases show each entry's layout: a state character, two status characters, then two for
    // the pump protocol. Only the three listed positions stay configured, and every other position
    // falls back to "not configured" with a failing picture.
    table.applyDiagnostics(ReplyView(diagnostics({"R0100", "f0203", "!FF05"})));
    struct Case {
        int p;
        QString picture, hint, type, status;
        bool wireless;
    };
    const Case cases[] = {
        {0, diag::kFree, "Dispositivo respondendo (comunicação por cabo)", "Bomba: ", "Status: 01", false},
        {1, diag::kBlock, "Dispositivo falhando (comunicação Wireless Habilitada) [wireless ativada]",
         PumpProtocolName(3), "Status: 02", true},
        {2, diag::kNotOn, "Dispositivo Não habilitada", PumpProtocolName(5), "Status: FF", false},
        {3, diag::kFail, "Dispositivo não configurado...", "Tipo:", "Status: —", false},
        {47, diag::kFail, "Dispositivo não configurado...", "Tipo:", "Status: —", false},
    };
    for (const Case& c : cases) {
        const PanelView& v = panels.panel(c.p);
        EXPECT_EQ(v.picture, c.picture) << c.p;
        EXPECT_EQ(v.stateHint, c.hint) << c.p;
        EXPECT_EQ(v.typeText, c.type) << c.p;
        EXPECT_EQ(v.statusText, c.status) << c.p;
        EXPECT_EQ(v.wirelessShown, c.wireless) << c.p;
        EXPECT_EQ(table.config(c.p).configured, c.p < 3) << c.p;
    }
    // An unconfigured position's hints say that its type and status are not known yet.
    EXPECT_EQ(panels.panel(3).typeHint, QStringLiteral("(desconhecido)"));
    EXPECT_EQ(panels.panel(3).statusHint, QStringLiteral("Status ainda não lido"));
    // The nozzles of a position that went missing go on the second reply
    // without it.
    EXPECT_EQ(panels.panel(5).nozzleText, QStringLiteral("Bicos: 1 2 "));
    // A single reply that leaves out position 5 keeps its nozzles; a second such reply clears
    // them. Position 0, listed both times, keeps its own.
    table.applyDiagnostics(ReplyView(diagnostics({"R0100", "f0203", "!FF05"})));
    EXPECT_EQ(panels.panel(5).nozzleText, QStringLiteral("Bicos:"));
    EXPECT_EQ(panels.panel(0).nozzleText, QStringLiteral("Bicos: 1 2 "));
}

TEST_F(Panels, UnchangedReplyRedrawsNothing)
{
    // The same reply applied twice must emit no panelChanged the second time; the spy starts only
    // after the first application.
    const QByteArray reply = diagnostics({"R0101", "r0101", "F0101"});
    table.applyDiagnostics(ReplyView(reply));
    QSignalSpy spy(&panels, &DiagnosticsPanels::panelChanged);
    table.applyDiagnostics(ReplyView(reply));
    EXPECT_EQ(spy.count(), 0);
    // Only the position whose character changed gets its picture again.
    table.applyDiagnostics(ReplyView(diagnostics({"R0101", "f0101", "F0101"})));
    ASSERT_EQ(spy.count(), 1);
    // panelChanged carries the position and a mask of the changed parts; only position 1 moved
    // from 'r' to 'f', so the mask has to include kStatePicture.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(spy.at(0).at(1).toUInt() & DiagnosticsPanels::kStatePicture);
}

TEST_F(Panels, SignalAndQualityBars)
{
    struct Case {
        QByteArray entry;
        bool shown;
        int quality, signal;
        QString qualityHint, signalHint;
    };
    const Case cases[] = {
        {"rF8", true, 100, 53, "Qualidade do Sinal: 100%", "Força do Sinal: 53%"},
        {"f00", true, 0, 0, "Qualidade do Sinal: 0%", "Força do Sinal: 0%"},
        {"rG5", true, 0, 0, "(falha ao aquisitar o Qualidade...)", "(falha ao aquisitar o sinal...)"},
        {"x77", false, 46, 46, "Qualidade do Sinal: 46%", "Força do Sinal: 46%"},
    };
    for (const Case& c : cases) {
        // Each wireless entry is a state character and two characters read as quality and signal;
        // 'G' is no digit, so both bars fall to 0 with failure hints, while 'x' hides the wireless
        // elements but still sets the bars.
        table.applyWirelessDiagnostics(ReplyView(frame("25" + c.entry)));
        const PanelView& v = panels.panel(0);
        EXPECT_EQ(v.wirelessShown, c.shown) << c.entry.constData();
        EXPECT_EQ(v.quality, c.quality) << c.entry.constData();
        EXPECT_EQ(v.signal, c.signal) << c.entry.constData();
        EXPECT_EQ(v.qualityHint, c.qualityHint) << c.entry.constData();
        EXPECT_EQ(v.signalHint, c.signalHint) << c.entry.constData();
    }
    // A missing digit is a failure to read the signal.
    table.applyWirelessDiagnostics(ReplyView(frame("25r 5")));
    EXPECT_EQ(panels.panel(0).signalHint, QStringLiteral("(falha ao aquisitar o sinal...)"));
    // Positions beyond the reply: no MAC and no wireless elements.
    EXPECT_EQ(panels.panel(1).macText, QStringLiteral("MAC:"));
    EXPECT_FALSE(panels.panel(1).wirelessShown);
}

TEST_F(Panels, SensorPictureFollowsItsCharacter)
{
    // Sensor entries are a state character and a four-character type, shown in the hint without
    // leading zeros: "!0015" gives "(15)". Position 3 is beyond the reply, so its sensor stays
    // hidden.
    table.applySensorDiagnostics(ReplyView(frame("1B5E!0015F0021R0015")));
    EXPECT_EQ(panels.panel(0).sensorPicture, diag::kSensorOff);
    EXPECT_EQ(panels.panel(0).sensorHint, QStringLiteral("Tagvera não Habilitado (15)"));
    EXPECT_EQ(panels.panel(1).sensorHint, QStringLiteral("Tagvera: em falha (21)"));
    EXPECT_EQ(panels.panel(2).sensorPicture, diag::kSensorOn);
    EXPECT_FALSE(panels.panel(3).sensorShown);
    // Same character, another type: the picture and its hint stay.
    table.applySensorDiagnostics(ReplyView(frame("1B5E!0022")));
    EXPECT_EQ(panels.panel(0).sensorHint, QStringLiteral("Tagvera não Habilitado (15)"));
    EXPECT_EQ(table.config(0).sensorType, QStringLiteral("22"));
    EXPECT_FALSE(panels.panel(2).sensorShown) << "beyond the reply: hidden";
}

TEST_F(Panels, PamElementsFollowTheEmulation)
{
    // Before any CPI map, the PAM number is the position plus one in two digits: "05" for position
    // 4.
    EXPECT_FALSE(panels.panel(4).pamShown);
    EXPECT_EQ(panels.panel(4).pamNumber, QStringLiteral("05"));
    table.applyCpiMaps("0704", "1234");
    // After applyCpiMaps, position 4 takes its number and label from the maps, and setPamVisible
    // shows or hides the PAM elements at position 0 and at position 47 alike.
    table.setPamVisible(true);
    EXPECT_TRUE(panels.panel(0).pamShown);
    EXPECT_EQ(panels.panel(4).pamNumber, QStringLiteral("07"));
    EXPECT_EQ(panels.panel(4).pamLabel, QStringLiteral("1 2 3 4"));
    table.setPamVisible(false);
    EXPECT_FALSE(panels.panel(47).pamShown);
}

namespace {

// Members start in declaration order: the core needs the clock, s refers into the core and actions
// uses s, so reordering them would bind to objects not yet built.
struct Actions : ::testing::Test {
    ManualClock clock;
    ConsoleCore core{clock};
    Session& s = core.session();
    PanelActions actions{s, nullptr};
    test::Messages messages;
    void SetUp() override
    {
        // The collector listens to the session before it is marked connected, so every message
        // from the actions is caught.
        messages.listen(s);
        s.setConnectedForTesting();
    }
};

} // namespace

TEST_F(Actions, StatePictureOpensTheRightEditorPage)
{
    PositionTable& t = s.models().positions;
    t.applyDiagnostics(ReplyView(diagnostics({"!0000", "r0000", "R0000"})));
    t.setMac(1, QStringLiteral("00:40:9D:0A:0B:0C"));
    QSignalSpy cable(&actions, &PanelActions::openEditorCablePage);
    QSignalSpy wireless(&actions, &PanelActions::openEditorWirelessDevice);
    QSignalSpy group(&actions, &PanelActions::openEditorPositionGroup);
    // Position 5, absent from the reply, opens the cable page. Position 1 ('r' with a MAC) opens
    // the wireless device editor with that MAC, and position 2 ('R') opens its group: channel 1,
    // connector A.
    actions.stateClicked(5);
    actions.stateClicked(1);
    actions.stateClicked(2);
    ASSERT_EQ(cable.count(), 1);
    EXPECT_EQ(cable.at(0).at(0).toInt(), 5);
    ASSERT_EQ(wireless.count(), 1);
    EXPECT_EQ(wireless.at(0).at(0).toString(), QStringLiteral("00:40:9D:0A:0B:0C"));
    ASSERT_EQ(group.count(), 1);
    EXPECT_EQ(group.at(0).at(0).toInt(), 1);
    EXPECT_EQ(group.at(0).at(1).value<QChar>(), QLatin1Char('A'));
    // Without a wireless network, clicking the MAC has nothing to select and returns false.
    EXPECT_FALSE(actions.macClicked(1, false)) << "no wireless network: nothing to select";
}

TEST_F(Actions, SensorCommands)
{
    PositionTable& t = s.models().positions;
    // Position 17 (ICOM 2, connector A, address 2) and its channel mates.
    QByteArray sensors = "1B5E";
    // Positions 16 to 19 are addresses 1 to 4 on channel 5, connector A. Position 16 ('x') has no
    // sensor, 17 answers ('R'), 18 answers ('r') and 19 fails ('F').
    for (int p = 0; p < 20; ++p)
        sensors += p == 17 ? "R0015" : p == 18 ? "r0015" : p == 19 ? "F0015" : "x0000";
    t.applySensorDiagnostics(ReplyView(frame(sensors)));

    struct Case {
        int position, address;
        bool stored;
        QString message;
    };
    const Case cases[] = {
        {16, 3, false, PanelActions::noSensorText()},    // no sensor answers there
        {19, 1, false, PanelActions::noSensorText()},    // failing is not answering
        {17, 3, false, PanelActions::targetTakenText()}, // address 3 answers
        {17, 4, true, QString()},
    };
    for (const Case& c : cases) {
        messages.texts.clear();
        // Intents and messages are cleared before each case, so pending() and the message check
        // see only that case's call.
        s.clearIntentsForTesting();
        EXPECT_EQ(actions.renumberSensor(c.position, c.address), c.stored) << c.position << " " << c.address;
        EXPECT_EQ(s.pending(IntentKind::ParenDiagnostics), c.stored);
        if (!c.stored) {
            EXPECT_TRUE(messages.has(c.message)) << c.position;
        }
    }
    // Only the last case stores a request, so the back of the waiting list is the renumbering of
    // position 17 to address 4.
    ASSERT_TRUE(s.intents().waiting().back().get<ParenRequest>());
    EXPECT_EQ(s.intents().waiting().back().get<ParenRequest>()->args, QByteArray("P15A0400"));

    // Position 0 ('x') has no sensor, so nothing is stored; position 17 stores a user request with
    // code 0x1E.
    EXPECT_FALSE(actions.unconfigureSensor(0)) << "nothing configured, no sensor";
    EXPECT_TRUE(actions.unconfigureSensor(17));
    const UserRequest u = s.newestIntent();
    EXPECT_EQ(u.code, 0x1E);
    EXPECT_EQ(u.sentArgs(), QByteArray("02A2"));
    EXPECT_EQ(u.label, QStringLiteral("Desconfigurar Sensor TGA"));
    EXPECT_TRUE(s.pending(IntentKind::User));
}

TEST(CloudSwitches, BoxesFromTheStateRecord)
{
    const auto ticked = [](const QByteArray& chars) {
        // The record is "050010" followed by eight characters, of which only the low four bits
        // count; the rightmost character holds bits 0 to 3. In "00000301" the '3' sits in bits 8
        // to 11, so bits 8 and 9 tick, while the '1' sets bit 0, which is inverted and so shows
        // unticked.
        const std::uint32_t flags = DeviceInfo::parseCloudFlags(ReplyView(frame("050010" + chars)));
        QList<int> bits;
        for (const FeatureSwitch& s : featureSwitches()) {
            if (featureTicked(flags, s.bit))
                bits << s.bit;
        }
        return bits;
    };
    EXPECT_EQ(ticked("00000000"), QList<int>{0}) << "bit 0 is shown inverted";
    EXPECT_EQ(ticked("00000301"), (QList<int>{8, 9}));
    // '?' has low bits 1111, filling bits 4 to 7 and 12 to 15. The '3' sets bits 16 and 17, yet
    // only 17 is a listed switch, and the zero bit 0 ticks because it is inverted.
    EXPECT_EQ(ticked("0003?0?0"), (QList<int>{0, 4, 5, 6, 7, 12, 13, 14, 15, 17})) << "low four bits of each character";
    EXPECT_EQ(featureSwitches().size(), 15u);
}

TEST_F(Actions, FeatureClicksStoreTheirCommand)
{
    ServerForms forms(s);
    // Before any state reply: the protocol switches only ask for the state.
    EXPECT_EQ(forms.featureClicked(12, true), ServerForms::Click::StateAsked);
    EXPECT_FALSE(s.pending(IntentKind::User));
    EXPECT_TRUE(s.pending(IntentKind::ReadCloud));
    s.clearIntentsForTesting();
    EXPECT_EQ(forms.featureClicked(10, true), ServerForms::Click::Ignored);
    EXPECT_TRUE(s.intents().idle());

    // Once kCloudKnown is set, each click stores a user request with code 0x1C; ticking and
    // unticking the same bit send different arguments.
    s.setStateBitForTesting(req::kCloudKnown);
    struct Case {
        int bit;
        bool ticked;
        QByteArray args;
        QString label;
    };
    const Case cases[] = {
        {10, true, "AA", "Configuração bit 10"},  {10, false, "AB", "Configuração bit 10"},
        {0, true, "CD", "Configuração bit 0"},    {13, true, "A3", "Configuração bit 13"},
        {17, false, "C8", "Configuração bit 17"},
    };
    for (const Case& c : cases) {
        s.clearIntentsForTesting();
        EXPECT_EQ(forms.featureClicked(c.bit, c.ticked), ServerForms::Click::Stored);
        EXPECT_EQ(s.newestIntent().code, 0x1C);
        EXPECT_EQ(s.newestIntent().sentArgs(), c.args) << c.bit;
        EXPECT_EQ(s.newestIntent().label, c.label);
    }
    // A click while another waits queues behind it: neither is overwritten.
    EXPECT_EQ(forms.featureClicked(3, true), ServerForms::Click::Queued);
    ASSERT_EQ(s.intents().waitingCount(), 2u);
    EXPECT_EQ(s.intents().waiting().front().user().sentArgs(), QByteArray("C8"));
    EXPECT_EQ(s.intents().waiting().front().user().label, QStringLiteral("Configuração bit 17"));
    EXPECT_EQ(s.intents().waiting().back().user().label, QStringLiteral("Configuração bit 03"));
}

TEST_F(Actions, ServerAddressesAndPorts)
{
    ServerForms forms(s);
    // The setting the last request of `kind` carries.
    const auto last = [this](IntentKind kind) -> const ServerTarget* {
        const auto& w = s.intents().waiting();
        for (auto it = w.rbegin(); it != w.rend(); ++it)
            if (it->kind == kind)
                return it->get<ServerTarget>();
        return nullptr;
    };
    // An empty return means accepted: the zero-padded octets are stored as bytes 192, 168, 0, 123
    // and the port as 80.
    EXPECT_TRUE(forms.sendTankServer(QStringLiteral("192.168.000.123"), QStringLiteral("0080")).isEmpty());
    ASSERT_TRUE(last(IntentKind::SetTankServer));
    EXPECT_EQ(last(IntentKind::SetTankServer)->address, (std::array<std::uint8_t, 4>{192, 168, 0, 123}));
    EXPECT_EQ(last(IntentKind::SetTankServer)->port, 80);

    struct Case {
        QString address, port, error;
    };
    // Refused: blank octets, a first or last octet of 0 and any octet above 255. A port above
    // 65535 is too large, and one with a non-digit or no characters is invalid. No refused form
    // may queue anything.
    const Case refused[] = {
        {"192.168.0  .   ", "0080", server_text::invalidAddress()},
        {"000.168.000.123", "0080", server_text::invalidAddress()},
        {"192.168.000.000", "0080", server_text::invalidAddress()},
        {"192.168.256.001", "0080", server_text::invalidAddress()},
        {"192.168.000.123", "70000", server_text::portTooLarge()},
        {"192.168.000.123", "80a", server_text::invalidPort()},
        {"192.168.000.123", "", server_text::invalidPort()},
    };
    for (const Case& c : refused) {
        s.clearIntentsForTesting();
        EXPECT_EQ(forms.sendMqttServer(c.address, c.port), c.error)
            << c.address.toStdString() << " " << c.port.toStdString();
        EXPECT_TRUE(s.intents().idle()) << "nothing asked";
    }

    // Vantorell: a dotted address is checked, a name sends the default
    // address as the MQTT server's.
    EXPECT_EQ(forms.sendVantorell(QStringLiteral("192.168.300.001"), QStringLiteral("1883")),
              server_text::invalidAddress());
    EXPECT_FALSE(s.pending(IntentKind::SetVantorell));
    EXPECT_TRUE(forms.sendVantorell(QStringLiteral("broker.example.net"), QStringLiteral("1883")).isEmpty());
    ASSERT_TRUE(last(IntentKind::SetVantorell));
    EXPECT_EQ(last(IntentKind::SetVantorell)->address, (std::array<std::uint8_t, 4>{192, 168, 0, 10}));
    EXPECT_EQ(last(IntentKind::SetVantorell)->text, QStringLiteral("broker.example.net"));
    EXPECT_TRUE(s.pending(IntentKind::ReadVantorell));
    EXPECT_TRUE(forms.sendVantorell(QStringLiteral("010.001.002.003"), QStringLiteral("8883")).isEmpty());
    EXPECT_EQ(last(IntentKind::SetVantorell)->address, (std::array<std::uint8_t, 4>{10, 1, 2, 3}));

    // Clearing the setting stores a SetMqtt request with port 0.
    forms.clearVantorell();
    ASSERT_TRUE(last(IntentKind::SetMqtt));
    EXPECT_EQ(last(IntentKind::SetMqtt)->port, 0);

    // A 255-character URL is refused with nothing queued; an accepted one queues both the set and
    // the read-back.
    EXPECT_EQ(forms.sendDelmaravic(QString(255, QLatin1Char('u'))), server_text::urlTooLong());
    EXPECT_FALSE(s.pending(IntentKind::SetDelmaravic));
    EXPECT_TRUE(forms.sendDelmaravic(QStringLiteral("http://a.b/c")).isEmpty());
    EXPECT_TRUE(s.pending(IntentKind::SetDelmaravic) && s.pending(IntentKind::ReadDelmaravic));
}

TEST(InfoSheets, IdentificationGatesAndShortReplies)
{
    InfoSheet sheet = info::initialSheet(info::deviceGroups());
    EXPECT_EQ(sheet.value("Lbl_Ip").text, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(sheet.value("Lbl_BatteryVolt").text, QStringLiteral("??,?? Vcc"));
    EXPECT_EQ(sheet.value("Lbl_Ports").text, QStringLiteral("00"));

    Identification id;
    id.firmwareText = QStringLiteral("06.02");
    id.firmwareNumber = 602;
    id.firmwareDate = QStringLiteral("01/02/15");
    id.bootVersion = QStringLiteral("1.0"); // cut short
    id.batteryState = '1';
    id.batteryVoltage = QStringLiteral("13,20");
    id.mainsState = '2';
    id.mainsVoltage = QStringLiteral("220");
    id.emulatedProtocolChar = 'P';
    id.certificateValid = false;
    info::applyIdentification(sheet, id, QStringLiteral("QUILLONEX-LOJA"));
    // Fields that are too short leave the label's placeholder in place; the firmware text joins
    // the version and date with two spaces.
    EXPECT_EQ(sheet.value("Lbl_Boot").text, QStringLiteral("??")) << "a short field leaves the label";
    EXPECT_EQ(sheet.value("Lbl_Firmware").text, QStringLiteral("06.02  01/02/15"));
    EXPECT_EQ(sheet.value("Lbl_ProtEmul").text, QStringLiteral("CPI"));
    EXPECT_EQ(sheet.value("Lbl_Battery").text, QStringLiteral("Nível Baixo"));
    EXPECT_EQ(sheet.value("Lbl_BatteryVolt").text, QStringLiteral("13,20 Vcc"));
    EXPECT_EQ(sheet.value("Lbl_MainsVolt").text, QStringLiteral("220 Vca"));
    EXPECT_EQ(sheet.value("Lbl_Supply").text, QStringLiteral("NA"));
    EXPECT_EQ(sheet.value("Lbl_Icom1").text, QStringLiteral("NA"));
    // The station name is cut to seven characters ("QUILLONEX-LOJA" shows as "QUILLON"), and a
    // later identification with an empty name keeps it.
    EXPECT_EQ(sheet.value("Lbl_NetBios").text, QStringLiteral("QUILLON"));
    EXPECT_EQ(sheet.value("Lbl_Locked").text, QStringLiteral("????"));
    EXPECT_EQ(sheet.value("Lbl_Code").text, QStringLiteral("p/ [v6.06 25/09/15]"));
    EXPECT_EQ(sheet.value("Lbl_Validity").text, QStringLiteral("NA"));
    // An invalid certificate shows as not logged, in red 0xFF0000.
    EXPECT_EQ(sheet.value("Lbl_Logged").text, QStringLiteral("Não"));
    EXPECT_EQ(sheet.value("Lbl_Logged").rgb, 0xFF0000u);
    EXPECT_EQ(sheet.value("Lbl_PriceTga").text, QStringLiteral("??")) << "activations from 802";

    id.firmwareText = QStringLiteral("08.08");
    id.firmwareNumber = 808;
    id.firmwareRevision = 'B';
    id.flashMemory = 'S';
    id.powerSupply = 'a';
    id.portTypes = {'9', '5', 'x'};
    id.batteryPresence = 'F';
    id.activationPrice = 'P';
    id.activationMeter = 'N';
    id.availablePorts = QStringLiteral("03");
    id.lockKnown = true;
    id.locked = true;
    id.lockedCode = QStringLiteral("12345678");
    id.certificateValid = true;
    id.certificateDate = QStringLiteral("31/12/30");
    info::applyIdentification(sheet, id, {});
    // A revision character is appended after the date.
    EXPECT_EQ(sheet.value("Lbl_Firmware").text, QStringLiteral("08.08  01/02/15 B"));
    EXPECT_EQ(sheet.value("Lbl_Flash").text, QStringLiteral("S"));
    EXPECT_EQ(sheet.value("Lbl_Supply").text, QStringLiteral("Tipo A"));
    EXPECT_EQ(sheet.value("Lbl_Icom2").text, QStringLiteral("ISO 24"));
    EXPECT_EQ(sheet.value("Lbl_Icom3").text, QStringLiteral("NA"));
    EXPECT_EQ(sheet.value("Lbl_Battery").text, QStringLiteral("NA"));
    // Battery presence 'F' hides the voltage label and reports the battery as absent instead of
    // giving its level.
    EXPECT_FALSE(sheet.value("Lbl_BatteryVolt").visible);
    EXPECT_EQ(sheet.value("Lbl_PowerStatus").text, QStringLiteral("Bateria ausente"));
    EXPECT_EQ(sheet.value("Lbl_Locked").text, QStringLiteral("Sim"));
    EXPECT_EQ(sheet.value("Lbl_Code").text, QStringLiteral("12345678"));
    EXPECT_EQ(sheet.value("Lbl_Logged").text, QStringLiteral("Sim"));
    EXPECT_EQ(sheet.value("Lbl_Validity").text, QStringLiteral("31/12/30"));
    EXPECT_EQ(sheet.value("Lbl_PriceTga").text, QStringLiteral("Ativado"));
    EXPECT_EQ(sheet.value("Lbl_Meter").text, QStringLiteral("Desativado"));
    EXPECT_EQ(sheet.value("Lbl_Ports").text, QStringLiteral("03"));
    EXPECT_EQ(sheet.value("Lbl_NetBios").text, QStringLiteral("QUILLON")) << "kept";
}

TEST(InfoSheets, ControllerRecordShiftsAndLogin)
{
    InfoSheet sheet = info::initialSheet(info::orvanelGroups());
    const OrvanelInfo shifted =
        DeviceInfo::parseOrvanel(ReplyView(frame("36;vi;;v;d;lead;li;ca;pN;sd;cnpj;mac;ip;IP;t;s;i3;h;f;n;end;P;N")));
    info::applyOrvanel(sheet, shifted);
    EXPECT_EQ(sheet.value("Lbl_OVersion").text, QStringLiteral("v"));
    EXPECT_EQ(sheet.value("Lbl_OVersionDate").text, QStringLiteral("d"));
    EXPECT_EQ(sheet.value("Lbl_OPolarity").text, QStringLiteral("Normal"));
    EXPECT_EQ(sheet.value("Lbl_OIcom3Fw").text, QStringLiteral("f"));
    EXPECT_EQ(sheet.value("Lbl_OIcom1Fw").text, QStringLiteral("??"));
    EXPECT_EQ(sheet.value("Lbl_OPartner").text, QStringLiteral("P"));
    EXPECT_EQ(sheet.value("Lbl_OLogged").text, QStringLiteral("Não"));
    info::clearOrvanelIcoms(sheet);
    EXPECT_EQ(sheet.value("Lbl_OIcom3Fw").text, QStringLiteral("??"));
}

TEST(ServerTexts, LongUrlIsKeptInPartAndSaysSo)
{
    bool cut = true;
    // The URL follows "331" in quotes; a short one comes back whole with cut reset to false.
    EXPECT_EQ(DeviceInfo::parseDelmaravicUrl(ReplyView(frame("331\"http://a.b/c\"")), &cut),
              QStringLiteral("http://a.b/c"));
    EXPECT_FALSE(cut);
    // 7 + 293 = 300 characters: only the first 254 are kept and cut is set, and the DeviceInfo
    // stores that flag together with the URL.
    const QByteArray url = "http://" + QByteArray(293, 'u');
    const QString kept = DeviceInfo::parseDelmaravicUrl(ReplyView(frame("331\"" + url + '"')), &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(kept, QString::fromLatin1(url.left(254)));
    DeviceInfo device;
    device.setDelmaravicUrl(kept, cut);
    EXPECT_TRUE(device.delmaravicUrlCut());
}
