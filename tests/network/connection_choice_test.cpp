// The Ethernet page's decisions without a window: the address checks, the
// settings a device may be sent, and what "Conectar" connects to after any
// sequence of choosing and typing.
#include "network/connection_choice.h"

#include "link/colours.h"

#include <gtest/gtest.h>

#include <QHostAddress>

#include <vector>

using namespace qln;
using Result = ConnectionChoice::AddressCheck::Result;
using Field = ConnectionChoice::SettingsCheck::Field;

namespace {

// Status shown when an address may be connected to.
const QString kOk = QStringLiteral("\tTudo OK!!! Clique no botão 'Conectar'");
// Status for text that is not an acceptable address.
const QString kBad = QStringLiteral("Erro. Endereço do dispositivo é inválido...");

// One address check: listed picks checkListed over checkTyped, loopbackOnly installs a host
// filter, and an empty local means the lookup found no address.
struct AddressCase {
    const char* name;
    const char* text;
    bool listed; // a listed device's address, else the address field
    bool loopbackOnly;
    const char* local; // this computer's address
    Result result;
    QString status;
    std::uint32_t colour;
};

// An IPv4 address is compared with the local address: the same range is blue, another is an orange
// warning naming both. Invalid text is refused before the filter or the local lookup is used. A
// typed IPv6 address is accepted even with no local address, but a listed one is invalid.
// connectable() must equal result >= SameNetwork, so the enum order matters.
TEST(ConnectionChoice, AddressChecks)
{
    const AddressCase cases[] = {
        {"same network", "192.168.0.9", false, false, "192.168.0.1", Result::SameNetwork, kOk, rgb::kBlue},
        {"other network", "192.168.1.9", false, false, "192.168.0.1", Result::OtherNetwork,
         QStringLiteral(
             "AVISO: O seu computador e o disposito target estão em uma faixa IP diferente... Recomanda-se que "
             "você modifique o IP do seu \r\nPC (através das configurações de rede) ou altere o IP do "
             "equipamento (campo configurações ao lado)\r\n\t\tSeu PC: 192.168.0.1     Equipamento: 192.168.1.9"),
         rgb::kOrange},
        {"out of range", "192.168.0.256", false, false, "192.168.0.1", Result::Invalid, kBad, rgb::kRed},
        {"last number empty", "192.168.0.", false, false, "192.168.0.1", Result::Invalid, kBad, rgb::kRed},
        {"two dots", "192.168.1", false, false, "192.168.0.1", Result::Invalid, kBad, rgb::kRed},
        {"empty", "", false, false, "192.168.0.1", Result::Invalid, kBad, rgb::kRed},
        {"host name", "concentrador", false, false, "192.168.0.1", Result::Invalid, kBad, rgb::kRed},
        {"ipv6", "fe80::1", false, false, "", Result::Accepted, kOk, rgb::kBlue},
        {"colon but no address", "abc:def", false, false, "192.168.0.1", Result::Invalid, kBad, rgb::kRed},
        {"local address unknown", "192.168.0.9", false, false, "", Result::NoLocalAddress,
         QStringLiteral("Erro. Não foi possível capturar o IP Local deste computador..."), rgb::kRed},
        {"loopback only: elsewhere", "10.0.0.1", false, true, "127.0.0.1", Result::NotAllowed,
         QStringLiteral("Erro. Neste modo o console conecta apenas a este computador (endereços 127.x.x.x)..."),
         rgb::kRed},
        {"loopback only: ipv6 loopback", "::1", false, true, "127.0.0.1", Result::Accepted, kOk, rgb::kBlue},
        {"loopback only: bad text", "10.0.0.", false, true, "127.0.0.1", Result::Invalid, kBad, rgb::kRed},
        {"listed: same network", "127.0.0.2", true, true, "127.0.0.1", Result::SameNetwork, kOk, rgb::kBlue},
        {"listed: ipv6 is not listed", "::1", true, false, "127.0.0.1", Result::Invalid, kBad, rgb::kRed},
        {"listed: elsewhere", "10.0.0.1", true, true, "127.0.0.1", Result::NotAllowed,
         QStringLiteral("Erro. Neste modo o console conecta apenas a este computador (endereços 127.x.x.x)..."),
         rgb::kRed},
        {"listed: local address unknown", "10.0.0.1", true, false, "", Result::NoLocalAddress,
         QStringLiteral("Erro. Não foi possível capturar o IP Local deste computador..."), rgb::kRed},
    };
    for (const AddressCase& c : cases) {
        // A new choice for each case, so no lookup or filter is left over from the one before.
        ConnectionChoice choice;
        const QString local = QString::fromLatin1(c.local);
        // The lambda keeps its own copy of local and ignores its argument, so the lookup answers
        // the same whatever it is asked.
        choice.setLocalAddressLookup([local](const QString&) { return local; });
        if (c.loopbackOnly)
            choice.setHostFilter([](const QString& host) { return QHostAddress(host).isLoopback(); });
        const QString text = QString::fromLatin1(c.text);
        const auto check = c.listed ? choice.checkListed(text) : choice.checkTyped(text);
        EXPECT_EQ(check.result, c.result) << c.name;
        EXPECT_EQ(check.status, c.status) << c.name;
        EXPECT_EQ(check.colour, c.colour) << c.name;
        EXPECT_EQ(check.connectable(), c.result >= Result::SameNetwork) << c.name;
    }
}

// One checkSettings case: which fields pass, the first field refused, and its message.
struct SettingsCase {
    const char* ip;
    const char* mask;
    const char* gateway;
    bool ipOk, maskOk, gatewayOk;
    Field failed;
    QString error;
};

// Fields are checked in the order IP, mask, gateway, and only the first refusal is reported. An IP
// whose first or last number is 0 is refused, and the gateway must be in the IP's range. Settings
// are produced only when nothing failed.
TEST(ConnectionChoice, SettingsChecks)
{
    const QString badIp = QStringLiteral("Endereço IP inválido...");
    const SettingsCase cases[] = {
        {"192.168.0.10", "255.255.255.0", "192.168.0.1", true, true, true, Field::None, {}},
        {"0.0.0.2", "255.0.0.0", "127.0.0.1", false, true, false, Field::Ip, badIp},           // first octet 0
        {"192.168.0.0", "255.255.255.0", "192.168.0.1", false, true, false, Field::Ip, badIp}, // last octet 0
        {"192.168.0", "255.255", "192.168.0.1", false, false, false, Field::Ip, badIp},        // the first refusal wins
        {"192.168.0.10", "255.255.255", "192.168.0.1", true, false, true, Field::Mask,
         QStringLiteral("Sub-Máscara inválida...")},
        {"192.168.0.10", "255.255.255.0", "192.168.0.", true, true, false, Field::Gateway,
         QStringLiteral("Gateway inválido...")},
        {"192.168.0.10", "255.255.255.0", "192.168.0.0", true, true, false, Field::Gateway,
         QStringLiteral("Gateway inválido...")},
        {"192.168.0.10", "255.255.255.0", "192.168.1.1", true, true, false, Field::Gateway,
         QStringLiteral("Erro... Endereço IP e Gateway devem estar na mesma faixa...")},
    };
    for (const SettingsCase& c : cases) {
        const auto check = ConnectionChoice::checkSettings(QString::fromLatin1(c.ip), QString::fromLatin1(c.mask),
                                                           QString::fromLatin1(c.gateway), false, 2);
        EXPECT_EQ(check.ipOk, c.ipOk) << c.ip;
        EXPECT_EQ(check.maskOk, c.maskOk) << c.mask;
        EXPECT_EQ(check.gatewayOk, c.gatewayOk) << c.gateway;
        EXPECT_EQ(check.failed, c.failed) << c.ip << " " << c.mask << " " << c.gateway;
        EXPECT_EQ(check.error, c.error);
        EXPECT_EQ(check.settings.has_value(), c.failed == Field::None);
    }

    // The command: the fields, DHCP and the host-name letter, 'A' when none
    // is chosen.
    const auto good = ConnectionChoice::checkSettings(QStringLiteral("192.168.0.10"), QStringLiteral("255.255.255.0"),
                                                      QStringLiteral("192.168.0.1"), true, 3);
    ASSERT_TRUE(good.settings);
    EXPECT_TRUE(good.settings->dhcp);
    EXPECT_EQ(good.settings->hostLetter, 'D');
    EXPECT_EQ(good.settings->ip, (Ipv4Octets{192, 168, 0, 10}));
    EXPECT_EQ(good.settings->mask, (Ipv4Octets{255, 255, 255, 0}));
    EXPECT_EQ(good.settings->gateway, (Ipv4Octets{192, 168, 0, 1}));
    const auto noLetter = ConnectionChoice::checkSettings(
        QStringLiteral("192.168.0.10"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.0.1"), false, -1);
    ASSERT_TRUE(noLetter.settings);
    EXPECT_EQ(noLetter.settings->hostLetter, 'A');
    EXPECT_FALSE(noLetter.settings->dhcp);
}

// The caption comes from the first three letters of the name, with "Inv.: " for unknown or empty
// ones. The index comes from a letter A to F after ':', so C gives 2, and "ZPOSD" also yields 3.
// DHCP is on for "1", " 1 " and "2", and off for "0", "x" and empty text.
TEST(ConnectionChoice, SettingsOfAListedDevice)
{
    struct Case {
        const char* host;
        const char* dhcp;
        int hostIndex;
        const char* caption;
        bool dhcpOn;
    };
    const Case cases[] = {
        {"QUILLON:C", "1", 2, "Quillon: ", true},
        {"Orvanel:B", "0", 1, "Orvanel: ", false},
        {"QUILLON-X9", " 1 ", -1, "Quillon: ", true}, // no ':' and no 'Z': no letter
        {"QUILLON:a", "x", -1, "Quillon: ", false},   // a letter outside "A".."F"
        {"ZPOSD", "2", 3, "Inv.: ", true},
        {"", "", -1, "Inv.: ", false},
    };
    for (const Case& c : cases) {
        NetTrackerDevice d;
        d.hostName = QString::fromLatin1(c.host);
        d.dhcpText = QString::fromLatin1(c.dhcp);
        d.ipText = QStringLiteral("127.0.0.2");
        d.maskText = QStringLiteral("255.0.0.0");
        d.gatewayText = QStringLiteral("127.0.0.1");
        const auto s = ConnectionChoice::settingsOf(d);
        EXPECT_EQ(s.hostIndex, c.hostIndex) << c.host;
        EXPECT_EQ(s.familyCaption, QString::fromLatin1(c.caption)) << c.host;
        EXPECT_EQ(s.family, d.hostName.left(3));
        EXPECT_EQ(s.dhcp, c.dhcpOn) << c.host;
        EXPECT_EQ(s.ip, d.ipText);
        EXPECT_EQ(s.mask, d.maskText);
        EXPECT_EQ(s.gateway, d.gatewayText);
    }
}

// --- what "Conectar" connects to ---

NetTrackerDevice listedDevice(int n, const QString& ip)
{
    NetTrackerDevice d;
    d.mac = 0x0000004C5102ull | (std::uint64_t(n) << 40);
    d.macText = formatMac(d.mac);
    d.ipText = ip;
    d.hostName = QStringLiteral("QUILLON:%1").arg(QChar(u'A' + n));
    d.serialText = QStringLiteral("Q%1").arg(n, 8, 10, QLatin1Char('0'));
    return d;
}

// The user's actions before "Conectar", and how the device list has changed by then.
enum class Step { Type, Choose2, Choose3, ChooseEmptyRow };
enum class ListNow { Both, TwoMoved, TwoGone };

// One "Conectar" case: the actions, the field text, the retry flag, the list at press time, and
// the expected host, device texts and manual-port flag.
struct TargetCase {
    const char* name;
    std::vector<Step> steps;
    const char* field; // the address field when "Conectar" is pressed
    bool retryTcp;
    ListNow list;
    const char* host;
    int device; // whose texts the connection carries (0: none)
    bool manualPort;
};

// The last action wins. A choice overrides text typed before it. Text typed after a choice is used
// and carries a listed device's texts when it matches that device's address. A chosen device that
// moved uses its new address from the list, and one that left keeps the chosen address. Without
// retryTcp no device texts are carried. manualPort is set only for typed text that matches no
// listed device.
TEST(ConnectionChoice, ConectarUsesTheLastChoice)
{
    const TargetCase cases[] = {
        {"a chosen device", {Step::Choose2}, "127.0.0.2", true, ListNow::Both, "127.0.0.2", 2, false},
        // The field may still show what was typed: the device wins.
        {"a device chosen after typing",
         {Step::Type, Step::Choose2},
         "127.0.0.9",
         true,
         ListNow::Both,
         "127.0.0.2",
         2,
         false},
        {"chosen, typed, chosen again",
         {Step::Choose2, Step::Type, Step::Choose3},
         "127.0.0.9",
         true,
         ListNow::Both,
         "127.0.0.3",
         3,
         false},
        {"a device that moved",
         {Step::Type, Step::Choose2},
         "127.0.0.2",
         true,
         ListNow::TwoMoved,
         "127.0.0.7",
         2,
         false},
        {"a device that left", {Step::Choose2}, "127.0.0.2", true, ListNow::TwoGone, "127.0.0.2", 2, false},
        {"typed after choosing, not listed",
         {Step::Choose2, Step::Type},
         "127.0.0.9",
         true,
         ListNow::Both,
         "127.0.0.9",
         0,
         true},
        {"typed after choosing, listed",
         {Step::Choose2, Step::Type},
         "127.0.0.3",
         true,
         ListNow::Both,
         "127.0.0.3",
         3,
         false},
        {"the empty row", {Step::Type, Step::ChooseEmptyRow}, "", true, ListNow::Both, "", 0, false},
        {"typed, no retry", {Step::Type}, "127.0.0.3", false, ListNow::Both, "127.0.0.3", 0, false},
        {"chosen, no retry", {Step::Choose2}, "127.0.0.2", false, ListNow::Both, "127.0.0.2", 0, false},
    };
    const NetTrackerDevice two = listedDevice(2, QStringLiteral("127.0.0.2"));
    const NetTrackerDevice three = listedDevice(3, QStringLiteral("127.0.0.3"));
    for (const TargetCase& c : cases) {
        ConnectionChoice choice;
        for (Step s : c.steps) {
            switch (s) {
            case Step::Type: choice.addressEntered(); break;
            case Step::Choose2: choice.chooseDevice(&two); break;
            case Step::Choose3: choice.chooseDevice(&three); break;
            case Step::ChooseEmptyRow: choice.chooseDevice(nullptr); break;
            }
        }
        // The list is rebuilt after the actions, so a move or removal happens between choosing and
        // pressing "Conectar".
        QList<NetTrackerDevice> listed{two, three};
        if (c.list == ListNow::TwoMoved)
            listed[0].ipText = QStringLiteral("127.0.0.7");
        if (c.list == ListNow::TwoGone)
            listed.removeFirst();
        // The field text, the retry flag and the current list decide the host and which device's
        // MAC, name and serial go with it.
        const auto t = choice.target(QString::fromLatin1(c.field), c.retryTcp, listed);
        EXPECT_EQ(t.host, QString::fromLatin1(c.host)) << c.name;
        const NetTrackerDevice* texts = c.device == 2 ? &two : c.device == 3 ? &three : nullptr;
        EXPECT_EQ(t.mac, texts ? texts->macText : QString()) << c.name;
        EXPECT_EQ(t.name, texts ? texts->hostName : QString()) << c.name;
        EXPECT_EQ(t.serial, texts ? texts->serialText : QString()) << c.name;
        EXPECT_EQ(t.manualPort, c.manualPort) << c.name;
    }
}

} // namespace
