#pragma once
// A pseudo-terminal pair standing in for a serial device: the console opens
// the slave side by its path, the test plays the device on the master side.

#include "support/test_util.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace qln::test {

struct PtyPair {
    int master = -1;
    QString path;

    PtyPair()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = QString::fromLocal8Bit(name);
        ::close(slave);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() { unplug(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master >= 0; }
    // The device goes away: the slave side hangs up and its node vanishes.
    void unplug()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // The device sends.
    bool send(const QByteArray& bytes) const
    {
        return ::write(master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }
    // What the console wrote, once `count` bytes have come (or the wait ends).
    QByteArray receive(int count, int timeoutMs = 3000) const
    {
        QByteArray got;
        waitUntil(
            [&] {
                char buf[512];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, static_cast<qsizetype>(n));
                return got.size() >= count;
            },
            timeoutMs);
        return got;
    }
};

} // namespace qln::test
