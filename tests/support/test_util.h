#pragma once
// Small helpers shared by the tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

namespace qln::test {

// Processes events until `done` holds or `timeoutMs` of real time pass.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Builds a reply frame ">!" + length + payload + checksum + CR.
QByteArray replyFrame(const QByteArray& payload, bool withCr = true);

// Folder for files a person may want to look at after a run.
QString outputDir();

} // namespace qln::test

// Readable values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QLatin1Char(' ')).toStdString() << ']';
}
