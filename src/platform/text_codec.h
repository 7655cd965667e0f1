#pragma once
// Text on the wire and in files is Windows-1252. These are the only places
// where it is converted to and from the program's own strings.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qln {

QByteArray toWire(const QString& text);
QString fromWire(QByteArrayView bytes);

} // namespace qln
