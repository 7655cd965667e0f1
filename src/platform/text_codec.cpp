#include "platform/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qln {

QByteArray toWire(const QString& text)
{
    QStringEncoder enc("windows-1252");
    if (!enc.isValid())
        return text.toLatin1();
    QByteArray out = enc.encode(text);
    return out;
}

QString fromWire(QByteArrayView bytes)
{
    QStringDecoder dec("windows-1252");
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

} // namespace qln
