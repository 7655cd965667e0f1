// The boot-file readers: tagged files (brace header, scrambled header block,
// checksum record) and bracket files (50-byte header), and the load checks.

#include "firmware/boot_file.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

BootFileInfo sampleInfo()
{
    BootFileInfo info;
    info.firmwareVersion = 0x25;
    info.bootVersion = 0x13;
    info.targetType = 1;
    info.date = {12, 5, 25};
    info.description = QStringLiteral("Servidor ação v2.5");
    return info;
}

QByteArray image(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return b;
}

QByteArray imageRecords(int count, std::uint32_t firstTag = 0x1000)
{
    QByteArray r;
    for (int i = 0; i < count; ++i)
        r += taggedRecord(firstTag + static_cast<std::uint32_t>(i), image(32));
    return r;
}

// Scrambling with the default key must change the block and descrambling must restore it exactly;
// the key's text form is checked in both directions.
TEST(BootKey, DescramblingUsesTheFipsInverseBoxAndUndoesScrambling)
{
    // InvS[0x00] = 0x52, InvS[0x52] = 0x48 (FIPS-197 figure 14): with a zero
    // key a zero byte descrambles to InvS[InvS[0]].
    std::array<std::uint8_t, 32> block{};
    descrambleHeaderBlock(block.data(), {0, 0, 0, 0});
    EXPECT_EQ(block[0], 0x48);
    std::array<std::uint8_t, 32> plain{};
    // Multiplying by the odd 37 gives 32 distinct bytes, so a scramble that left any part of the
    // block as it was would make the next check fail.
    for (int i = 0; i < 32; ++i)
        plain[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37);
    auto b = plain;
    scrambleHeaderBlock(b.data(), kDefaultBootKey);
    EXPECT_NE(b, plain);
    descrambleHeaderBlock(b.data(), kDefaultBootKey);
    EXPECT_EQ(b, plain);

    // Parsing accepts lowercase hex digits (the 'c'), and bootKeyText always writes uppercase.
    EXPECT_EQ(parseBootKey(u"514c4E31"), kDefaultBootKey);
    EXPECT_EQ(bootKeyText(kDefaultBootKey), QStringLiteral("514C4E31"));
    // Only exactly eight hex digits parse: one digit short, a non-hex 'G', no text at all, and two
    // digits too many are each refused.
    for (const char16_t* bad : {u"514C4E3", u"514C4E3G", u"", u"514C4E3100"})
        EXPECT_FALSE(parseBootKey(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

// A file built by makeTaggedBootFile must read back as Tagged, with every header field turned into
// the text the operator sees.
TEST(TaggedBootFile, HeaderFieldsAndTexts)
{
    const QByteArray file = makeTaggedBootFile(sampleInfo(), image(1000));
    const BootScanResult r = readTaggedBootFile(file);
    ASSERT_EQ(r.kind, BootScan::Tagged);
    EXPECT_EQ(r.info.firmwareText(), QStringLiteral("2.5"));
    EXPECT_EQ(r.info.bootText(), QStringLiteral("1.3"));
    EXPECT_EQ(r.info.dateText(), QStringLiteral("12/05/25"));
    EXPECT_EQ(r.info.targetText(), QStringLiteral("01: MXR01 Servidor"));
    // A 1000-byte image needs 32 records of 32 bytes: 31 records hold 992 bytes, so the last one
    // is partly used.
    EXPECT_EQ(r.info.fileLength, 1000u);
    EXPECT_EQ(r.info.blockCount, 32);
    EXPECT_EQ(r.info.description, QStringLiteral("Servidor ação v2.5"));
    // imageStart is the offset just past the closing brace of the brace header.
    EXPECT_EQ(file.at(r.imageStart - 1), '}');

    // With another key the header is nonsense: it contradicts the records and
    // the file is refused, saying why.
    const BootScanResult other = readTaggedBootFile(file, {1, 2, 3, 4});
    EXPECT_EQ(other.kind, BootScan::Unusable);
    // Only the order of the Fault values is relied on: a nonsense header may trip any check from
    // Length onward, depending on what the wrong key produces.
    EXPECT_GE(other.fault, BootScanResult::Fault::Length);
    EXPECT_TRUE(bootScanFaultText(other).endsWith(QStringLiteral("nada foi enviado.")))
        << bootScanFaultText(other).toStdString();

    // The target code is printed as at least two uppercase hex digits, so 0x1234 keeps all four;
    // any code without a name reads "desconhecido".
    EXPECT_EQ(bootTargetText(5), QStringLiteral("05: Terminal RF"));
    EXPECT_EQ(bootTargetText(0x1A), QStringLiteral("1A: desconhecido"));
    EXPECT_EQ(bootTargetText(0x1234), QStringLiteral("1234: desconhecido"));
}

TEST(TaggedBootFile, DescriptionSkipsOneControlByteAndEndsAtTwo)
{
    BootFileInfo info = sampleInfo();
    // The literal is split because C++ hex escapes are greedy: written together, "\x01cd" would be
    // read as one escape taking the letters c and d as hex digits.
    info.description = QStringLiteral("ab\x01"
                                      "cd\x02\x03"
                                      "ef");
    const BootScanResult r = readTaggedBootFile(makeTaggedBootFile(info, image(64)));
    ASSERT_EQ(r.kind, BootScan::Tagged);
    // A lone \x01 is dropped and reading goes on, while \x02\x03 in a row ends the text, so "ef"
    // is never read.
    EXPECT_EQ(r.info.description, QStringLiteral("abcd"));
}

TEST(TaggedBootFile, AcceptedAndRefusedFiles)
{
    // The header blocks of a file whose image is `blocks` records.
    auto headerFor = [](int blocks, std::uint32_t length = 0, std::uint16_t target = 1) {
        BootFileInfo info = sampleInfo();
        info.blockCount = static_cast<std::uint16_t>(blocks);
        info.fileLength = length ? length : static_cast<std::uint32_t>(blocks * 32);
        info.targetType = target;
        return taggedHeaderRecords(info, kDefaultBootKey);
    };
    const QByteArray header = headerFor(3);
    const QByteArray body = header + imageRecords(3);
    QByteArray badSum = taggedChecksumRecord(body);
    // Flipping one bit at byte 4 of the checksum record leaves it well formed but disagreeing with
    // the body.
    badSum[4] = static_cast<char>(badSum.at(4) ^ 1);
    // Two header blocks hold 64 bytes: enough when an image record follows.
    const QByteArray twoBlocks = headerFor(1).left(72);
    // Header blocks that come only after the image records are never taken.
    const QByteArray lateHeader = imageRecords(3) + header;
    // An image record before the header, one after: taken at the second.
    const QByteArray headerBetween = imageRecords(1) + headerFor(2) + imageRecords(1, 0x2000);
    // One header block (32 bytes) before an image record is not enough.
    const QByteArray oneBlock =
        headerFor(2).left(36) + imageRecords(1) + headerFor(2).mid(36) + imageRecords(1, 0x2000);

    struct Case {
        const char* name;
        QByteArray file;
        BootScan kind;
        BootScanResult::Fault fault;
    };
    // The length cases trace the 32-byte block rule for three records: 65 is accepted because it
    // ends inside the third block (65 to 96), 64 is refused because it would fit in two blocks,
    // and 97 is refused because it goes past 96. A trailing 20 bytes is too short to be a record
    // and is ignored; the checksum record is optional and may come before the body.
    const Case cases[] = {
        {"with checksum", "{x}" + body + taggedChecksumRecord(body), BootScan::Tagged, BootScanResult::Fault::None},
        {"without checksum record", "{x}" + body, BootScan::Tagged, BootScanResult::Fault::None},
        {"checksum record first", "{x}" + taggedChecksumRecord(body) + body, BootScan::Tagged,
         BootScanResult::Fault::None},
        {"wrong checksum", "{x}" + body + badSum, BootScan::Unusable, BootScanResult::Fault::Checksum},
        {"no header block", "{x}" + imageRecords(4), BootScan::Unusable, BootScanResult::Fault::NoHeaderBlock},
        {"header after the image", "{x}" + lateHeader, BootScan::Unusable, BootScanResult::Fault::NoHeaderBlock},
        {"header between image records", "{x}" + headerBetween, BootScan::Tagged, BootScanResult::Fault::None},
        {"two header blocks", "{x}" + twoBlocks + imageRecords(1), BootScan::Tagged, BootScanResult::Fault::None},
        {"one block at the first image record", "{x}" + oneBlock, BootScan::Tagged, BootScanResult::Fault::None},
        {"no closing brace", "{x" + body, BootScan::Unusable, BootScanResult::Fault::NoHeaderEnd},
        {"no header at all", body, BootScan::Unusable, BootScanResult::Fault::NoHeaderEnd},
        {"a short last record is left out", "{x}" + body + QByteArray(20, 'z'), BootScan::Tagged,
         BootScanResult::Fault::None},
        {"empty", QByteArray(), BootScan::Unusable, BootScanResult::Fault::NoHeaderEnd},
        // A header that contradicts the records is refused before anything is sent.
        {"a record more than the header says", "{x}" + body + imageRecords(1, 0x3000), BootScan::Unusable,
         BootScanResult::Fault::BlockCount},
        {"a record less", "{x}" + header + imageRecords(2), BootScan::Unusable, BootScanResult::Fault::BlockCount},
        {"a length beyond the blocks", "{x}" + headerFor(3, 97) + imageRecords(3), BootScan::Unusable,
         BootScanResult::Fault::Length},
        {"a length a block short", "{x}" + headerFor(3, 64) + imageRecords(3), BootScan::Unusable,
         BootScanResult::Fault::Length},
        {"a length within the last block", "{x}" + headerFor(3, 65) + imageRecords(3), BootScan::Tagged,
         BootScanResult::Fault::None},
        {"an unknown target", "{x}" + headerFor(3, 0, 9) + imageRecords(3), BootScan::Unusable,
         BootScanResult::Fault::UnknownTarget},
    };
    for (const Case& c : cases) {
        const BootScanResult r = readTaggedBootFile(c.file);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.fault, c.fault) << c.name;
    }
    // The header is taken once, at the first image record after 64 bytes.
    const BootScanResult r = readTaggedBootFile("{x}" + headerBetween);
    EXPECT_EQ(r.info.firmwareVersion, 0x25);
}

// A bracket file has a 50-byte header whose ']' must be at index 49; the same ']' nine bytes
// earlier or one byte later makes the file unusable.
TEST(BracketBootFile, RecognisedOnlyWithTheBracketAt49)
{
    const QByteArray kind2 = makeBracketBootFile(2, "08.10", image(300));
    EXPECT_EQ(readTaggedBootFile(kind2).kind, BootScan::Bracket);

    QByteArray early = kind2;
    early[40] = ']';
    early[49] = ' ';
    EXPECT_EQ(readTaggedBootFile(early).kind, BootScan::Unusable);
    // readBracketHeader reports kind 0 for anything it does not recognise.
    EXPECT_EQ(readBracketHeader(early).kind, 0);
    QByteArray late = kind2;
    late[49] = ' ';
    late[50] = ']';
    EXPECT_EQ(readTaggedBootFile(late).kind, BootScan::Unusable);
    // A '[' before any '{' decides: the brace header after it is not looked at.
    EXPECT_EQ(readTaggedBootFile("[" + makeTaggedBootFile(sampleInfo(), image(64))).kind, BootScan::Unusable);
}

TEST(BracketBootFile, BothHeaderKinds)
{
    // In a kind 1 header the boot digit '4' reads as "01.40", and it carries its own revision
    // letter and date.
    const BracketHeader k1 = readBracketHeader(makeBracketBootFile(1, "8.10", image(10), '4', "03/02/25", 'C'));
    EXPECT_EQ(k1.kind, 1);
    EXPECT_EQ(k1.bootVersion, QStringLiteral("01.40"));
    EXPECT_EQ(k1.revision, QStringLiteral("C"));
    EXPECT_EQ(k1.firmwareVersion, QStringLiteral("8.10"));
    EXPECT_EQ(k1.date, QStringLiteral("03/02/25"));

    const BracketHeader k2 = readBracketHeader(makeBracketBootFile(2, "08.10", image(10)));
    EXPECT_EQ(k2.kind, 2);
    // A kind 2 header has a fixed boot version of "01.00", no revision, and a dashed date.
    EXPECT_EQ(k2.bootVersion, QStringLiteral("01.00"));
    EXPECT_TRUE(k2.revision.isEmpty());
    EXPECT_EQ(k2.firmwareVersion, QStringLiteral("08.10"));
    EXPECT_EQ(k2.date, QStringLiteral("--/--/--"));

    QByteArray other = makeBracketBootFile(2, "08.10", image(10));
    // Changing only byte 3 is enough to make the header unrecognised.
    other[3] = 'X';
    EXPECT_EQ(readBracketHeader(other).kind, 0);
    EXPECT_EQ(readBracketHeader(QByteArray("[short]")).kind, 0);

    // versionNumber reads the dotted text as a decimal number ("08.10" gives 8.1) and gives 0.0
    // when the text is not a number.
    EXPECT_DOUBLE_EQ(versionNumber(QStringLiteral("08.10")), 8.1);
    EXPECT_DOUBLE_EQ(versionNumber(QStringLiteral("8.09")), 8.09);
    EXPECT_DOUBLE_EQ(versionNumber(QStringLiteral("V8.x")), 0.0);
}

} // namespace
} // namespace qln
