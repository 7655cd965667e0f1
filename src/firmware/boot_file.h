#pragma once
// The two kinds of boot file and their readers.
//
// A tagged boot file carries a text header in braces and then 36-byte
// records (a 32-bit little-endian tag and 32 data bytes). Records tagged
// 0x300 to 0x600 hold the header block, scrambled with a 4-byte key; a record
// tagged 0xFFFFFFFF holds the 16-bit sum of every other record's bytes. Its
// image goes to the wireless server, record by record, as stored.
//
// A bracket boot file starts with a 50-byte text header between '[' (byte 0)
// and ']' (byte 49); the concentrator's own image follows from byte 50 and
// goes to its boot monitor as Intel HEX records.
//
// The readers work on the whole file in memory and never read past it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace qln {

using BootKey = std::array<std::uint8_t, 4>;
// The key the console descrambles header blocks with unless told another.
inline constexpr BootKey kDefaultBootKey{0x51, 0x4C, 0x4E, 0x31};
// Eight hexadecimal digits, first byte first ("514C4E31"); nothing otherwise.
std::optional<BootKey> parseBootKey(QStringView text);
QString bootKeyText(const BootKey& key);

// Header blocks: b = InvS[b]; b ^= K[(i+3)%4]; b = InvS[b]; b ^= K[i%4].
void descrambleHeaderBlock(std::uint8_t* block32, const BootKey& key);
// The inverse, with which boot files are made (tools, tests, the simulator).
void scrambleHeaderBlock(std::uint8_t* block32, const BootKey& key);

// What a tagged file's header block says.
struct BootFileInfo {
    std::uint8_t firmwareVersion = 0; // two nibbles: 0x25 is 2.5
    std::uint8_t bootVersion = 0;
    std::uint16_t targetType = 0;
    std::array<std::uint8_t, 3> date{};
    std::uint32_t fileLength = 0;
    std::uint16_t blockCount = 0;
    QString description;

    QString firmwareText() const;
    QString bootText() const;
    QString dateText() const;
    QString targetText() const;
    // The collection of descrambled header bytes laid out as the reader takes
    // them (at least 72 bytes, the description after).
    QByteArray headerBytes() const;
};
QString nibbleVersionText(std::uint8_t v);
QString bootTargetText(std::uint16_t type);

namespace tagged {
constexpr std::uint32_t kChecksumTag = 0xFFFFFFFFu;
constexpr std::uint32_t kHeaderFirst = 0x300;
constexpr std::uint32_t kHeaderLast = 0x600;
constexpr int kRecordSize = 36;
constexpr int kDataSize = 32;
constexpr int kCollectMax = 224;
constexpr int kCollectNeeded = 64;
} // namespace tagged

enum class BootScan { Unusable = 0, Bracket = 1, Tagged = 2 };

struct BootScanResult {
    BootScan kind = BootScan::Unusable;
    BootFileInfo info;        // Tagged
    qsizetype imageStart = 0; // Tagged: the first record, right after '}'
    // Tagged: why it is unusable (for the traffic log and tests). A header
    // that contradicts the records (its length or block count, or a target
    // type nobody knows: a file scrambled with another key, a cut file) makes
    // the file unusable before a byte is sent.
    enum class Fault {
        None,
        NoHeaderEnd,
        Checksum,
        NoHeaderBlock,
        Length,
        BlockCount,
        UnknownTarget
    } fault = Fault::None;
    int imageBlocks = 0; // Tagged: the records that are neither header nor checksum
};
// The sentence that says why a tagged file is refused; empty without a fault.
QString bootScanFaultText(const BootScanResult& r);

// The tagged reader, which also tells a bracket file when it meets one.
BootScanResult readTaggedBootFile(QByteArrayView file, const BootKey& key = kDefaultBootKey);

// The 50-byte header of a bracket file.
struct BracketHeader {
    static constexpr int kSize = 50;
    int kind = 0; // 0 unknown, 1 or 2
    QString bootVersion;
    QString revision;
    QString firmwareVersion;
    QString date;
};
BracketHeader readBracketHeader(QByteArrayView file);

// A firmware version text read as a decimal number ('.' the decimal point);
// a text that is no number counts as 0.
double versionNumber(const QString& text);

// One image record of a tagged file, as it leaves for the server.
struct TaggedRecord {
    std::uint32_t tag = 0;
    std::array<std::uint8_t, tagged::kRecordSize> bytes{}; // tag then data, as stored
};

// Making boot files (tests, benchmarks, the simulator's samples).
QByteArray taggedRecord(std::uint32_t tag, QByteArrayView data32);
// The header blocks (tags 0x300 on) of `info`, scrambled with `key`.
QByteArray taggedHeaderRecords(const BootFileInfo& info, const BootKey& key);
// The checksum record over the records in `records`.
QByteArray taggedChecksumRecord(QByteArrayView records);
// A whole tagged file: brace header, header blocks, the image in 32-byte
// records tagged from 0x1000 on (the last one padded with 0xFF), the
// checksum record. `info.fileLength` and `info.blockCount` are set from the
// image.
QByteArray makeTaggedBootFile(BootFileInfo info, QByteArrayView image, const BootKey& key = kDefaultBootKey,
                              bool checksum = true);
// A bracket file of header kind 2 ("V" + five characters of firmware
// version) or 1 (boot minor digit, date, revision, four characters of
// version), followed by the image.
QByteArray makeBracketBootFile(int kind, QByteArrayView firmware, QByteArrayView image, char bootMinor = '0',
                               QByteArrayView date = "12/05/25", char revision = 'A');

} // namespace qln
