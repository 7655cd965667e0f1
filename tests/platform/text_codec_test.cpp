// toWire/fromWire take short cuts for the common text; whatever the text,
// they give what the Windows-1252 codec itself gives.
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Reference reader; when this Qt build has no Windows-1252 codec the decoder is invalid and
// Latin-1 is used instead, so the expectations then follow Latin-1.
QString codecDecode(QByteArrayView bytes)
{
    QStringDecoder dec("windows-1252");
    return dec.isValid() ? dec.decode(bytes) : QString::fromLatin1(bytes);
}

QByteArray codecEncode(const QString& text)
{
    // Reference writer with the same Latin-1 fallback when the encoder is invalid.
    QStringEncoder enc("windows-1252");
    return enc.isValid() ? QByteArray(enc.encode(text)) : text.toLatin1();
}

TEST(TextCodec, EveryByteReadsAsTheCodecReadsIt)
{
    QByteArray all;
    // Each byte is read alone and is also appended to one 256-byte buffer, so both single-byte
    // input and one long mixed input are compared.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        all += byte;
        EXPECT_EQ(qln::fromWire(QByteArrayView(&byte, 1)), codecDecode(QByteArrayView(&byte, 1))) << b;
    }
    EXPECT_EQ(qln::fromWire(all), codecDecode(all));
    EXPECT_EQ(qln::fromWire("Pre\xE7o \x80 10,00;\r\n"), QStringLiteral("Preço € 10,00;\r\n"));
    // An empty view must give a null result exactly when the codec gives one, and an empty string
    // either way.
    EXPECT_EQ(qln::fromWire(QByteArrayView()).isNull(), codecDecode(QByteArrayView()).isNull());
    EXPECT_TRUE(qln::fromWire(QByteArrayView()).isEmpty());
}

TEST(TextCodec, TextIsWrittenAsTheCodecWritesIt)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("ABC;123\r\n"),
        QStringLiteral("Operação concluída: ÀÉÎÕÜ çñ ÿ"),
        QStringLiteral("€ – “aspas” ‰ Š œ Ÿ"),            // characters of the bytes 0x80..0x9F
        QStringLiteral("ação ł Ω"),                       // characters Windows-1252 lacks
        QString(QChar(0x81)) + QChar(0x9D) + QChar(0xA0), // C1 controls and the no-break space
        QStringLiteral("😀 fim"),
    };
    // Some cases hold characters Windows-1252 cannot write, so whatever the encoder puts in their
    // place must match as well.
    for (const QString& text : cases)
        EXPECT_EQ(qln::toWire(text), codecEncode(text)) << text.toStdString();
    QString latin;
    // Every code point 0..255, including the C1 range where Windows-1252 and Latin-1 differ.
    for (int c = 0; c < 256; ++c)
        latin += QChar(c);
    EXPECT_EQ(qln::toWire(latin), codecEncode(latin));
}

} // namespace
