/*
 * Checks the discovery datagrams byte for byte. It covers the settings and restore commands built
 * for a MAC, the sorting of incoming datagrams by their first bytes, the splitting of description
 * text into lines, the parsing of command results and the filling of a device record from
 * description lines. Well-formed results come from the simulated responder's resultDatagram, so
 * the parser is checked against the same bytes the simulated devices send in the tracker tests.
 * Each table case streams its input into the failure message.
 */
#include "network/net_datagrams.h"
#include "sim/discovery/discovery_responder.h"

#include <gtest/gtest.h>

using namespace qln;
using namespace qln::discovery;

namespace {

// Builds bytes from ints so zero bytes can sit anywhere, where a string literal would end. The
// value 192 is stored as the byte 0xC0.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out += static_cast<char>(b);
    return out;
}

// The lowest byte is the first octet, so commands end with the bytes 00 11 22 33 44 55 in text
// order.
const std::uint64_t kMac = 0x554433221100ull; // 00:11:22:33:44:55

TEST(NetDatagrams, SetNetworkConfigBytes)
{
    NetworkSettings s;
    s.dhcp = false;
    s.hostLetter = 'C';
    s.ip = {192, 168, 0, 10};
    s.mask = {255, 255, 255, 0};
    s.gateway = {192, 168, 0, 1};
    // The layout, traced from this value, is: "DIGI", the bytes 00 03, the DHCP character at index
    // 6, the host letter, four bytes each of IP, mask and gateway, a zero byte, then the six MAC
    // octets. That makes 27 bytes in all.
    const QByteArray want = QByteArray("DIGI") + bytes({0x00, 0x03, '0', 'C', 192, 168,  0,    10,   255,  255,  255,
                                                        0,    192,  168, 0,   1,   0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    EXPECT_EQ(buildSetNetworkConfig(s, kMac), want);
    EXPECT_EQ(want.size(), kSetNetworkSize);
    s.dhcp = true;
    // Turning DHCP on makes the character at index 6 '1' instead of '0'.
    EXPECT_EQ(buildSetNetworkConfig(s, kMac)[6], '1');
}

TEST(NetDatagrams, RestoreConfigBytes)
{
    // The layout is "DIGI", the bytes 00 07, two zero bytes and the six MAC octets, 14 bytes in
    // all.
    const QByteArray want = QByteArray("DIGI") + bytes({0x00, 0x07, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    EXPECT_EQ(buildRestoreConfig(kMac), want);
    EXPECT_EQ(want.size(), kRestoreSize);
}

TEST(NetDatagrams, ClassifyByFirstBytes)
{
    // Matching uses a case-sensitive start that must be present in full: QUILLO, DIG and a
    // lower-case quillon are all ignored.
    const std::pair<QByteArray, DatagramKind> cases[] = {
        {"DIGI", DatagramKind::CommandResult},    {"QUILLON:A\r\n", DatagramKind::Description},
        {"Orvanel", DatagramKind::Description},   {"QUILLO", DatagramKind::Ignored},
        {"quillon:A\r\n", DatagramKind::Ignored}, {"DIG", DatagramKind::Ignored},
        {"Tracker", DatagramKind::Ignored},       {"", DatagramKind::Ignored},
    };
    for (const auto& [data, want] : cases)
        EXPECT_EQ(classify(data), want) << data.toStdString();
}

TEST(NetDatagrams, DescriptionLines)
{
    // Lines break at CR LF or at a bare LF, and an empty line inside the text is kept as an empty
    // string. The case with an explicit length of 9 keeps the zero byte and what follows it in the
    // array, where a bare literal would have stopped at the zero.
    const std::pair<QByteArray, QStringList> cases[] = {
        {"a\r\nb\r\nc", {"a", "b", "c"}},
        {"a\nb\r\nc\r\n", {"a", "b", "c"}}, // the final break starts no line
        {"a\r\n\r\nc\n", {"a", "", "c"}},
        {QByteArray("a\r\nb\0c\r\nd", 9), {"a", "b"}}, // the text ends at a zero byte
        {"M\xe1quina", {QStringLiteral("Máquina")}},   // Windows-1252
        {"", {}},
    };
    for (const auto& [data, want] : cases)
        EXPECT_EQ(descriptionLines(data), want) << data.toStdString();
}

TEST(NetDatagrams, CommandResults)
{
    using R = sim::DiscoveryResponder;
    // Rows with reported set to false leave text and colour unchecked, because no result comes
    // back.
    struct Case {
        QByteArray data;
        bool reported;
        QString text;
        std::uint32_t rgb;
    };
    const QString mac = QStringLiteral("00:11:22:33:44:55");
    // Kinds 4, 6 and 8 give texts with colour 0x0000FF, and kind 255 gives the refusal text with
    // 0xFF0000. The texts keep their CR LF breaks.
    const Case cases[] = {
        {R::resultDatagram(4, kMac), true,
         QStringLiteral("    O dispositivo com o MAC ") + mac
             + QStringLiteral(" confirmou que as \r\nnovas configurações foram enviadas com êxito!!!"),
         0x0000FF},
        {R::resultDatagram(6, kMac), true,
         QStringLiteral("Dispositivo ") + mac + QStringLiteral(" reiniciado com êxito!!!"), 0x0000FF},
        {R::resultDatagram(8, kMac), true,
         QStringLiteral("    Dispositivo ") + mac
             + QStringLiteral(" informou que as configurações \r\npadrão foram restauradas!"),
         0x0000FF},
        {R::resultDatagram(255, kMac), true,
         QStringLiteral("    Erro: O dispositivo MAC ") + mac
             + QStringLiteral(
                 " rejeitou suas configurações...\r\nVerifique se o certificado digital está presente ou se este não expirou."),
         0xFF0000},
        {R::resultDatagram(5, kMac), false, {}, 0},                           // unknown kind
        {R::resultDatagram(255, kMac, "Operation Failed    "), false, {}, 0}, // only success texts count
        {R::resultDatagram(4, kMac).left(43), false, {}, 0},                  // MAC cut short
        {R::resultDatagram(4, kMac).left(20), false, {}, 0},                  // text cut short
        {QByteArray("DIGI") + bytes({0, 4}), false, {}, 0},
        {R::resultDatagram(4, kMac).replace(0, 4, "DIGX"), false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto r = parseCommandResult(c.data);
        // The ASSERT stops at the first case that is reported wrongly, and the hex dump identifies
        // it.
        ASSERT_EQ(r.has_value(), c.reported) << c.data.toHex().toStdString();
        if (!r)
            continue;
        // Every reported result carries the datagram's MAC back out.
        EXPECT_EQ(r->mac, kMac);
        EXPECT_EQ(commandResultText(*r), c.text);
        EXPECT_EQ(commandResultColour(*r), c.rgb);
    }
    // Bytes after the fields do no harm.
    EXPECT_TRUE(parseCommandResult(R::resultDatagram(4, kMac) + "tail"));
}

TEST(NetDatagrams, DeviceFromDescription)
{
    // The lines are in the order fillDevice reads them: host name, MAC, an unchecked text, serial,
    // version, date, mask, gateway, DHCP flag and two addresses.
    const QStringList lines{
        QStringLiteral("QUILLON:B"),     QStringLiteral("00:11:22:33:44:55"), QStringLiteral("Concentrador"),
        QStringLiteral("Q12345678"),     QStringLiteral("1.8.00a"),           QStringLiteral("01/02/2024"),
        QStringLiteral("255.255.255.0"), QStringLiteral("192.168.0.1"),       QStringLiteral("1"),
        QStringLiteral("192.168.0.20"),  QStringLiteral("192.168.0.21")};
    NetTrackerDevice d;
    // The IP comes from the sender address passed in, not from the lines: the lines hold
    // 192.168.0.x texts only as gateway and the two extra addresses.
    fillDevice(d, lines, {127, 0, 0, 5}, kMac);
    EXPECT_EQ(d.ipText, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(d.ip, (Ipv4Octets{127, 0, 0, 5}));
    EXPECT_EQ(d.macText, QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(d.hostName, QStringLiteral("QUILLON:B"));
    EXPECT_EQ(d.hostKey, 'B');
    EXPECT_EQ(d.serialNumber, 12345678u);
    // The version text 1.8.00a becomes 108000000, the same number versionToNumber gives for it.
    EXPECT_EQ(d.versionNumber, 108000000u);
    EXPECT_EQ(d.mask, (Ipv4Octets{255, 255, 255, 0}));
    EXPECT_EQ(d.gateway, (Ipv4Octets{192, 168, 0, 1}));
    EXPECT_TRUE(d.dhcp);
    EXPECT_EQ(d.address1Text, QStringLiteral("192.168.0.20"));
    EXPECT_EQ(d.address2Text, QStringLiteral("192.168.0.21"));
    // The date text in the lines leaves the date field at 0.
    EXPECT_EQ(d.date, 0.0);

    QStringList odd = lines;
    odd[6] = QStringLiteral("255.255.255");
    odd[8] = QStringLiteral("sim");
    fillDevice(d, odd, {127, 0, 0, 5}, kMac);
    EXPECT_EQ(d.mask, (Ipv4Octets{0, 0, 0, 0}));
    EXPECT_FALSE(d.dhcp);
}

TEST(NetDatagrams, SortKeysOfNameAndSerial)
{
    EXPECT_EQ(hostKeyOf(QStringLiteral("QUILLON:B")), 'B');
    // QUILLON with no letter gives 0, and so does Orvanel:C, whose name is not QUILLON.
    EXPECT_EQ(hostKeyOf(QStringLiteral("QUILLON")), 0);
    EXPECT_EQ(hostKeyOf(QStringLiteral("Zeta")), 5);
    EXPECT_EQ(hostKeyOf(QStringLiteral("Orvanel:C")), 0);
    // € is not Latin-1, yet it still yields one byte, 0x80 (its Windows-1252 code), kept as a
    // signed value.
    EXPECT_EQ(hostKeyOf(QStringLiteral("QUILLON:€")), static_cast<std::int8_t>(0x80));

    EXPECT_EQ(serialNumberOf(QStringLiteral("Q12345678")), 12345678u);
    // At most eight digits after the leading character are read. Fewer are fine, and any non-digit
    // among them gives 0.
    EXPECT_EQ(serialNumberOf(QStringLiteral("Q123456789")), 12345678u);
    EXPECT_EQ(serialNumberOf(QStringLiteral("Q1234")), 1234u);
    EXPECT_EQ(serialNumberOf(QStringLiteral("Q12AB5678")), 0u);
    EXPECT_EQ(serialNumberOf(QStringLiteral("Q")), 0u);
}

} // namespace
