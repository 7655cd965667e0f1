#pragma once
// A TCU tag reader on the master side of a pseudo-terminal: it answers the
// identify request and sends tag reads when told.

#include "platform/pty_pair.h"
#include "tools/tcu_frames.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace qln::test {

class TcuFake {
public:
    PtyPair pty;
    QByteArray received;
    int identifies = 0;
    bool answer = true;
    QByteArray identifyReply = tcuReplyFrame("F");

    TcuFake()
    {
        if (!pty.ok())
            return;
        notifier_ = std::make_unique<QSocketNotifier>(pty.master, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
    }
    // Reads what the console wrote and answers every identify request.
    void read()
    {
        char buf[256];
        ssize_t n = 0;
        while (pty.master >= 0 && (n = ::read(pty.master, buf, sizeof buf)) > 0)
            received.append(buf, static_cast<qsizetype>(n));
        const QByteArray identify = tcuRequestFrame("F");
        qsizetype at = 0;
        while ((at = received.indexOf(identify)) >= 0) {
            received.remove(at, identify.size());
            ++identifies;
            if (answer)
                pty.send(identifyReply);
        }
    }
    void sendTag(const QByteArray& tag) { pty.send(tcuReplyFrame("R" + tag)); }
    // The reader is pulled out.
    void unplug()
    {
        notifier_.reset();
        pty.unplug();
    }

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace qln::test
