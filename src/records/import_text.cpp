/*
 * Decides a file's encoding and returns its Windows-1252 bytes or the first line that cannot be
 * converted. ASCII without a byte order mark comes back unchanged. Anything else is decoded as
 * UTF-8, and a decoding error refuses the file only when the mark claimed UTF-8. Decoded text is
 * encoded line by line with toWire and checked by a round trip through fromWire.
 */
#include "records/import_text.h"

#include "platform/text_codec.h"

#include <QList>
#include <QStringDecoder>

namespace qln {

namespace {

bool hasHighBytes(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

ImportText importText(QByteArrayView bytes)
{
    ImportText out;
    // The UTF-8 byte order mark; it is dropped before decoding and never reaches wire.
    const bool bom = bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"));
    if (!bom && !hasHighBytes(bytes)) {
        out.wire = bytes.toByteArray();
        return out;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bom ? bytes.sliced(3) : bytes);
    if (utf8.hasError()) {
        if (bom) {
            out.badLine = 1;
            out.badReason = QStringLiteral("o arquivo começa como UTF-8 mas não é UTF-8 válido");
        } else {
            out.wire = bytes.toByteArray(); // Windows-1252 as it stands
        }
        return out;
    }
    out.utf8 = true;
    // Line by line, so that a character Windows-1252 lacks names its line.
    int line = 1;
    qsizetype from = 0;
    // The <= makes the text after the last newline a piece too, even when empty. Example: "a\nb\n"
    // (size 4) gives "a", then "b", then "" at from 4; no newline follows the empty last piece, so
    // the output is "a\nb\n" again.
    while (from <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        const QString piece = text.mid(from, end - from);
        const QByteArray wire = toWire(piece);
        if (fromWire(wire) != piece) {
            for (qsizetype i = 0; i < piece.size(); ++i) {
                // A surrogate pair is tested as one character, so the message names the whole code
                // point, not one of its halves.
                const qsizetype n = piece.at(i).isHighSurrogate() && i + 1 < piece.size() ? 2 : 1;
                const QString ch = piece.mid(i, n);
                if (fromWire(toWire(ch)) != ch) {
                    out.badLine = line;
                    out.badReason = QStringLiteral("o caractere '%1' (U+%2) não existe em Windows-1252")
                                        .arg(ch)
                                        .arg(QString::number(ch.toUcs4().value(0), 16)
                                                 .toUpper()
                                                 .rightJustified(4, QLatin1Char('0')));
                    out.wire.clear();
                    return out;
                }
                i += n - 1;
            }
        }
        out.wire += wire;
        if (end < text.size())
            out.wire += '\n';
        from = end + 1;
        ++line;
    }
    return out;
}

} // namespace qln
