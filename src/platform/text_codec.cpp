#include "platform/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace qln {

namespace {

// The codec's own conversions: what the fast paths below must equal.
QByteArray encodeSlowly(const QString& text)
{
    QStringEncoder enc("windows-1252");
    if (!enc.isValid())
        return text.toLatin1();
    return enc.encode(text);
}

QString decodeSlowly(QByteArrayView bytes)
{
    QStringDecoder dec("windows-1252");
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

// Windows-1252 is one byte a character: each byte's character, as the codec
// itself decodes it, taken once. A byte the codec does not turn into exactly
// one UTF-16 unit is marked, and text holding it goes through the codec.
constexpr char16_t kThroughCodec = 0xFFFF;

const std::array<char16_t, 256>& byteTable()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString c = decodeSlowly(QByteArrayView(&byte, 1));
            t[static_cast<std::size_t>(b)] =
                c.size() == 1 && c[0].unicode() != kThroughCodec ? c[0].unicode() : kThroughCodec;
        }
        return t;
    }();
    return table;
}

// Characters Windows-1252 writes as the byte of the same number: ASCII and
// U+00A0..U+00FF (the bytes 0x80..0x9F are other characters).
bool sameAsLatin1(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && (u < 0xA0 || u > 0xFF))
            return false;
    }
    return true;
}

} // namespace

QByteArray toWire(const QString& text)
{
    if (sameAsLatin1(text))
        return text.toLatin1();
    return encodeSlowly(text);
}

QString fromWire(QByteArrayView bytes)
{
    const std::array<char16_t, 256>& table = byteTable();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (const char b : bytes) {
        const char16_t c = table[static_cast<unsigned char>(b)];
        if (c == kThroughCodec)
            return decodeSlowly(bytes);
        *to++ = c;
    }
    return out;
}

} // namespace qln
