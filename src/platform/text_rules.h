#pragma once
// The text rules everybody shares: hexadecimal digits, dotted IPv4 addresses
// and MAC addresses.

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace qln {

// Upper-case hexadecimal digit of a nibble.
constexpr char hexDigit(unsigned v)
{
    return "0123456789ABCDEF"[v & 0x0F];
}
// Value of a hexadecimal digit in either case, or -1.
constexpr int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
constexpr int hexValue(std::uint8_t c)
{
    return hexValue(static_cast<char16_t>(c));
}
constexpr int hexValue(char c)
{
    return hexValue(static_cast<char16_t>(static_cast<unsigned char>(c)));
}
inline int hexValue(QChar c)
{
    return hexValue(c.unicode());
}
// The byte written as two hexadecimal digits at `pos` of `text`, or -1 when
// the text is too short or a digit is not hexadecimal.
int hexByteAt(QByteArrayView text, qsizetype pos);
// The number written in hexadecimal in the whole of `text`, or -1 when it is
// empty, longer than 8 digits or holds another character.
long long hexNumber(QByteArrayView text);

using Ipv4Octets = std::array<std::uint8_t, 4>; // first octet first
using MacOctets = std::array<std::uint8_t, 8>;  // first octet first

// Dotted IPv4 text: at most 16 characters, only digits and '.', exactly three
// dots, every number at most 255 and the last one not empty (an empty number
// elsewhere counts as 0). Anything else gives no value.
std::optional<Ipv4Octets> parseDottedIpv4(QStringView text);
QString formatDottedIpv4(const Ipv4Octets& ip);
// The four octets as one number, first octet in the highest byte, so that
// numeric order is address order.
constexpr std::uint32_t ipv4Key(const Ipv4Octets& ip)
{
    return (std::uint32_t{ip[0]} << 24) | (std::uint32_t{ip[1]} << 16) | (std::uint32_t{ip[2]} << 8) | ip[3];
}

// MAC text: at most the first 24 characters are read; ':' is skipped and the
// other characters are taken in pairs as hexadecimal octets (either case).
// Valid with exactly 6 or 8 octets and nothing left over; 6 octets come back
// with two zero octets after them.
std::optional<MacOctets> parseMacOctets(QStringView text);
// The same as one value with the first octet in the lowest byte.
std::optional<std::uint64_t> parseMac(QStringView text);
// First six octets of a MAC value as "00:40:9D:0A:0B:0C".
QString formatMac(std::uint64_t mac);
// The six octets as a number with the first octet highest (address order).
constexpr std::uint64_t macKey(std::uint64_t mac)
{
    std::uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = (key << 8) | ((mac >> (8 * i)) & 0xFF);
    return key;
}

} // namespace qln
