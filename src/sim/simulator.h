#pragma once
// The simulated concentrator on the wire: a TCP server (one console at a
// time; a new connection replaces the old one) and a pseudo-terminal that
// behaves as its serial port, both answering through the Responder over one
// living Station. Everything runs on the Qt event loop of the calling
// thread. Fault injection (requests or replies lost on the line, corrupted
// checksums, wrong reply codes, wireless notifications, split replies,
// latency, closing, silence) is set by Options or setFaults().

#include "platform/clock.h"
#include "sim/responder.h"
#include "sim/station.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>

class QTcpServer;
class QTimer;

namespace qln::sim {

// The request faults count the console's requests (acknowledgements of
// notifications left out); the reply faults count reply frames ('>' '!').
// When several reply faults fall on one reply, a lost reply wins; the others
// add up.
struct Faults {
    int dropEvery = 0;        // every Nth request is lost on the way in: never carried out, never answered
    int dropReplyEvery = 0;   // every Nth reply is lost on the way out: its request was carried out
    int corruptEvery = 0;     // every Nth reply frame carries a wrong checksum
    int wrongCodeEvery = 0;   // every Nth reply frame carries another reply code (the checksum fits)
    int notifyEvery = 0;      // every Nth reply frame follows a wireless notification, in the same write
    bool notifyAfter = false; // ...or is followed by it, in the same write
    bool split = false;       // replies leave in pieces of a few bytes, written apart
    int latencyMs = 0;        // each reply waits this long before it leaves
    int closeAfter = 0;       // the connection is closed after N replies
    bool silent = false;      // requests are read and never answered
    // "Incremento" (0x06): every Nth one is read and neither carried out nor
    // answered, or answered with another code (0x07) without being carried
    // out.
    int incrementSilentEvery = 0;
    int incrementWrongCodeEvery = 0;
    // The first answer to each distinct request (the same payload again is
    // a resend) leaves this many milliseconds late; only requests with
    // lateFirstCode when it is 0 or more. Answers leave in order: those
    // behind a late one wait for it.
    int lateFirstMs = 0;
    int lateFirstCode = -1;
};

struct Options {
    int firmware = 808;
    Family family = Family::Quillon;
    std::uint32_t seed = 1;
    bool living = true; // fuellings run by themselves
    bool pace = false;  // the pseudo-terminal writes at 9600 baud
    // Record files leave over TCP in blocks of this many bytes, this far apart.
    int fileBlockBytes = 512;
    int fileGapMs = 2;
    bool verbose = false;
    Faults faults;
};

struct Counters {
    int requests = 0;             // good request frames, lost ones and acknowledgements included
    int badFrames = 0;            // frames that failed (never answered)
    int replies = 0;              // answers written (stream files count once)
    int unanswered = 0;           // good requests the device does not know
    int dropped = 0;              // requests lost by the fault flag
    int repliesDropped = 0;       // replies lost by the fault flag (their requests were carried out)
    int corrupted = 0;            // replies corrupted by the fault flag
    int wrongCodes = 0;           // replies sent with another code by the fault flag
    int incrementsRefused = 0;    // increments left undone by the increment faults
    int lateFirstAnswers = 0;     // first answers held back by --late-first-answer
    int notificationsSent = 0;    // wireless notifications written before a reply
    int acknowledgementsSeen = 0; // the console's acknowledgements of them
    int connections = 0;
};

class Line;

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const Options& options = {}, QObject* parent = nullptr);
    ~Simulator() override;

    // Listens for consoles; returns the port (a free one for 0), or 0 when
    // the address cannot be bound.
    quint16 listenTcp(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 tcpPort() const;
    // Opens a pseudo-terminal and serves it as the device's serial port;
    // returns the path a console opens, or an empty text.
    QString openPty();
    QString ptyPath() const { return ptyPath_; }
    // The device goes away as in a restart: the listener closes and the
    // connected console is cut off; listenTcp() on the same port brings it
    // back with its records as they were.
    void stopTcp();
    // The serial port goes away (the pseudo-terminal closes, as an adapter
    // unplugged); openPty() opens a new one.
    void closePty();

    Station& station() { return station_; }
    Responder& responder() { return responder_; }
    const Counters& counters() const { return counters_; }
    void resetCounters() { counters_ = {}; }

    Faults faults() const { return options_.faults; }
    void setFaults(const Faults& f);
    void setPace(bool on) { options_.pace = on; }
    bool pace() const { return options_.pace; }
    void setVerbose(bool on) { options_.verbose = on; }

    // The clock of the living station (a steady clock unless replaced).
    void setClock(const Clock* clock);
    // Moves the station on by the time passed on its clock (the 100 ms timer
    // calls this).
    void tick();

    bool hasTcpClient() const;
    // The last request payloads, oldest first (at most 200).
    const std::deque<QByteArray>& requestLog() const { return requestLog_; }

    // Runs bytes through a fresh request reader and the responder as if a
    // console sent them, without a connection; returns what would be
    // written. For fuzzing and table tests.
    QByteArray exchange(QByteArrayView bytes, const Peer& peer = {});

Q_SIGNALS:
    void requestSeen(const QByteArray& payload);
    void badFrameSeen(const QByteArray& why);
    void clientConnected();
    void clientDisconnected();

private:
    friend class Line;
    void acceptTcp();
    void handleRequest(Line* line, const Request& r);
    void handleBootAnswer(Line* line, const QByteArray& payload);
    void noteBadFrame(const QByteArray& why);
    // What the device writes for one request, after the faults; empty when
    // the request or its reply is lost, or nothing is answered. `stream`
    // tells a record file.
    QByteArray process(const Request& r, const Peer& peer, bool* stream, int* lateMs = nullptr);
    // The reply faults applied to one reply frame.
    QByteArray applyReplyFaults(QByteArray frame);
    void log(const QString& text) const;

    Options options_;
    Station station_;
    Responder responder_;
    Counters counters_;
    std::deque<QByteArray> requestLog_;
    int faultRequests_ = 0;
    // Requests answered once already (--late-first-answer).
    QSet<QByteArray> answeredOnce_;
    int faultReplies_ = 0;
    int increments_ = 0;

    QTcpServer* server_ = nullptr;
    QPointer<Line> tcpLine_;
    QPointer<Line> ptyLine_;
    QString ptyPath_;

    std::unique_ptr<SteadyClock> ownClock_;
    const Clock* clock_ = nullptr;
    Ms lastTick_ = 0;
    QTimer* ticker_ = nullptr;
};

} // namespace qln::sim
