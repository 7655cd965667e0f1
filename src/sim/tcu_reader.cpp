/*
 * Runs a simulated tag reader on the master side of a pseudo-terminal pair. open creates the pair
 * and a read notifier. readAll collects incoming bytes, consumes identify frames and, unless
 * answering is off, replies and starts the tag timer. playNext sends the list one tag per tick,
 * and every outgoing frame is built by frame with its checksum. close stops the timer and closes
 * both descriptors.
 */
#include "sim/tcu_reader.h"

#include "sim/pty_pair.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace qln::sim {

TcuReader::TcuReader(QObject* parent) : QObject(parent)
{
    connect(&playTimer_, &QTimer::timeout, this, &TcuReader::playNext);
}

TcuReader::~TcuReader()
{
    close();
}

QByteArray TcuReader::frame(char kind, const QByteArray& payload)
{
    // For frame('#', "F") the sum of "#F$" is 35+70+36 = 141 = 0x8D, giving "(#F$8D)".
    QByteArray f = QByteArray(1, kind) + payload + '$';
    unsigned sum = 0;
    for (char c : f)
        sum += static_cast<unsigned char>(c);
    return '(' + f + QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0') + ')';
}

QString TcuReader::open()
{
    // A second open returns the existing path instead of making a new pair.
    if (master_ >= 0)
        return path_;
    PtyPair pair;
    if (!openPtyPair(&pair))
        return {};
    master_ = pair.master;
    slave_ = pair.slave;
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TcuReader::readAll);
    path_ = pair.path;
    return path_;
}

void TcuReader::close()
{
    playTimer_.stop();
    delete notifier_;
    notifier_ = nullptr;
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

bool TcuReader::write(const QByteArray& bytes)
{
    return master_ >= 0 && ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

bool TcuReader::sendTag(const QByteArray& tag)
{
    return write(frame('#', "R" + tag));
}

void TcuReader::playTags(const QStringList& tags, int everyMs)
{
    tags_ = tags;
    next_ = 0;
    playTimer_.setInterval(std::max(10, everyMs));
    // Starts at once only if an identify has already arrived; otherwise readAll starts the timer
    // after the first answered identify.
    if (identifies_ > 0 && !tags_.isEmpty())
        playTimer_.start();
}

void TcuReader::playNext()
{
    if (tags_.isEmpty()) {
        playTimer_.stop();
        return;
    }
    sendTag(tags_.at(next_).toLatin1());
    // The index wraps, so the list repeats until it is replaced.
    next_ = (next_ + 1) % static_cast<int>(tags_.size());
}

void TcuReader::readAll()
{
    char buf[512];
    // At most 64 reads of 512 bytes per notification; afterwards only the last 4096 bytes are
    // kept.
    for (int i = 0; i < 64 && master_ >= 0; ++i) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        received_.append(buf, static_cast<qsizetype>(n));
    }
    if (received_.size() > 4096)
        received_.remove(0, received_.size() - 4096);
    const QByteArray identify = frame('%', "F");
    qsizetype at = 0;
    while ((at = received_.indexOf(identify)) >= 0) {
        received_.remove(0, at + identify.size());
        ++identifies_;
        // Identifies that are not answered are still counted and consumed.
        if (!answering_)
            continue;
        QByteArray reply = frame('#', "F");
        if (corrupt_)
            reply[reply.size() - 2] = reply.at(reply.size() - 2) == '0' ? '1' : '0';
        write(reply);
        Q_EMIT identified();
        if (!tags_.isEmpty() && !playTimer_.isActive())
            playTimer_.start();
    }
}

} // namespace qln::sim
