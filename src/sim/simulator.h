#pragma once
// The simulated concentrator on the wire: a TCP server (one console at a
// time; a new connection replaces the old one) and a pseudo-terminal that
// behaves as its serial port, both answering through the Responder over one
// living Station. Everything runs on the Qt event loop of the calling
// thread. Fault injection (dropped requests, corrupted checksums, split
// replies, latency, closing, silence) is set by Options or setFaults().

#include "platform/clock.h"
#include "sim/responder.h"
#include "sim/station.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>

class QTcpServer;
class QTimer;

namespace qln::sim {

struct Faults {
    int dropEvery = 0;    // every Nth request gets no reply
    int corruptEvery = 0; // every Nth reply frame carries a wrong checksum
    bool split = false;   // replies leave in pieces of a few bytes, written apart
    int latencyMs = 0;    // each reply waits this long before it leaves
    int closeAfter = 0;   // the connection is closed after N replies
    bool silent = false;  // requests are read and never answered
};

struct Options {
    int firmware = 808;
    Family family = Family::Quillon;
    std::uint32_t seed = 1;
    bool living = true;  // fuellings run by themselves
    bool pace = false;   // the pseudo-terminal writes at 9600 baud
    bool verbose = false;
    Faults faults;
};

struct Counters {
    int requests = 0;   // good request frames
    int badFrames = 0;  // frames that failed (never answered)
    int replies = 0;    // answers written (stream files count once)
    int unanswered = 0; // good requests the device does not know
    int dropped = 0;    // requests dropped by the fault flag
    int corrupted = 0;  // replies corrupted by the fault flag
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
    void noteBadFrame(const QByteArray& why);
    // The reply as it leaves after the corrupt-every fault; empty when the
    // request is dropped or not answered. `stream` tells a record file.
    QByteArray process(const Request& r, const Peer& peer, bool* stream);
    void log(const QString& text) const;

    Options options_;
    Station station_;
    Responder responder_;
    Counters counters_;
    std::deque<QByteArray> requestLog_;
    int faultRequests_ = 0;
    int faultReplies_ = 0;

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
