/*
 * Table tests for the network text helpers. They cover dotted IPv4 and MAC texts parsed and
 * formatted with their numeric sort keys, version texts turned into sortable numbers, padding, the
 * host-letter index in a name, and a stable sort that moves a companion array along with its keys.
 * Each row pairs an input with the wanted result, std::nullopt where the text must be refused, and
 * streams the input into the failure message. A MAC value keeps its first text octet in the lowest
 * byte, which is why macKey is needed for address order.
 */
#include "network/net_text.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace qln;

namespace {

struct DottedCase {
    const char* text;
    std::optional<Ipv4Octets> want;
};

TEST(NetText, DottedIpv4Rule)
{
    // The rule, traced from the cases: exactly four dot-separated decimal fields, each at most
    // 255, with leading zeros allowed. The whole text may be at most 16 characters and may hold no
    // spaces, signs or letters.
    const DottedCase cases[] = {
        {"192.168.0.10", Ipv4Octets{192, 168, 0, 10}},
        {"0.0.0.0", Ipv4Octets{0, 0, 0, 0}},
        {"255.255.255.255", Ipv4Octets{255, 255, 255, 255}},
        {"0192.168.001.001", Ipv4Octets{192, 168, 1, 1}}, // 16 characters
        {"..1.2", Ipv4Octets{0, 0, 1, 2}},                // empty numbers count as 0...
        {"1.2.3.", std::nullopt},                         // ...except the last
        {"00192.168.001.001", std::nullopt},              // 17 characters
        {"1.1.1.00000000001", std::nullopt},              // no valid prefix is taken
        {"256.1.1.1", std::nullopt},
        {"1.2.3.999", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDottedIpv4(QString::fromLatin1(c.text)), c.want) << c.text;
    EXPECT_EQ(formatDottedIpv4({192, 168, 0, 10}), QStringLiteral("192.168.0.10"));
    EXPECT_LT(ipv4Key({10, 0, 0, 3}), ipv4Key({192, 168, 0, 2}));
}

struct MacCase {
    const char* text;
    std::optional<std::uint64_t> want;
};

TEST(NetText, MacRule)
{
    // Colons are optional, hex digits may be either case, and six or eight octets are accepted.
    // The first text octet lands in the lowest byte, so 01:02:03:04:05:06 is 0x060504030201.
    const MacCase cases[] = {
        {"01:02:03:04:05:06", 0x060504030201ull},
        {"aa:BB:cc:DD:ee:FF", 0xFFEEDDCCBBAAull},
        {"010203040506", 0x060504030201ull},
        {"01:02:03:04:05:06:07:08", 0x0807060504030201ull},
        // Only 24 characters are read: what follows the eighth octet is ignored.
        {"01:02:03:04:05:06:07:08:09", 0x0807060504030201ull},
        {"01:02:03:04:05", std::nullopt},
        {"01:02:03:04:05:06:07", std::nullopt},
        {"01:02:03:04:05:0", std::nullopt}, // half an octet left over
        {"01:02:03:04:05:GG", std::nullopt},
        {"01-02-03-04-05-06", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMac(QString::fromLatin1(c.text)), c.want) << c.text;

    // Gives the octets in text order in an eight-slot array, zero-filled after a six-octet MAC.
    const auto octets = parseMacOctets(u"01:02:03:04:05:06");
    ASSERT_TRUE(octets);
    EXPECT_EQ(*octets, (MacOctets{1, 2, 3, 4, 5, 6, 0, 0}));
    // Only six octets are written, so the top bytes 07 and 08 are dropped. Hex comes out in upper
    // case.
    EXPECT_EQ(formatMac(0x0807060504030201ull), QStringLiteral("01:02:03:04:05:06"));
    // The raw values compare the other way from the address order checked below: 0xFF0000000002
    // for the first text against 0x0100000002 for the second.
    EXPECT_EQ(formatMac(*parseMac(u"0a:1b:2c:3d:4e:5f")), QStringLiteral("0A:1B:2C:3D:4E:5F"));
    // Address order: the first octet weighs most, the sixth still counts.
    EXPECT_LT(macKey(*parseMac(u"02:00:00:00:00:FF")), macKey(*parseMac(u"02:00:00:00:01:00")));
}

TEST(NetText, VersionToNumber)
{
    // Plain releases end in 9999, so 1.8.00 is 108009999. Lettered builds end lower: 1.8.00a
    // (108000000) comes before 1.8.00, and 1.8.00b (108010000) falls between 1.8.00 and 1.8.01. A
    // leading "Vr " is skipped, and 1.8.1 equals 1.8.01.
    const std::pair<const char16_t*, std::uint32_t> cases[] = {
        {u"1.8.00", 108009999},  {u"1.8.01", 108019999}, {u"1.8.1", 108019999},     {u"1.8.00a", 108000000},
        {u"1.8.00b", 108010000}, {u"2.1", 201999900},    {u"Vr 1.8.00", 108009999}, // the console's own version text
        {u"5.08", 508999900},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(versionToNumber(QStringView(text)), want) << QString::fromUtf16(text).toStdString();

    // Sorting by version puts a lettered build before its plain release.
    const QStringList shuffled{QStringLiteral("1.8.01"), QStringLiteral("1.8.00b"), QStringLiteral("1.8.00"),
                               QStringLiteral("1.8.00a")};
    std::vector<std::uint32_t> keys;
    std::vector<QString> names;
    for (const QString& v : shuffled) {
        keys.push_back(versionToNumber(v));
        names.push_back(v);
    }
    // The keys 108019999, 108010000, 108009999 and 108000000 are sorted, and each name moves with
    // its key into the order checked below.
    sortPaired(std::span<std::uint32_t>(keys), std::span<QString>(names));
    EXPECT_EQ(QStringList(names.begin(), names.end()),
              (QStringList{QStringLiteral("1.8.00a"), QStringLiteral("1.8.00"), QStringLiteral("1.8.00b"),
                           QStringLiteral("1.8.01")}));
}

TEST(NetText, PadText)
{
    // 'L' pads on the left and 'R' on the right. Any other side character pads on the left, as 'x'
    // shows, and a text longer than the width comes back whole.
    EXPECT_EQ(padText(QStringLiteral("7"), 6, QLatin1Char('0'), QLatin1Char('L')), QStringLiteral("000007"));
    EXPECT_EQ(padText(QStringLiteral("ab"), 4, QLatin1Char(' '), QLatin1Char('R')), QStringLiteral("ab  "));
    EXPECT_EQ(padText(QStringLiteral("ab"), 4, QLatin1Char('*'), QLatin1Char('x')), QStringLiteral("**ab"));
    EXPECT_EQ(padText(QStringLiteral("abcdef"), 4, QLatin1Char(' '), QLatin1Char('R')), QStringLiteral("abcdef"));
}

TEST(NetText, HostLetterIndexOutsideTheListChoosesNothing)
{
    // The result is the index of the letter after the first ':' within 'A' and the given number of
    // letters that follow, otherwise -1. A name starting with 'Z' is read at its fifth character
    // instead.
    const std::pair<const char16_t*, int> cases[] = {
        {u"QUILLON:C", 2},  {u"QUILLON:A", 0}, {u"QUILLON:F", 5}, {u"QUILLON:G", -1}, // past 'F'
        {u"QUILLON:a", -1},                    // lower case is not a letter of the list
        {u"QUILLON:1", -1},                    // before 'A'
        {u"AB:C:E", 2},                        // the first ':' counts
        {u"ZPOSD", 3},                         // 'Z' before any ':': the fifth character
        {u"ZAB", -1},                          // ...which this name does not have
        {u"QUILLON", -1},   {u"QUILLON:", -1}, // the last character is not scanned
        {u"", -1},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(hostLetterIndex(QStringView(name), 6), want) << QString::fromUtf16(name).toStdString();
    // With a count of 0, no letter is in the list.
    EXPECT_EQ(hostLetterIndex(u"QUILLON:C", 0), -1);
}

TEST(NetText, SortPairedMovesTheCompanionAndKeepsTiesInOrder)
{
    // Ties keep their first order, so the 1 from slot 1 stays before the 1 from slot 4. 0xFFFFFFFF
    // sorts last as an unsigned value, which gives the index order 5, 1, 4, 3, 0, 2.
    std::vector<std::uint32_t> keys{5, 1, 0xFFFFFFFFu, 3, 1, 0};
    std::vector<int> index{0, 1, 2, 3, 4, 5};
    sortPaired(std::span<std::uint32_t>(keys), std::span<int>(index));
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0, 1, 1, 3, 5, 0xFFFFFFFFu})); // unsigned order
    EXPECT_EQ(index, (std::vector<int>{5, 1, 4, 3, 0, 2}));

    std::vector<std::uint32_t> none;
    std::vector<int> noIndex;
    // Empty spans are accepted and left empty.
    sortPaired(std::span<std::uint32_t>(none), std::span<int>(noIndex));
    EXPECT_TRUE(none.empty());
}

} // namespace
