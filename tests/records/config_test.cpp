// The configuration file reader and the editor's form logic.

#include "records/config/config_file.h"
#include "records/config/config_form.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

using config::ConfigForm;
using config::Mode;

TEST(ConfigFile, SavedGridLineFillsItsPosition)
{
    // Fields after the empty stamp: nozzle, protocol, ICom, connector with address, slot, mode,
    // hardware, tank, fuel, price, three decimals, sensor type, mode and time.
    const ConfigFile f = parseConfigFile(";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n");
    ASSERT_TRUE(f.ok()) << f.errorText.toStdString();
    EXPECT_EQ(f.used, 1);
    const ImportPosition& e = f.positions[0];
    EXPECT_TRUE(e.used);
    EXPECT_EQ(e.nozzle[0], "005");
    EXPECT_EQ(e.protocol, "01");
    EXPECT_EQ(e.tank[0], "01");
    EXPECT_EQ(e.fuel[0], "02");
    // "4,999" loses its comma and is padded to six digits; its three decimals set decimalsPrice.
    EXPECT_EQ(e.price[0], "004999");
    EXPECT_EQ(e.decimalsPrice, 3);
    EXPECT_EQ(e.decimalsTotal, 2);
    EXPECT_EQ(e.decimalsVolume, 3);
    EXPECT_EQ(e.icomText, "01");
    EXPECT_EQ(e.connectorText, "A");
    EXPECT_EQ(e.addressText, "1");
    EXPECT_EQ(e.hardwareText, "01");
    EXPECT_FALSE(e.sensorEnabled);
    EXPECT_FALSE(e.wireless);
    // Slot 1 fills index 0; the other slots keep their defaults.
    EXPECT_EQ(e.nozzle[1], "000") << "the other slots keep their defaults";
}

TEST(ConfigFile, DeviceDumpWithHeadingStampsAndTwoSlotsOfOneAddress)
{
    const QByteArray dump = "\xEF\xBB\xBF" // saved again by a spreadsheet
                            "DD/MM/AA HH:MM;Nozzle;Protocol;ICom;Position;Slot;Mode;Hardware;Tank;Fuel;Price;DecTotal;"
                            "DecVolume;TgaType;TgaMode;TgaTime;\r\n"
                            "12/12/26 10:00;07;1A;3;D4;1;40;04;02;03;12,34;2;2;2B;03;30;\r\n"
                            "12/12/26 10:00;08;1A;3;D4;3;40;04;05;06;9,99;2;2;2B;03;30;\r\n"
                            "#;End;Of;File;;;;\r\n"
                            "garbage after the end\r\n";
    // A price without the decimals of its position that no spreadsheet
    // wrote (a leading zero) cannot be read either way: refused.
    QByteArray mixed = dump;
    mixed.replace(";9,99;", ";0999;");
    const ConfigFile refused = parseConfigFile(mixed);
    EXPECT_EQ(refused.errorLine, 3) << refused.errorText.toStdString();
    // The BOM, the heading and the date and time column are skipped, and the "#;End;Of;File" line
    // ends reading, so the text after it is ignored and two lines are counted.
    const ConfigFile f = parseConfigFile(dump);
    ASSERT_TRUE(f.ok()) << f.errorText.toStdString();
    EXPECT_EQ(f.used, 1);
    EXPECT_EQ(f.lines, 2);
    // ICom 3, connector D, address 4 gives index (2*4 + 3)*4 + 3 = 47.
    const ImportPosition& e = f.positions[47];
    ASSERT_TRUE(e.used);
    // Mode 40 marks it wireless; ICom 3 with connector D is channel 12.
    EXPECT_EQ(e.channel, 12);
    EXPECT_TRUE(e.wireless);
    EXPECT_EQ(e.hardwareText, "04");
    EXPECT_EQ(e.nozzle[0], "007");
    // Slots 1 and 3 of the same address fill indices 0 and 2 of one position.
    EXPECT_EQ(e.nozzle[2], "008");
    EXPECT_EQ(e.tank[2], "05");
    EXPECT_EQ(e.price[0], "001234");
    EXPECT_EQ(e.price[2], "000999");
    EXPECT_EQ(e.decimalsPrice, 2);
    EXPECT_TRUE(e.sensorEnabled);
    EXPECT_EQ(e.sensorType, "2B");
    EXPECT_EQ(e.sensorMode, "03");
    EXPECT_EQ(e.sensorTime, "30");
}

TEST(ConfigFile, AnyFaultRefusesTheWholeFileWithItsLine)
{
    const QByteArray good = ";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;\r\n";
    const struct {
        QByteArray line;
        const char* reason;
    } cases[] = {
        {";05;01;4;A1;1;00;01;1;2;4,999;2;3;00;01;20;", "ICOM"},
        {";05;01;1;E1;1;00;01;1;2;4,999;2;3;00;01;20;", "conector"},
        {";05;01;1;A5;1;00;01;1;2;4,999;2;3;00;01;20;", "conector"},
        {";05;01;1;A1;5;00;01;1;2;4,999;2;3;00;01;20;", "posição"},
        {";100;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;", "bico"},
        {";05;ZZ;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;", "protocolo"},
        {";05;01;1;A1;1;00;01;1;2;4,9,99;2;3;00;01;20;", "preço"},
        {";05;01;1;A1;1;00;01;1;2;1234567;2;3;00;01;20;", "preço"},
        {";05;01;1;A1;1;00;01;1;2;4,999;x;3;00;01;20;", "decimais"},
        {";05;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;", "campos"},
        {";06;01;1;A1;1;00;01;1;2;4,999;2;3;00;01;20;", "duas vezes"},
        {";05;01;1;A2;1;00;01;1;2;4,999;2;3;00;01;20;", "já aparece na linha 1"},
    };
    for (const auto& c : cases) {
        const ConfigFile f = parseConfigFile(good + "\r\n" + c.line + "\r\n" + good);
        EXPECT_FALSE(f.ok()) << c.line.constData();
        EXPECT_EQ(f.errorLine, 3) << c.line.constData();
        EXPECT_TRUE(f.errorText.contains(QString::fromUtf8(c.reason))) << f.errorText.toStdString();
        EXPECT_TRUE(configFileErrorText(f).startsWith(
            QStringLiteral("Importação de Arquivo, erro na formatação do arquivo.\nLinha 3: ")));
    }
    // A file with only a heading and a blank line is refused.
    const ConfigFile empty = parseConfigFile("Data/Hora;Bico;\r\n\r\n");
    EXPECT_FALSE(empty.ok()) << "a file without positions would only clear the device";
}

TEST(ConfigForm, AddressingAndProposals)
{
    // Channel = (ICom - 1)*4 + connector index + 1: ICom 2 with C (index 2) gives 4 + 2 + 1 = 7.
    EXPECT_EQ(config::icomOfChannel(7), 2);
    EXPECT_EQ(config::connectorOfChannel(7), 'C');
    EXPECT_EQ(config::channelOf(2, 'C'), 7);
    EXPECT_EQ(positionIndexOf(3, 'D', 4), 47);
    EXPECT_EQ(positionIndexOf(1, 'A', 1), 0);
    // ICom 4 is out of range, so there is no index.
    EXPECT_EQ(positionIndexOf(4, 'A', 1), -1);

    const struct {
        int protocol, hardware;
        std::array<int, 3> decimals;
    } cases[] = {
        {0, 0, {-1, -1, -1}}, {1, 1, {2, 3, 3}},  {2, 2, {2, 2, 3}},  {3, 4, {2, 2, 3}},
        {12, 1, {3, 3, 3}},   {21, 2, {2, 2, 3}}, {42, 4, {2, 2, 3}}, {63, 2, {2, 2, 3}},
        {64, 1, {2, 3, 3}},   {72, 1, {2, 3, 3}}, {36, 1, {2, 3, 3}}, {50, 1, {2, 2, 3}},
    };
    // Protocol 0 gives -1 for all three decimals.
    for (const auto& c : cases) {
        EXPECT_EQ(config::proposedHardware(c.protocol), c.hardware) << c.protocol;
        EXPECT_EQ(config::proposedDecimals(c.protocol), c.decimals) << c.protocol;
    }
}

// A form that passes validate with server version 0, as the first case of the next test shows.
ConfigForm cableForm()
{
    ConfigForm f;
    f.mode = Mode::Cable;
    f.icom = 1;
    f.connector = 'A';
    f.protocolText = QStringLiteral("01");
    f.addresses[1].enabled = true;
    f.addresses[1].nozzle = {5, 0, 0, 0};
    return f;
}

// Each case makes one change to the valid cable form; the text expected is that of the first check
// the change trips, which fixes the order of the checks.
TEST(ConfigForm, SendChecksInOrder)
{
    const struct {
        std::function<void(ConfigForm&)> change;
        int serverVersion;
        const char* text;
    } cases[] = {
        {[](ConfigForm&) {}, 0, ""},
        {[](ConfigForm& f) { f.icom = 0; }, 0, "Erro, escolha escolha uma iCOM válida!"},
        {[](ConfigForm& f) { f.connector = 0; }, 0, "Erro, escolha um conector válido..."},
        {[](ConfigForm& f) { f.addresses[1].enabled = false; }, 0, "Erro, escolha os 'Endereços Lógicos'"},
        {[](ConfigForm& f) { f.protocolText = QStringLiteral("G1"); }, 0, "Erro, o tipo de bomba é inválido..."},
        {[](ConfigForm& f) { f.mode = Mode::None; }, 0, "Erro, um modo de configuração válido: Wireless ou Cabo."},
        {[](ConfigForm& f) { f.addresses[1].nozzle = {}; }, 0, "Erro no 'End.Lógico 2': Nenhum bico foi setado..."},
        {[](ConfigForm& f) {
             f.addresses[1].nozzle = {};
             f.protocolText = QStringLiteral("15");
         },
         0, ""},
        {[](ConfigForm& f) { f.addresses[1].nozzle[2] = 100; }, 0, "Número de bico inválido!"},
        {[](ConfigForm& f) { f.icom = 3; }, 0x14, ""}, // a cable channel needs no wireless server
        {[](ConfigForm& f) { f.mode = Mode::Wireless; }, 0,
         "Erro, escolha um dispositivo dando um duplo-clique \nna tabela 'Lista de dispositivos Wireless' logo acima."},
        {[](ConfigForm& f) {
             f.mode = Mode::Wireless;
             f.mac = QStringLiteral("00:11:22:33:44:55:00:00");
             f.unconfigure = false;
         },
         0, "Erro, escolha um canal válido ou marque 'Desconfigurar Canal' no campo 'Canal Virtual'"},
        {[](ConfigForm& f) {
             f.mode = Mode::Wireless;
             f.mac = QStringLiteral("00:11:22:33:44:55:00:00");
             f.unconfigure = false;
             f.channel = 9;
         },
         0x14, "Erro, esta versão do MXR SRV suporta apenas do canal 01 até canal 08."},
        {[](ConfigForm& f) {
             f.mode = Mode::Wireless;
             f.mac = QStringLiteral("00:11:22:33:44:55:00:00");
             f.unconfigure = false;
             f.channel = 9;
         },
         0x15, ""},
        {[](ConfigForm& f) {
             f.mode = Mode::Wireless;
             f.mac = QStringLiteral("00:11:22:33:44:55:00:00");
             f.unconfigure = false;
             f.channel = 2;
             f.addresses[1].enabled = false;
         },
         0, "Erro, escolha os 'Endereços Lógicos'"},
    };
    // row numbers each case in the failure message.
    int row = 0;
    for (const auto& c : cases) {
        ConfigForm f = cableForm();
        c.change(f);
        EXPECT_EQ(config::validate(f, c.serverVersion), QString::fromUtf8(c.text)) << "case " << row;
        ++row;
    }
}

TEST(ConfigForm, PumpSetupFromTheForm)
{
    ConfigForm f;
    f.mode = Mode::Wireless;
    f.mac = QStringLiteral("00:11:22:33:44:55:00:00");
    f.channel = 7;
    f.unconfigure = false;
    f.protocolText = QStringLiteral("0a");
    // Hardware 3 is written as 1.
    f.hardware = 3; // no such interface: sent as 1
    f.decimalsTotal = 2;
    f.decimalsVolume = 3;
    f.decimalsPrice = 3;
    f.addresses[0] = {true, true, 1, 5, 2, {5, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}; // MSlave, mode item 5
    f.addresses[1] = {true, true, 0, 5, 1, {6, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}; // standard, mode item 5
    const PumpSetup ps = config::toPumpSetup(f);
    EXPECT_FALSE(ps.cable);
    EXPECT_EQ(ps.channel, 7);
    // Channel 7 becomes ICom 2 and connector C, as channelOf computes.
    EXPECT_EQ(ps.icom, 2);
    EXPECT_EQ(ps.connector, 'C');
    // "0a" is read as hexadecimal.
    EXPECT_EQ(ps.protocol, 0x0A);
    EXPECT_EQ(ps.hardware, 1);
    EXPECT_EQ(ps.decimalsTotal, '2');
    EXPECT_EQ(ps.addresses[0].sensorType, 0x2B);
    // The address with sensor type item 1 is written as 0x2B with mode 1, whatever mode item is
    // chosen.
    EXPECT_EQ(ps.addresses[0].sensorMode, 1) << "Tagvera MSlave is written with mode 1 whatever is shown";
    EXPECT_EQ(ps.addresses[0].sensorTime, "40");
    EXPECT_EQ(ps.addresses[1].sensorType, 0x15);
    // Mode item 5 is written as mode 6; time item 1 gives "30" and item 2 gives "40".
    EXPECT_EQ(ps.addresses[1].sensorMode, 6);
    EXPECT_EQ(ps.addresses[1].sensorTime, "30");

    f.unconfigure = true;
    f.addresses[1].enabled = false;
    ASSERT_TRUE(config::wantsRemoval(f));
    EXPECT_EQ(config::validate(f, 0), QString());
    const PumpSetup rm = config::toRemoval(f);
    // The remove flags follow the enabled addresses; the MAC is carried over.
    EXPECT_TRUE(rm.addresses[0].remove);
    EXPECT_FALSE(rm.addresses[1].remove);
    EXPECT_EQ(rm.mac, f.mac);
    f.channel = 0;
    EXPECT_FALSE(config::toRemoval(f).addresses[0].remove) << "no channel names no position to remove";
}

TEST(ConfigForm, LoadsAConnectorFromTheReadBackConfiguration)
{
    PositionTable positions;
    // ICom 2, connector C, address 3 is on channel 7 and fills addresses[2] of the form.
    PositionConfig& c = positions.config(positionIndexOf(2, 'C', 3));
    c.configured = true;
    c.protocol = 0x2A;
    c.hardware = 2;
    c.decimalsTotal = 2;
    c.decimalsVolume = 3;
    c.decimalsPrice = 1;
    c.nozzle = {11, 12, 0, 0};
    c.tank = {1, 2, 0, 0};
    c.fuel = {3, 4, 0, 0};
    c.sensorPresent = true;
    c.sensorType = QStringLiteral("3E");
    c.sensorMode = 4;
    c.sensorTime = 40;

    ConfigForm f;
    f.addresses[0].enabled = true; // left over from another connector
    ASSERT_TRUE(config::loadChannel(f, positions, 7));
    // Loading a channel resets the addresses left from the previous one.
    EXPECT_FALSE(f.addresses[0].enabled);
    EXPECT_EQ(f.protocolText, QStringLiteral("2A"));
    EXPECT_EQ(f.hardware, 2);
    EXPECT_EQ(f.decimalsPrice, 1);
    const config::AddressForm& a = f.addresses[2];
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.nozzle[1], 12);
    EXPECT_EQ(a.fuel[0], 3);
    EXPECT_TRUE(a.sensorEnabled);
    // Type "3E" becomes item 5; mode 4 becomes item 3 (item = mode - 1) and time 40 becomes item
    // 2.
    EXPECT_EQ(a.sensorTypeItem, 5);
    EXPECT_EQ(a.sensorModeItem, 3);
    EXPECT_EQ(a.sensorTimeItem, 2);
    // Nothing is configured on channel 8, so loading it fails.
    EXPECT_FALSE(config::loadChannel(f, positions, 8));
}

} // namespace
} // namespace qln
