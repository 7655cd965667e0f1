/*
 * Runs the simulated device on the Qt event loop, with a TCP listener and a pseudo-terminal each
 * served by a Line. A Line splits incoming bytes between its request reader and the boot monitor,
 * and queues outgoing bytes with latency, block streaming, split writes and 9600-baud pacing.
 * Decoded requests go through handleRequest into process(), which counts and logs them, applies
 * the request faults, asks the Responder, applies the reply faults to each reply frame and adds
 * first-answer lateness. A 100 ms timer moves the Station on by the time passed on the clock, and
 * exchange() runs the same request path without any connection.
 */
#include "sim/simulator.h"

#include "sim/pty_pair.h"
#include "sim/wire.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/ioctl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qln::sim {

// One connection of the device: its own request reader, and an output
// queue that applies latency, splitting and serial pacing.
class Line : public QObject {
public:
    // Frames decoded by this line's reader go to handleRequest together with this line, so each
    // answer is queued back on the connection that asked.
    Line(Simulator& sim, Peer peer) : peer(std::move(peer)), sim_(sim)
    {
        clock_.start();
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
        reader_.onFrame([this](const Request& r) { sim_.handleRequest(this, r); });
        reader_.onBadFrame([this](const QByteArray& why) { sim_.noteBadFrame(why); });
    }

    // Request frames go to the request reader; the Intel HEX records of a
    // firmware image, written raw, go to the boot monitor.
    void received(QByteArrayView bytes)
    {
        BootMonitor& monitor = sim_.responder_.bootMonitor();
        qsizetype from = 0;
        // While the monitor is idle, bytes stay pending for the reader until a ':' arrives. The
        // pending bytes are fed to the reader first, so it can tell whether a frame is open. Once
        // the monitor is busy, each byte goes to it, one at a time.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (!monitor.busy()) {
                if (c != ':')
                    continue;
                // A ':' inside a request frame belongs to the frame.
                if (i > from) {
                    // Flushing up to the ':' (excluding it) before asking midFrame() lets the
                    // reader's state include every earlier byte.
                    reader_.feed(bytes.sliced(from, i - from), clock_.elapsed());
                    from = i;
                }
                // `from` stays at the ':', so the colon reaches the reader with the next slice.
                if (reader_.midFrame())
                    continue;
            }
            // Marks this byte as taken by the monitor, so it is never also fed to the reader.
            from = i + 1;
            const QByteArray answer = monitor.feed(c);
            if (!answer.isEmpty())
                sim_.handleBootAnswer(this, answer);
        }
        // Whatever follows the last byte the monitor took goes to the reader.
        if (from < bytes.size())
            reader_.feed(bytes.sliced(from), clock_.elapsed());
    }

    // Queues an answer; a record file leaves in blocks, as a device reads it
    // from its memory.
    void send(const QByteArray& bytes, bool stream, int lateMs = 0)
    {
        const Faults f = sim_.options_.faults;
        // Negative settings count as 0. Example: latency 50, lateMs 200 and a clock at 1000 give
        // due 1250.
        const qint64 due = clock_.elapsed() + std::max(0, f.latencyMs) + std::max(0, lateMs);
        // Only TCP streams are cut into blocks. Example: 1200 bytes, block 512, gap 2 and due 1250
        // queue 512@1250, 512@1252 and 176@1254. A serial line sends the file as one chunk.
        if (stream && !serial()) {
            const qsizetype block = std::max(1, sim_.options_.fileBlockBytes);
            const qint64 gap = std::max(0, sim_.options_.fileGapMs);
            for (qsizetype i = 0, k = 0; i < bytes.size(); i += block, ++k)
                queue_.push_back(Chunk{bytes.mid(i, block), 0, due + gap * k, f.split});
        } else {
            queue_.push_back(Chunk{bytes, 0, due, f.split});
        }
        // Pumping at once lets a chunk that is already due leave without waiting for the timer.
        pump();
    }

    // The endpoint is closed only once pump() has emptied the queue, so queued answers go out
    // first.
    void closeWhenFlushed()
    {
        closing_ = true;
        pump();
    }

    // handleRequest counts replies here and compares the count with the closeAfter fault.
    int replies = 0;
    Peer peer;

protected:
    // Bytes written, 0 when the endpoint is full for now, -1 when it is gone.
    virtual qint64 writeRaw(const char* data, qint64 n) = 0;
    virtual void closeEndpoint() = 0;
    virtual bool serial() const { return false; }
    bool paced() const { return serial() && sim_.options_.pace; }
    Simulator& sim() { return sim_; }
    qint64 nowMs() const { return clock_.elapsed(); }

private:
    // `offset` is how much of `data` has been written. `due` is on this line's elapsed clock.
    // `split` is copied from the faults at queue time.
    struct Chunk {
        QByteArray data;
        qsizetype offset = 0;
        qint64 due = 0;
        bool split = false;
    };

    // Only ever brings the wake-up forward: a later due time never postpones an earlier one that
    // is pending.
    void schedule(qint64 ms)
    {
        const int wait = static_cast<int>(std::max<qint64>(ms, 0));
        if (!timer_.isActive() || timer_.remainingTime() > wait)
            timer_.start(wait);
    }

    // Chunks leave strictly in queue order. A chunk that is not yet due blocks everything behind
    // it, which is why answers behind a late one wait.
    void pump()
    {
        const qint64 now = clock_.elapsed();
        while (!queue_.empty()) {
            Chunk& c = queue_.front();
            if (c.due > now) {
                schedule(c.due - now);
                return;
            }
            qint64 n = c.data.size() - c.offset;
            // The sizes cycle through 1, 2 and 3 across all chunks of this line, because
            // splitRound_ is never reset.
            if (c.split)
                n = std::min<qint64>(n, 1 + (splitRound_++ % 3)); // 1, 2 or 3 bytes a write
            if (paced()) {
                // A piece reaches the console once it has crossed the line.
                n = std::min<qint64>(n, 16);
                // The piece starts crossing at the later of now and the moment the line freed.
                // Example: 16 bytes at now 100 with paceFreeAt_ 0 give 100 + 16 × 1.0417 ≈ 116.67,
                // so the next wake-up comes in 17 ms.
                if (holdUntil_ < 0)
                    holdUntil_ = std::max(paceFreeAt_, static_cast<double>(now)) + static_cast<double>(n) * kMsPerByte;
                if (static_cast<double>(now) < holdUntil_) {
                    schedule(static_cast<qint64>(std::ceil(holdUntil_ - static_cast<double>(now))));
                    return;
                }
            }
            const qint64 w = writeRaw(c.data.constData() + c.offset, n);
            // The endpoint is gone: everything queued is discarded.
            if (w < 0) {
                queue_.clear();
                return;
            }
            // The endpoint is full: retry in 5 ms. holdUntil_ is kept, so a paced piece is not
            // charged twice.
            if (w == 0) {
                schedule(5);
                return;
            }
            c.offset += w;
            if (paced()) {
                // Bytes not taken are credited back. Example: n 16, w 10 and holdUntil_ 116.67
                // leave the line free at about 110.42.
                paceFreeAt_ = holdUntil_ - static_cast<double>(n - w) * kMsPerByte;
                holdUntil_ = -1;
            }
            // Read before pop_front(), which destroys the chunk `c` refers to.
            const bool split = c.split;
            if (c.offset >= c.data.size())
                queue_.pop_front();
            if (split && !queue_.empty()) {
                // The next piece leaves in a write of its own, on the next
                // turn of the event loop: the console reads in between.
                schedule(0);
                return;
            }
        }
        // Reached only with an empty queue, since every early exit returns above.
        if (closing_) {
            closing_ = false;
            closeEndpoint();
        }
    }

    Simulator& sim_;
    RequestReader reader_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::deque<Chunk> queue_;
    // 10 bits a byte at 9600 baud
    static constexpr double kMsPerByte = 10000.0 / 9600.0;
    // The time at which the line finished carrying the last piece written.
    double paceFreeAt_ = 0;
    double holdUntil_ = -1; // the piece on the line arrives then
    unsigned splitRound_ = 0;
    bool closing_ = false;
};

namespace {

// Maps the listening port to the channel in Peer. Any other port, including a free one chosen for
// 0, gets "05".
QByteArray channelForPort(quint16 port)
{
    switch (port) {
    case 2001: return "04";
    case 857: return "06";
    default: return "05";
    }
}

class TcpLine final : public Line {
public:
    TcpLine(Simulator& sim, QTcpSocket* socket, Peer peer) : Line(sim, std::move(peer)), socket_(socket)
    {
        // Parenting the socket to the line means deleting the line also deletes the socket.
        socket_->setParent(this);
        // Small replies leave at once, and split pieces stay apart.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { received(socket_->readAll()); });
    }
    QTcpSocket* socket() const { return socket_; }
    void abortNow() { socket_->abort(); }
    // Requests the old console wrote before it left are still carried out,
    // as a device works through its input before it drops a connection.
    void takeRest()
    {
        // Picks up bytes already waiting without blocking, so requests sent before the replacement
        // are carried out and change the station.
        socket_->waitForReadyRead(0);
        if (socket_->bytesAvailable() > 0)
            received(socket_->readAll());
    }

protected:
    qint64 writeRaw(const char* data, qint64 n) override
    {
        if (socket_->state() != QAbstractSocket::ConnectedState)
            return -1;
        // flush() pushes each piece out now, so split pieces go in separate writes. A -1 from
        // write() is treated by pump() as a lost endpoint.
        const qint64 w = socket_->write(data, n);
        socket_->flush();
        return w;
    }
    void closeEndpoint() override { socket_->disconnectFromHost(); }

private:
    QTcpSocket* socket_;
};

class PtyLine final : public Line {
public:
    PtyLine(Simulator& sim, Peer peer) : Line(sim, std::move(peer)) { }
    ~PtyLine() override { shut(); }

    // Opens the pair; returns the slave's path or an empty text.
    QString open()
    {
        PtyPair pair;
        if (!openPtyPair(&pair))
            return {};
        master_ = pair.master;
        slave_ = pair.slave;
        notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readAll(); });
        return pair.path;
    }

protected:
    bool serial() const override { return true; }
    qint64 writeRaw(const char* data, qint64 n) override
    {
        if (master_ < 0)
            return -1;
        const ssize_t w = ::write(master_, data, static_cast<size_t>(n));
        if (w < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
        return w;
    }
    void closeEndpoint() override { shut(); }

private:
    void readAll()
    {
        if (paced()) {
            readPaced();
            return;
        }
        char buf[4096];
        // At most 64 reads of 4096 bytes per wake-up. It stops at end of data or at any error,
        // including EAGAIN.
        for (int i = 0; i < 64 && master_ >= 0; ++i) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                return;
            received(QByteArrayView(buf, n));
        }
    }
    // A paced line also carries the console's bytes at 9600 baud: what the
    // console wrote waits in the terminal until the line has taken it.
    void readPaced()
    {
        constexpr double kMsPerByte = 10000.0 / 9600.0;
        constexpr int kChunk = 16;
        const auto now = static_cast<double>(nowMs());
        int waiting = 0;
        // FIONREAD gives the bytes the console has written that are not yet read. With none
        // waiting, the line counts as idle.
        if (::ioctl(master_, FIONREAD, &waiting) != 0 || waiting <= 0) {
            lineBusy_ = false;
            return;
        }
        // Bytes are taken once they have crossed the line. A line that still
        // had bytes waiting goes on at its own pace however late this reader
        // wakes; one that was drained starts with the bytes now waiting.
        const double start = lineBusy_ ? readFreeAt_ : now;
        lineBusy_ = true;
        readFreeAt_ = start;
        // The number of bytes that have crossed the line since `start`.
        const int crossed = static_cast<int>((now - start) / kMsPerByte);
        // Fewer than a piece has crossed, so the notifier is disabled to stop it firing
        // repeatedly, and a timer wakes the reader later. Example: 40 waiting, an idle line and
        // now 500 give a wake-up at about 516.67, that is 17 ms. The lambda returns early if
        // shut() ran in between.
        if (crossed < std::min(waiting, kChunk)) {
            notifier_->setEnabled(false);
            const double due = start + std::min(waiting, kChunk) * kMsPerByte;
            QTimer::singleShot(static_cast<int>(std::ceil(due - now)), this, [this] {
                if (master_ < 0 || !notifier_)
                    return;
                notifier_->setEnabled(true);
                readAll();
            });
            return;
        }
        char buf[1024];
        // Reads no more than has crossed, is waiting, or fits the 1024-byte buffer.
        const int budget = std::min({crossed, waiting, static_cast<int>(sizeof buf)});
        const ssize_t n = ::read(master_, buf, static_cast<std::size_t>(budget));
        if (n <= 0) {
            lineBusy_ = false;
            return;
        }
        // Advanced by the bytes actually read, not set to now, so a late wake-up does not let the
        // reader skip ahead of the line's pace.
        readFreeAt_ = start + static_cast<double>(n) * kMsPerByte;
        lineBusy_ = n < waiting;
        received(QByteArrayView(buf, n));
        // Reads again at once, because crossed bytes may still be waiting beyond this read.
        if (master_ >= 0 && notifier_ && lineBusy_)
            readPaced();
    }
    // The notifier is disabled before deleteLater, and the descriptors are set to -1, so later
    // writes return -1 and pending timers return early.
    void shut()
    {
        if (notifier_) {
            notifier_->setEnabled(false);
            notifier_->deleteLater();
            notifier_ = nullptr;
        }
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
        slave_ = master_ = -1;
    }

    int master_ = -1;
    int slave_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    double readFreeAt_ = 0;
    bool lineBusy_ = false;
};

} // namespace

// ---------------------------------------------------------------- Simulator

Simulator::Simulator(const Options& options, QObject* parent)
    : QObject(parent), options_(options), station_(options.seed), responder_(station_)
{
    // The defaults are loaded first, then the options override firmware, family and living.
    station_.loadDefault();
    station_.firmware = options.firmware;
    station_.family = options.family;
    station_.living = options.living;
    ownClock_ = std::make_unique<SteadyClock>();
    clock_ = ownClock_.get();
    // This baseline makes the first tick advance the station only by the time since construction.
    lastTick_ = clock_->nowMs();
    ticker_ = new QTimer(this);
    ticker_->setInterval(100);
    connect(ticker_, &QTimer::timeout, this, &Simulator::tick);
    ticker_->start();
}

Simulator::~Simulator()
{
    // Detaching the socket from this first keeps its disconnected handler, whose context is this
    // Simulator, from running during teardown.
    if (auto* line = static_cast<TcpLine*>(tcpLine_.data())) {
        line->socket()->disconnect(this);
        delete line;
    }
    delete ptyLine_.data();
}

void Simulator::setFaults(const Faults& f)
{
    options_.faults = f;
    // The every-N counters restart, so the new settings count from the next request and reply.
    faultRequests_ = 0;
    faultReplies_ = 0;
}

void Simulator::setClock(const Clock* clock)
{
    // A null clock restores the steady clock. Rebasing lastTick_ stops a switch of clocks from
    // showing up as a jump in time.
    clock_ = clock ? clock : ownClock_.get();
    lastTick_ = clock_->nowMs();
}

void Simulator::tick()
{
    const Ms now = clock_->nowMs();
    // The station moves on by the real elapsed time, not by 100 ms, so a late tick catches up.
    const Ms delta = now - lastTick_;
    lastTick_ = now;
    station_.advance(static_cast<std::int64_t>(delta));
}

quint16 Simulator::listenTcp(quint16 port, const QHostAddress& address)
{
    if (!server_) {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, &Simulator::acceptTcp);
    }
    // Listening again first closes the current listener. The returned port is the one actually
    // bound, which matters when 0 was given.
    if (server_->isListening())
        server_->close();
    if (!server_->listen(address, port))
        return 0;
    return server_->serverPort();
}

quint16 Simulator::tcpPort() const
{
    return server_ && server_->isListening() ? server_->serverPort() : 0;
}

bool Simulator::hasTcpClient() const
{
    auto* line = static_cast<TcpLine*>(tcpLine_.data());
    return line && line->socket()->state() == QAbstractSocket::ConnectedState;
}

void Simulator::acceptTcp()
{
    while (server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (auto* old = static_cast<TcpLine*>(tcpLine_.data())) {
            // One console at a time: the newcomer replaces the old link.
            log(QStringLiteral("a new console replaces the connected one"));
            old->takeRest();
            old->abortNow();
            old->deleteLater();
        }
        auto* line = new TcpLine(*this, socket, Peer{channelForPort(server_->serverPort()), false});
        line->setParent(this);
        tcpLine_ = line;
        ++counters_.connections;
        log(QStringLiteral("console connected from %1:%2")
                .arg(socket->peerAddress().toString())
                .arg(socket->peerPort()));
        // tcpLine_ is cleared only if it still points at this line, since a newer connection may
        // already have replaced it.
        connect(socket, &QTcpSocket::disconnected, this, [this, line] {
            log(QStringLiteral("console disconnected"));
            if (tcpLine_ == line)
                tcpLine_ = nullptr;
            line->deleteLater();
            Q_EMIT clientDisconnected();
        });
        Q_EMIT clientConnected();
    }
}

void Simulator::stopTcp()
{
    if (server_)
        server_->close();
    if (auto* line = static_cast<TcpLine*>(tcpLine_.data())) {
        log(QStringLiteral("the device restarts: the console is cut off"));
        tcpLine_ = nullptr;
        line->abortNow();
        line->deleteLater();
    }
}

void Simulator::closePty()
{
    delete ptyLine_.data();
    ptyLine_ = nullptr;
    ptyPath_.clear();
}

QString Simulator::openPty()
{
    // Opening again returns the open terminal's path instead of making a second one.
    if (ptyLine_)
        return ptyPath_;
    auto* line = new PtyLine(*this, Peer{"01", true});
    const QString path = line->open();
    if (path.isEmpty()) {
        delete line;
        return {};
    }
    line->setParent(this);
    ptyLine_ = line;
    ptyPath_ = path;
    return path;
}

void Simulator::log(const QString& text) const
{
    if (!options_.verbose)
        return;
    const QByteArray line = "qlnsim: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void Simulator::noteBadFrame(const QByteArray& why)
{
    ++counters_.badFrames;
    log(QStringLiteral("bad frame ignored: %1").arg(QString::fromLatin1(why)));
    Q_EMIT badFrameSeen(why);
}

namespace {

// The console's acknowledgement of a wireless notification: a message to the
// wireless server (0x23 0x5C, server 0x10) with command 0xFE. Nothing
// answers it.
bool isAcknowledgement(const QByteArray& payload)
{
    // The comparison ignores case in the first eight characters.
    return payload.size() >= 8 && payload.left(8).toUpper() == "235C10FE";
}

// A notification of the wireless network as the server pushes it: kind
// 0x20, command 0xFE, and a few bytes of data (the device that reported, an
// event, a running number).
QByteArray notificationFrame(int sequence)
{
    // Only the low 8 bits of the running number are sent.
    const char data[] = {0x00, 0x01, 0x02, static_cast<char>(sequence & 0xFF)};
    return angleReply(Responder::tunnelPayload(0x20, 0xFE, QByteArrayView(data, sizeof data)));
}

// An interval of 0 or less disables a fault. Example: n 3 fires on counts 3, 6 and 9.
bool every(int n, int count)
{
    return n > 0 && count % n == 0;
}

} // namespace

QByteArray Simulator::process(const Request& r, const Peer& peer, bool* stream, int* lateMs)
{
    // Counted before any filtering, so lost requests and acknowledgements are included. The log
    // keeps the last 200 payloads.
    ++counters_.requests;
    requestLog_.push_back(r.payload);
    if (requestLog_.size() > 200)
        requestLog_.pop_front();
    log(QStringLiteral("<- %1%2").arg(r.kind == Request::Kind::Angle ? QString() : QStringLiteral("(paren) "),
                                      QString::fromLatin1(r.payload.left(120))));
    Q_EMIT requestSeen(r.payload);

    // Checked before silence and drops, so acknowledgements never advance faultRequests_.
    if (r.kind == Request::Kind::Angle && isAcknowledgement(r.payload)) {
        // Not a request: the console answers a notification and waits for
        // nothing. It takes no turn in the request faults either.
        ++counters_.acknowledgementsSeen;
        log(QStringLiteral("   notification acknowledged"));
        return {};
    }

    const Faults& f = options_.faults;
    // Silence returns before faultRequests_ moves, so the every-N counts resume where they were
    // when it is turned off.
    if (f.silent)
        return {};
    ++faultRequests_;
    if (every(f.dropEvery, faultRequests_)) {
        // Lost on the line: the device never read it, the station is untouched.
        ++counters_.dropped;
        log(QStringLiteral("   request lost on the way in (fault): not carried out"));
        return {};
    }
    if (r.kind == Request::Kind::Angle && r.payload == "06") {
        // The increment faults: the read pointer stays where it is.
        ++increments_;
        // Silence is tested first and wins when both fall on one increment. Example: silent every
        // 2 and wrong-code every 3 give silence at 2, 4 and 6 and a wrong code at 3.
        if (every(f.incrementSilentEvery, increments_)) {
            ++counters_.incrementsRefused;
            log(QStringLiteral("   increment neither carried out nor answered (fault)"));
            return {};
        }
        if (every(f.incrementWrongCodeEvery, increments_)) {
            ++counters_.incrementsRefused;
            ++counters_.replies;
            log(QStringLiteral("   increment not carried out, answered with code 07 (fault)"));
            // This reply bypasses applyReplyFaults and first-answer lateness.
            return angleReply("07000000");
        }
    }
    const Answer a = responder_.answer(r, peer);
    if (a.kind == Answer::Kind::None) {
        ++counters_.unanswered;
        log(QStringLiteral("   unknown request: no answer"));
        return {};
    }
    // Only angle replies and follow-ups get reply faults. Streams and parenthesis replies pass
    // unchanged. Each frame advances faultReplies_.
    QByteArray out = a.isAngle() ? applyReplyFaults(a.bytes) : a.bytes;
    for (const QByteArray& more : a.followUps)
        out += applyReplyFaults(more);
    // When every frame is lost nothing is written, and no reply is counted.
    if (out.isEmpty())
        return {};
    ++counters_.replies;
    if (stream)
        *stream = a.kind == Answer::Kind::Stream;
    int late = a.lateMs;
    if (f.lateFirstMs > 0 && r.kind == Request::Kind::Angle
        && (f.lateFirstCode < 0 || hexField(r.payload, 0, 2) == f.lateFirstCode)) {
        if (answeredOnce_.size() > 100000)
            answeredOnce_.clear();
        // Keys are upper-cased, so the same payload in another case counts as a resend. Past
        // 100000 keys the set is cleared, and every request is late once more.
        const QByteArray key = r.payload.toUpper();
        if (!answeredOnce_.contains(key)) {
            answeredOnce_.insert(key);
            late += f.lateFirstMs;
            ++counters_.lateFirstAnswers;
        }
    }
    if (lateMs)
        *lateMs = late;
    if (late > 0)
        log(QStringLiteral("   the answer leaves %1 ms late (fault)").arg(late));
    log(QStringLiteral("-> %1").arg(QString::fromLatin1(out.left(160).replace('\r', "\\r").replace('\n', "\\n"))));
    return out;
}

QByteArray Simulator::applyReplyFaults(QByteArray frame)
{
    const Faults& f = options_.faults;
    // All reply faults share this one count, so equal intervals fall on the same frame, while a
    // lost reply returns before the others.
    ++faultReplies_;
    if (every(f.dropReplyEvery, faultReplies_)) {
        // The device carried the request out; its answer is lost on the line.
        ++counters_.repliesDropped;
        log(QStringLiteral("   request carried out, reply lost on the way out (fault)"));
        return {};
    }
    // frame: '>' '!' LLLL payload CC CR; the payload begins with the code.
    QByteArray payload = frame.mid(6, frame.size() - 9);
    const int code = hexField(payload, 0, 2);
    if (every(f.wrongCodeEvery, faultReplies_) && code >= 0) {
        const QByteArray other = hex2(static_cast<unsigned>(code + 1));
        payload.replace(0, 2, other);
        // The frame is rebuilt around the changed code, so its checksum fits.
        frame = angleReply(payload);
        ++counters_.wrongCodes;
        log(QStringLiteral("   reply code %1 sent as %2 (fault)")
                .arg(QString::fromLatin1(hex2(static_cast<unsigned>(code))), QString::fromLatin1(other)));
    }
    if (every(f.corruptEvery, faultReplies_) && frame.size() >= 3) {
        // The second checksum digit becomes another digit.
        const qsizetype at = frame.size() - 2;
        frame[at] = "0123456789ABCDEF"[(hexValue(frame[at]) + 1) & 0x0F];
        ++counters_.corrupted;
        log(QStringLiteral("   reply checksum corrupted (fault)"));
    }
    if (every(f.notifyEvery, faultReplies_)) {
        if (f.notifyAfter) {
            // The running number comes from counters_.notificationsSent, so resetCounters()
            // restarts it.
            frame.append(notificationFrame(++counters_.notificationsSent));
            log(QStringLiteral("   a wireless notification follows the reply (fault)"));
        } else {
            frame.prepend(notificationFrame(++counters_.notificationsSent));
            log(QStringLiteral("   a wireless notification goes first (fault)"));
        }
    }
    return frame;
}

void Simulator::handleRequest(Line* line, const Request& r)
{
    bool stream = false;
    int lateMs = 0;
    const QByteArray out = process(r, line->peer, &stream, &lateMs);
    if (out.isEmpty())
        return;
    line->send(out, stream, lateMs);
    ++line->replies;
    // The close waits until the replies already queued have been written.
    if (options_.faults.closeAfter > 0 && line->replies >= options_.faults.closeAfter) {
        log(QStringLiteral("closing the connection after %1 replies (fault)").arg(line->replies));
        line->closeWhenFlushed();
    }
}

// Boot answers skip process(): no request counts and no reply faults. Only silence stops them, and
// latency still applies through send().
void Simulator::handleBootAnswer(Line* line, const QByteArray& payload)
{
    log(QStringLiteral("   boot monitor: %1").arg(QString::fromLatin1(payload)));
    if (options_.faults.silent)
        return;
    ++counters_.replies;
    line->send(angleReply(payload), false);
}

// A fresh reader starts with no partial frame and is fed at time 0. Faults and counters still
// apply, and lateness and stream status are discarded.
QByteArray Simulator::exchange(QByteArrayView bytes, const Peer& peer)
{
    QByteArray out;
    RequestReader reader;
    reader.onFrame([&](const Request& r) { out += process(r, peer, nullptr); });
    reader.onBadFrame([this](const QByteArray& why) { noteBadFrame(why); });
    reader.feed(bytes, 0);
    return out;
}

} // namespace qln::sim
