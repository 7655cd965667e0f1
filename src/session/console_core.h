#pragma once
// Everything the console needs to talk to one concentrator, without windows:
// the link object, the link, the session with its models, the traffic log and
// the session's timer, armed to the next deadline the session waits for.
// The main window, the headless mode and the end-to-end tests all build on it.

#include "link/com_hw.h"
#include "link/link.h"
#include "link/serial_link.h"
#include "link/traffic_log.h"
#include "platform/clock.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"
#include "session/certificate_manager.h"
#include "session/session.h"

#include <QObject>
#include <QTimer>

namespace qln {

class ConsoleCore : public QObject {
    Q_OBJECT
public:
    explicit ConsoleCore(const Clock& clock, QObject* parent = nullptr);
    ~ConsoleCore() override;

    const Clock& clock() const { return clock_; }
    ComHw& hw() { return hw_; }
    Link& link() { return link_; }
    Session& session() { return session_; }
    CertificateManager& certificates() { return certificates_; }
    SessionModels& models() { return models_; }
    TrafficLog& trafficLog() { return log_; }
    SerialDriver& serialDriver() { return serialDriver_; }
    SerialLink& serialLink() { return serialLink_; }
    SystemPortSource& portSource() { return ports_; }

    // Starts a session with a concentrator over TCP, as the connection
    // dialog does.
    void connectTcp(const QString& host, int port);
    // Starts a session over the serial ports: from `port` (a listed name such
    // as "ttyUSB0", or a full device path) when given, else from the first
    // listed port. `byHand` when the operator chose this one port: a port
    // that never answers then ends the session instead of trying the next.
    void connectSerial(const QString& port, bool byHand);
    // Only loopback addresses may be connected (demo mode, tests).
    void setLoopbackOnly(bool on) { link_.setLoopbackOnly(on); }
    // "Desconectar".
    void disconnectLink();
    bool connected() const { return session_.connected(); }

    // The session's timer runs by itself; tests that drive the clock turn it
    // off and call sessionTick() instead.
    void sessionTick();
    void setTimersEnabled(bool on);
    bool timersEnabled() const { return timersEnabled_; }
    // Times the session's timer fired (the benchmark counts wake-ups).
    long sessionWakeUps() const { return wakeUps_; }

private:
    void prepareConnection(Transport transport);

    const Clock& clock_;
    ComHw hw_;
    SessionModels models_;
    Link link_;
    Session session_;
    CertificateManager certificates_;
    TrafficLog log_;
    SerialDriver serialDriver_;
    SystemPortSource ports_;
    SerialLink serialLink_;
    void arm(int ms);

    QTimer sessionTimer_;
    bool timersEnabled_ = true;
    long wakeUps_ = 0;
};

} // namespace qln
