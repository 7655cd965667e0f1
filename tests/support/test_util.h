#pragma once
// Small helpers shared by the tests.

#include <QByteArray>
#include <QString>

#include <functional>

namespace qln::test {

// Processes events until `done` holds or `timeoutMs` of real time pass.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Builds a reply frame ">!" + length + payload + checksum + CR.
QByteArray replyFrame(const QByteArray& payload, bool withCr = true);

// Folder for files a person may want to look at after a run.
QString outputDir();

} // namespace qln::test
