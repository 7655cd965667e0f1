/*
 * Builds and parses wire text: 8-bit byte sums, two-digit upper-case hex, replies framed in two
 * styles, fixed-width decimal and padded fields. The hex and decimal field parsers read a window
 * of a string and return -1 for an out-of-range window or any bad character.
 */
#include "sim/wire.h"

namespace qln::sim {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

std::uint8_t sum8(QByteArrayView bytes)
{
    unsigned s = 0;
    for (char c : bytes)
        s += static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(s & 0xFF);
}

QByteArray hex2(unsigned v)
{
    QByteArray out(2, '0');
    out[0] = kHex[(v >> 4) & 0x0F];
    out[1] = kHex[v & 0x0F];
    return out;
}

QByteArray hexBytes(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        out += hex2(static_cast<unsigned char>(c));
    return out;
}

// The frame is ">!", four hex digits of the payload length, the payload, then the checksum over
// everything after '>'. Payload "AB" sums "!0002AB" to 358, which is 0x66, giving ">!0002AB66\r".
QByteArray angleReply(QByteArrayView payload)
{
    QByteArray f;
    f.reserve(payload.size() + 9);
    f += ">!";
    const auto n = static_cast<unsigned>(payload.size());
    f += hex2(n >> 8);
    f += hex2(n & 0xFF);
    f += payload;
    f += hex2(sum8(QByteArrayView(f).sliced(1)));
    f += '\r';
    return f;
}

// The checksum covers only the payload, not the brackets.
QByteArray parenReply(QByteArrayView payload)
{
    QByteArray f = "(";
    f += payload;
    f += hex2(sum8(payload));
    f += ')';
    return f;
}

// Negative values become 0, short values are zero-padded and long ones keep their rightmost
// digits: (7, 3) gives "007" and (12345, 3) gives "345".
QByteArray digits(long long value, int width)
{
    if (value < 0)
        value = 0;
    QByteArray d = QByteArray::number(value);
    if (d.size() > width)
        return d.right(width);
    return d.rightJustified(width, '0');
}

// Cuts to `width` or pads on the right: ("AB", 4, '0') gives "AB00".
QByteArray fixed(QByteArrayView text, int width, char pad)
{
    QByteArray out = (text.size() > width ? text.first(width) : text).toByteArray();
    if (out.size() < width)
        out.append(width - out.size(), pad);
    return out;
}

// The window pos..pos+len must lie inside `text`, and each character must give a non-negative
// hexValue; each digit shifts the result 4 bits.
int hexField(QByteArrayView text, int pos, int len)
{
    if (pos < 0 || len <= 0 || pos + len > text.size())
        return -1;
    int v = 0;
    for (int i = 0; i < len; ++i) {
        const int h = hexValue(text[pos + i]);
        if (h < 0)
            return -1;
        v = (v << 4) | h;
    }
    return v;
}

// Digits only, no sign: ("x233", 1, 3) gives 233, and a space anywhere in the window gives -1.
long long decField(QByteArrayView text, int pos, int len)
{
    if (pos < 0 || len <= 0 || pos + len > text.size())
        return -1;
    long long v = 0;
    for (int i = 0; i < len; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace qln::sim
