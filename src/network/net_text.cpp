#include "network/net_text.h"

namespace qln {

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
                return std::nullopt;   // a fourth dot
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
    if (part != 3 || digits == 0)
        return std::nullopt;
    ip[3] = static_cast<std::uint8_t>(value);
    return ip;
}

QString formatDottedIpv4(const Ipv4Octets& ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

static int hexNibble(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

std::optional<MacOctets> parseMacOctets(QStringView text)
{
    MacOctets mac{};
    std::size_t count = 0;
    int high = -1;   // first nibble of a pair still waiting for its second
    for (QChar c : text.left(24)) {
        if (c == QLatin1Char(':'))
            continue;
        const int v = hexNibble(c);
        if (v < 0)
            return std::nullopt;
        if (high < 0) {
            high = v;
            continue;
        }
        if (count == mac.size())
            return std::nullopt;
        mac[count++] = static_cast<std::uint8_t>((high << 4) | v);
        high = -1;
    }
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

std::uint32_t versionToNumber(QStringView text)
{
    // Unsigned arithmetic: an absurdly long number wraps instead of overflowing.
    std::uint32_t w = 100000000;
    std::uint32_t r = 0;
    std::uint32_t n = 0;
    int dots = 0;
    bool inDigits = false;
    bool letterSeen = false;
    bool digitAfterLetter = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '.')
            ++dots;
        if (u >= '0' && u <= '9') {
            inDigits = true;
            if (letterSeen)
                digitAfterLetter = true;
            n = n * 10 + (u - '0');
            continue;
        }
        const bool hexLetter = (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (hexLetter && !letterSeen && dots >= 2) {
            letterSeen = true;
            const char16_t upper = (u >= 'a') ? static_cast<char16_t>(u - 'a' + 'A') : u;
            r += static_cast<std::uint32_t>(upper - 'A') * w;
            w /= 100;
            continue;
        }
        if (inDigits) {
            r += n * w;
            w /= 100;
            n = 0;
            inDigits = false;
        }
    }
    if (inDigits) {
        r += n * w;
        w /= 100;
    }
    if (letterSeen) {
        if (digitAfterLetter)
            r += 99 * w;
    } else {
        r += 99 * w;
        w /= 100;
        r += 99 * w;
    }
    return r;
}

QString padText(const QString& text, int length, QChar fill, QChar side)
{
    if (text.size() >= length)
        return text;
    return side == QLatin1Char('R') ? text.leftJustified(length, fill) : text.rightJustified(length, fill);
}

int hostLetterIndex(QStringView hostName, int count)
{
    if (count <= 0)
        return -1;
    for (qsizetype i = 0; i + 1 < hostName.size(); ++i) {
        const QChar c = hostName[i];
        int index = 0;
        if (c == QLatin1Char(':'))
            index = hostName[i + 1].unicode() - 'A';
        else if (c == QLatin1Char('Z') && hostName.size() >= 5)
            index = hostName[4].unicode() - 'A';
        else if (c == QLatin1Char('Z'))
            return -1;
        else
            continue;
        return std::clamp(index, 0, count - 1);
    }
    return -1;
}

} // namespace qln
