/*
 * Reads and writes the two boot-file layouts. A tagged file is a '{...}' text header followed by
 * fixed-size records, each a little-endian tag plus data. Header records carry a 72-byte info
 * block and a description, scrambled per byte with a 4-byte key and the AES S-box; image records
 * carry the firmware, and an optional record carries a 16-bit byte sum. readTaggedBootFile
 * descrambles and cross-checks these, while makeTaggedBootFile builds the same layout so the
 * reader accepts it. A bracket file is a fixed-width '[...]' text header followed by the image,
 * parsed and built at fixed character offsets.
 */
#include "firmware/boot_file.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"

#include <QLocale>

#include <algorithm>
#include <cstring>

namespace qln {

namespace {

struct SBoxes {
    std::array<std::uint8_t, 256> forward{};
    std::array<std::uint8_t, 256> inverse{};
};

// The FIPS-197 substitution box, built from its definition (multiplicative
// inverse in GF(2^8), then the affine map) rather than typed in.
SBoxes makeBoxes()
{
    // Multiplication in GF(2^8) by shift-and-add, folding 0x1B back in whenever the top bit shifts
    // out (the AES reduction polynomial).
    const auto mul = [](std::uint8_t a, std::uint8_t b) {
        std::uint8_t p = 0;
        while (b) {
            if (b & 1)
                p ^= a;
            a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
            b >>= 1;
        }
        return p;
    };
    const auto rotl = [](std::uint8_t v, int n) { return static_cast<std::uint8_t>((v << n) | (v >> (8 - n))); };
    SBoxes s;
    for (int x = 0; x < 256; ++x) {
        std::uint8_t inv = 0;
        // Brute-force search for the multiplicative inverse. 0 has none and keeps inv at 0, so
        // forward[0] comes out as 0x63 from the affine step alone.
        for (int y = 1; y < 256 && x != 0; ++y) {
            if (mul(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) == 1) {
                inv = static_cast<std::uint8_t>(y);
                break;
            }
        }
        const std::uint8_t v = inv ^ rotl(inv, 1) ^ rotl(inv, 2) ^ rotl(inv, 3) ^ rotl(inv, 4) ^ 0x63;
        s.forward[static_cast<std::size_t>(x)] = v;
        s.inverse[v] = static_cast<std::uint8_t>(x);
    }
    return s;
}

const SBoxes& boxes()
{
    static const SBoxes s = makeBoxes();
    return s;
}

std::uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const std::uint8_t*>(p);
    return std::uint32_t{u[0]} | (std::uint32_t{u[1]} << 8) | (std::uint32_t{u[2]} << 16) | (std::uint32_t{u[3]} << 24);
}

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// u() uses at(), so every offset read must lie inside c; readTaggedBootFile calls this only once
// kCollectNeeded bytes are collected. The offsets are the ones headerBytes writes, and the bytes
// between fields are ignored.
BootFileInfo infoFrom(const QByteArray& c)
{
    const auto u = [&c](int i) { return static_cast<std::uint8_t>(c.at(i)); };
    BootFileInfo info;
    info.firmwareVersion = u(6);
    info.bootVersion = u(9);
    info.targetType = static_cast<std::uint16_t>(u(12) | (u(13) << 8));
    info.date = {u(15), u(16), u(18)};
    info.fileLength = std::uint32_t{u(21)} | (std::uint32_t{u(22)} << 8) | (std::uint32_t{u(24)} << 16)
                      | (std::uint32_t{u(25)} << 24);
    info.blockCount = static_cast<std::uint16_t>(u(27) | (u(28) << 8));
    // The description: a single control byte is skipped, a second one in a
    // row ends it.
    QByteArray text;
    // For example, the bytes 'A', 'B', 0x0D, 'C', 0x00, 0x00 give "ABC"; headerBytes ends the
    // description with two zeros for this rule.
    int controls = 0;
    for (qsizetype i = 72; i < c.size(); ++i) {
        const std::uint8_t b = u(static_cast<int>(i));
        if (b >= 0x20) {
            text += static_cast<char>(b);
            controls = 0;
        } else if (++controls >= 2) {
            break;
        }
    }
    info.description = fromWire(text);
    return info;
}

} // namespace

// Reads exactly eight hex characters in pairs, high digit first, so text[0..1] becomes key[0] and
// the text order is the key's byte order. Any other length or a non-hex character gives nothing.
std::optional<BootKey> parseBootKey(QStringView text)
{
    if (text.size() != 8)
        return std::nullopt;
    BootKey key{};
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(text[2 * i]), l = hexValue(text[2 * i + 1]);
        if (h < 0 || l < 0)
            return std::nullopt;
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((h << 4) | l);
    }
    return key;
}

QString bootKeyText(const BootKey& key)
{
    QString s;
    for (std::uint8_t b : key) {
        s += QLatin1Char(hexDigit(b >> 4));
        s += QLatin1Char(hexDigit(b));
    }
    return s;
}

// Undoes scrambleHeaderBlock step by step in reverse: inverse box, XOR with k[(i+3)%4], inverse
// box, XOR with k[i%4]. It works in place on kDataSize bytes, so b must point to at least that
// many.
void descrambleHeaderBlock(std::uint8_t* b, const BootKey& k)
{
    const auto& inv = boxes().inverse;
    for (int i = 0; i < tagged::kDataSize; ++i) {
        std::uint8_t v = inv[b[i]];
        v ^= k[static_cast<std::size_t>((i + 3) % 4)];
        v = inv[v];
        v ^= k[static_cast<std::size_t>(i % 4)];
        b[i] = v;
    }
}

// For each byte i: XOR with k[i%4], substitute, XOR with k[(i+3)%4], substitute again. A byte's
// result depends only on its value and its position mod 4.
void scrambleHeaderBlock(std::uint8_t* b, const BootKey& k)
{
    const auto& fwd = boxes().forward;
    for (int i = 0; i < tagged::kDataSize; ++i) {
        std::uint8_t v = b[i] ^ k[static_cast<std::size_t>(i % 4)];
        v = fwd[v];
        v ^= k[static_cast<std::size_t>((i + 3) % 4)];
        b[i] = fwd[v];
    }
}

// Prints the high nibble, a dot, then the low nibble, both in decimal: 0x23 gives "2.3" and 0x1A
// gives "1.10".
QString nibbleVersionText(std::uint8_t v)
{
    return QStringLiteral("%1.%2").arg(v >> 4).arg(v & 0x0F);
}

// Types 1 to 5 are the only named ones, and readTaggedBootFile rejects any other. Others show as
// two uppercase hex digits; for example, 0x1A shows as "1A: desconhecido".
QString bootTargetText(std::uint16_t type)
{
    switch (type) {
    case 1: return QStringLiteral("01: MXR01 Servidor");
    case 2: return QStringLiteral("02: MXR01 Repetidor");
    case 3: return QStringLiteral("03: KTB01 CPU");
    case 4: return QStringLiteral("04: KTB01 CPU Master");
    case 5: return QStringLiteral("05: Terminal RF");
    default:
        return QStringLiteral("%1: desconhecido")
            .arg(QStringLiteral("%1").arg(type, 2, 16, QLatin1Char('0')).toUpper());
    }
}

QString BootFileInfo::firmwareText() const
{
    return nibbleVersionText(firmwareVersion);
}

QString BootFileInfo::bootText() const
{
    return nibbleVersionText(bootVersion);
}

QString BootFileInfo::dateText() const
{
    return twoDigits(date[0]) + QLatin1Char('/') + twoDigits(date[1]) + QLatin1Char('/') + twoDigits(date[2]);
}

QString BootFileInfo::targetText() const
{
    return bootTargetText(targetType);
}

// Writes the 72 fixed bytes at the offsets infoFrom reads, with unused bytes left zero. The
// description follows, then two zero bytes that end it under infoFrom's two-control-bytes rule.
QByteArray BootFileInfo::headerBytes() const
{
    QByteArray c(72, '\0');
    const auto put = [&c](int i, unsigned v) { c[i] = static_cast<char>(v & 0xFF); };
    put(6, firmwareVersion);
    put(9, bootVersion);
    put(12, targetType);
    put(13, targetType >> 8);
    put(15, date[0]);
    put(16, date[1]);
    put(18, date[2]);
    put(21, fileLength);
    put(22, fileLength >> 8);
    put(24, fileLength >> 16);
    put(25, fileLength >> 24);
    put(27, blockCount);
    put(28, blockCount >> 8);
    c += toWire(description);
    c += QByteArray(2, '\0');
    return c;
}

BootScanResult readTaggedBootFile(QByteArrayView file, const BootKey& key)
{
    BootScanResult r;
    // Find the end of the text header: a ']' at byte 49 after a '[' is a
    // bracket file; after a '{' the first '}' ends a tagged file's header.
    enum { Searching, Bracket, Brace } mode = Searching;
    qsizetype pos = -1;
    // Only the first '[' or '{' counts. In bracket mode, a ']' exactly at kSize - 1 returns
    // Bracket at once with no further checks; reaching that index without one stops the search
    // with NoHeaderEnd. In brace mode, the first '}' ends the header and the records start right
    // after it.
    for (qsizetype i = 0; i < file.size() && pos < 0; ++i) {
        const char c = file[i];
        if (mode == Searching) {
            if (c == '[')
                mode = Bracket;
            else if (c == '{')
                mode = Brace;
        } else if (mode == Bracket) {
            if (i == BracketHeader::kSize - 1 && c == ']') {
                r.kind = BootScan::Bracket;
                return r;
            }
            if (i >= BracketHeader::kSize - 1)
                break;
        } else if (c == '}') {
            pos = i + 1;
        }
    }
    if (pos < 0) {
        r.fault = BootScanResult::Fault::NoHeaderEnd;
        return r;
    }

    std::uint16_t sum = 0;
    bool checksumSeen = false;
    std::uint16_t expected = 0;
    QByteArray collected;
    bool taken = false;
    for (qsizetype at = pos; at + tagged::kRecordSize <= file.size(); at += tagged::kRecordSize) {
        const char* rec = file.data() + at;
        const std::uint32_t tag = le32(rec);
        // The checksum record is left out of the sum, and its value is read little-endian from its
        // first two data bytes. If several appear, the last one wins.
        if (tag == tagged::kChecksumTag) {
            checksumSeen = true;
            expected = static_cast<std::uint16_t>(static_cast<std::uint8_t>(rec[4])
                                                  | (static_cast<std::uint8_t>(rec[5]) << 8));
            continue;
        }
        for (int i = 0; i < tagged::kRecordSize; ++i)
            sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(rec[i]));
        // Every record outside the header tag range, including tags below it, counts as an image
        // block.
        if (tag < tagged::kHeaderFirst || tag > tagged::kHeaderLast)
            ++r.imageBlocks;
        if (tag >= tagged::kHeaderFirst && tag <= tagged::kHeaderLast) {
            if (collected.size() < tagged::kCollectMax) {
                std::array<std::uint8_t, tagged::kDataSize> block{};
                std::memcpy(block.data(), rec + 4, block.size());
                descrambleHeaderBlock(block.data(), key);
                collected.append(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
            }
        } else if (tag > tagged::kHeaderLast && !taken && collected.size() >= tagged::kCollectNeeded) {
            r.info = infoFrom(collected);
            taken = true;
        }
    }
    if (checksumSeen && sum != expected) {
        r.fault = BootScanResult::Fault::Checksum;
        return r;
    }
    if (!taken) {
        r.fault = BootScanResult::Fault::NoHeaderBlock;
        return r;
    }
    // The header must tell the records that follow it.
    const auto blocks = static_cast<std::uint32_t>(r.imageBlocks);
    // With another key, the descrambled header yields unrelated values, so these checks are what
    // catch it; targets outside 1 to 5 match no bootTargetText name.
    if (r.info.targetType < 1 || r.info.targetType > 5) {
        r.fault = BootScanResult::Fault::UnknownTarget;
        return r;
    }
    if (r.info.blockCount != blocks) {
        r.fault = BootScanResult::Fault::BlockCount;
        return r;
    }
    // The length must end in the last block: with B blocks it must exceed (B - 1) × kDataSize and
    // not exceed B × kDataSize. For example, if kDataSize were 32, 3 blocks would accept 65 to 96.
    // With 0 blocks, only length 0 passes.
    if (r.info.fileLength > blocks * tagged::kDataSize
        || (blocks > 0 && r.info.fileLength <= (blocks - 1) * tagged::kDataSize)) {
        r.fault = BootScanResult::Fault::Length;
        return r;
    }
    r.kind = BootScan::Tagged;
    r.imageStart = pos;
    return r;
}

QString bootScanFaultText(const BootScanResult& r)
{
    const QString otherKey = QStringLiteral(" (arquivo de outra chave ou danificado); nada foi enviado.");
    switch (r.fault) {
    case BootScanResult::Fault::None: return {};
    case BootScanResult::Fault::NoHeaderEnd: return QStringLiteral("o cabeçalho do arquivo não termina.");
    case BootScanResult::Fault::Checksum: return QStringLiteral("a soma de verificação do arquivo não confere.");
    case BootScanResult::Fault::NoHeaderBlock: return QStringLiteral("o arquivo não tem bloco de cabeçalho.");
    case BootScanResult::Fault::Length:
        return QStringLiteral("o cabeçalho diz %1 bytes e o arquivo tem %2 blocos de 32")
                   .arg(r.info.fileLength)
                   .arg(r.imageBlocks)
               + otherKey;
    case BootScanResult::Fault::BlockCount:
        return QStringLiteral("o cabeçalho diz %1 blocos e o arquivo tem %2").arg(r.info.blockCount).arg(r.imageBlocks)
               + otherKey;
    case BootScanResult::Fault::UnknownTarget:
        return QStringLiteral("o dispositivo do cabeçalho (%1) é desconhecido").arg(bootTargetText(r.info.targetType))
               + otherKey;
    }
    return {};
}

// Returns a default-constructed header unless the file has at least kSize bytes, '[' first and ']'
// at kSize - 1; an unknown prefix also leaves the fields at their defaults. The ranges are
// inclusive and match the offsets makeBracketBootFile writes.
BracketHeader readBracketHeader(QByteArrayView file)
{
    BracketHeader h;
    if (file.size() < BracketHeader::kSize || file[0] != '[' || file[BracketHeader::kSize - 1] != ']')
        return h;
    const auto text = [&file](int from, int to) { return fromWire(file.sliced(from, to - from + 1)); };
    static constexpr char kKind1[] = "[Delmaravic bootloader V1.";
    static constexpr char kKind2[] = "[Quillonex file bootloader b01.00 firmware V";
    if (file.startsWith(QByteArrayView(kKind1))) {
        h.kind = 1;
        // Characters 24 to 26 are the prefix's "1." plus the minor digit written at 26. Wrapping
        // them in '0' turns minor '5' into "01.50".
        h.bootVersion = QLatin1Char('0') + text(24, 26) + QLatin1Char('0');
        h.revision = text(44, 44);
        h.firmwareVersion = text(45, 48);
        h.date = text(28, 35);
    } else if (file.startsWith(QByteArrayView(kKind2))) {
        h.kind = 2;
        // Characters 29 to 31 lie inside the fixed prefix, so every file of this kind reads
        // "01.00"; this form stores no date.
        h.bootVersion = QLatin1Char('0') + text(29, 31) + QLatin1Char('0');
        h.firmwareVersion = text(44, 48);
        h.date = QStringLiteral("--/--/--");
    }
    return h;
}

// Parses with the C locale, so a dot is the decimal mark even though pt_BR is the default locale:
// "01.50" gives 1.5. Unparsable text gives 0.0.
double versionNumber(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

// Writes the tag as four little-endian bytes, then at most kDataSize data bytes, then 0xFF filling
// up to kRecordSize. A short last image slice and the two checksum bytes are padded this way.
QByteArray taggedRecord(std::uint32_t tag, QByteArrayView data32)
{
    QByteArray r;
    for (int i = 0; i < 4; ++i)
        r += static_cast<char>((tag >> (8 * i)) & 0xFF);
    r += data32.first(std::min<qsizetype>(data32.size(), tagged::kDataSize));
    r += QByteArray(tagged::kRecordSize - r.size(), static_cast<char>(0xFF));
    return r;
}

QByteArray taggedHeaderRecords(const BootFileInfo& info, const BootKey& key)
{
    QByteArray bytes = info.headerBytes();
    const qsizetype blocks = std::max<qsizetype>(2, (bytes.size() + tagged::kDataSize - 1) / tagged::kDataSize);
    bytes.append(QByteArray(blocks * tagged::kDataSize - bytes.size(), '\0'));
    QByteArray out;
    for (qsizetype b = 0; b < blocks && b < tagged::kCollectMax / tagged::kDataSize; ++b) {
        std::array<std::uint8_t, tagged::kDataSize> block{};
        std::memcpy(block.data(), bytes.constData() + b * tagged::kDataSize, block.size());
        scrambleHeaderBlock(block.data(), key);
        out += taggedRecord(tagged::kHeaderFirst + static_cast<std::uint32_t>(b),
                            QByteArrayView(reinterpret_cast<const char*>(block.data()), tagged::kDataSize));
    }
    return out;
}

QByteArray taggedChecksumRecord(QByteArrayView records)
{
    std::uint16_t sum = 0;
    for (char c : records)
        sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(c));
    const char data[2] = {static_cast<char>(sum & 0xFF), static_cast<char>(sum >> 8)};
    return taggedRecord(tagged::kChecksumTag, QByteArrayView(data, 2));
}

QByteArray makeTaggedBootFile(BootFileInfo info, QByteArrayView image, const BootKey& key, bool checksum)
{
    // Length and block count are recomputed from the image, overriding the caller's values, so the
    // reader's BlockCount and Length checks pass.
    info.fileLength = static_cast<std::uint32_t>(image.size());
    info.blockCount = static_cast<std::uint16_t>((image.size() + tagged::kDataSize - 1) / tagged::kDataSize);
    QByteArray records = taggedHeaderRecords(info, key);
    for (qsizetype at = 0, n = 0; at < image.size(); at += tagged::kDataSize, ++n)
        records += taggedRecord(0x1000 + static_cast<std::uint32_t>(n),
                                image.sliced(at, std::min<qsizetype>(tagged::kDataSize, image.size() - at)));
    // No target text contains '}', so the reader's first '}' ends this header. The checksum covers
    // header and image records but not this text, matching what the reader sums.
    QByteArray file = "{BootFile Creator v1.0; " + toWire(info.targetText()) + "}";
    file += records;
    if (checksum)
        file += taggedChecksumRecord(records);
    return file;
}

// Kind 1 puts the minor digit at 26 and an 8-character date at 28, pads to 44, then adds the
// revision at 44 and four firmware characters. Any other kind puts five firmware characters at 44.
// Padding to kSize - 1 and then ']' places the bracket where both readers look for it.
QByteArray makeBracketBootFile(int kind, QByteArrayView firmware, QByteArrayView image, char bootMinor,
                               QByteArrayView date, char revision)
{
    QByteArray h;
    if (kind == 1) {
        h = "[Delmaravic bootloader V1.";
        h += bootMinor;
        h += ' ';
        h += date.first(std::min<qsizetype>(8, date.size()));
        h = h.leftJustified(44, ' ');
        h += revision;
        h += firmware.first(std::min<qsizetype>(4, firmware.size()));
    } else {
        h = "[Quillonex file bootloader b01.00 firmware V";
        h += firmware.first(std::min<qsizetype>(5, firmware.size()));
    }
    h = h.leftJustified(BracketHeader::kSize - 1, ' ');
    h += ']';
    h += image;
    return h;
}

} // namespace qln
