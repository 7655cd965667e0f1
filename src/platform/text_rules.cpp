/*
 * Reads and writes the shared text forms: hexadecimal bytes and numbers, dotted IPv4 and MAC
 * addresses. Failure comes back as -1 or as an empty optional, never as an exception. The MAC
 * parser feeds parseMac, which packs the octets with the first one in the lowest byte, and
 * formatMac reads that same layout back.
 */
#include "platform/text_rules.h"

namespace qln {

int hexByteAt(QByteArrayView text, qsizetype pos)
{
    // Two characters are needed from pos: in a 4-byte text, pos 3 fails because 3 + 2 > 4.
    if (pos < 0 || pos + 2 > text.size())
        return -1;
    const int hi = hexValue(text[pos]);
    const int lo = hexValue(text[pos + 1]);
    // "3F" gives (3 << 4) | 15 = 63.
    return hi < 0 || lo < 0 ? -1 : (hi << 4) | lo;
}

long long hexNumber(QByteArrayView text)
{
    // Eight digits at most keep the value within 32 bits, so -1 never stands for a real number.
    if (text.isEmpty() || text.size() > 8)
        return -1;
    long long v = 0;
    for (char c : text) {
        const int d = hexValue(c);
        if (d < 0)
            return -1;
        v = (v << 4) | d;
    }
    return v;
}

std::optional<Ipv4Octets> parseDottedIpv4(QStringView text)
{
    // "255.255.255.255" has 15 characters; 16 leaves room for one leading zero.
    if (text.size() > 16)
        return std::nullopt;
    Ipv4Octets ip{};
    int part = 0;
    unsigned value = 0;
    int digits = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (part == 3)
                return std::nullopt; // a fourth dot
            // An empty part between dots stores 0: "1..2.3" gives 1, 0, 2, 3.
            ip[static_cast<std::size_t>(part++)] = static_cast<std::uint8_t>(value);
            value = 0;
            digits = 0;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            value = value * 10 + static_cast<unsigned>(c.unicode() - '0');
            ++digits;
            if (value > 255)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // "1.2.3." reaches the end with three dots but no digits after the last one, so it is refused.
    if (part != 3 || digits == 0)
        return std::nullopt;
    ip[3] = static_cast<std::uint8_t>(value);
    return ip;
}

QString formatDottedIpv4(const Ipv4Octets& ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

std::optional<MacOctets> parseMacOctets(QStringView text)
{
    MacOctets mac{};
    std::size_t count = 0;
    int high = -1; // first nibble of a pair still waiting for its second
    // Characters after the 24th are never read.
    for (QChar c : text.left(24)) {
        if (c == QLatin1Char(':'))
            continue;
        const int v = hexValue(c);
        if (v < 0)
            return std::nullopt;
        if (high < 0) {
            high = v;
            continue;
        }
        // A ninth octet refuses the text.
        if (count == mac.size())
            return std::nullopt;
        mac[count++] = static_cast<std::uint8_t>((high << 4) | v);
        high = -1;
    }
    // A lone nibble left over, or a count other than 6 or 8, refuses the text.
    if (high >= 0 || (count != 6 && count != 8))
        return std::nullopt;
    return mac;
}

std::optional<std::uint64_t> parseMac(QStringView text)
{
    const auto octets = parseMacOctets(text);
    if (!octets)
        return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < octets->size(); ++i)
        v |= std::uint64_t{(*octets)[i]} << (8 * i);
    return v;
}

QString formatMac(std::uint64_t mac)
{
    QString out;
    out.reserve(17);
    for (int i = 0; i < 6; ++i) {
        if (i)
            out += QLatin1Char(':');
        const unsigned octet = (mac >> (8 * i)) & 0xFF;
        out += QLatin1Char("0123456789ABCDEF"[octet >> 4]);
        out += QLatin1Char("0123456789ABCDEF"[octet & 0x0F]);
    }
    return out;
}

} // namespace qln
