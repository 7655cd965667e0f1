/*
 * Helpers the tests share. waitUntil keeps the Qt event loop running while it polls a condition.
 * replyFrame builds a reply frame with its length and checksum. outputDir picks and creates a
 * folder for files a run leaves behind.
 */
#include "support/test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace qln::test {

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is checked before the clock, so one that already holds returns true even with
    // a timeout of 0.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

QByteArray replyFrame(const QByteArray& payload, bool withCr)
{
    QByteArray f = ">!" + QByteArray::number(payload.size(), 16).toUpper().rightJustified(4, '0') + payload;
    unsigned sum = 0;
    // The sum starts at index 1, so it leaves out '>'. For payload "12" the frame is ">!000212",
    // the sum is 0x146, and "46" is appended.
    for (int i = 1; i < f.size(); ++i)
        sum += static_cast<unsigned char>(f[i]);
    f += QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0');
    if (withCr)
        f += '\r';
    return f;
}

QString outputDir()
{
    QString dir = qEnvironmentVariable("QLN_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QDir().mkpath(dir);
    return dir;
}

} // namespace qln::test
