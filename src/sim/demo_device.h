#pragma once
// A simulated concentrator that can be found on the network: the Simulator's
// TCP server and a DiscoveryResponder on one loopback address, so that a
// console that discovers it and connects to the address the description came
// from reaches this simulator. The responder tells the station's identity
// (host name by family, MAC, serial number, firmware version, DHCP), and the
// network commands it carries out are kept in the station, so that the next
// identification reports them.
//
// Used by `qlnsim --discovery` and by the console's demo mode. Loopback only:
// the address must be a 127.x.y.z address.

#include "sim/discovery/discovery_responder.h"
#include "sim/simulator.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

namespace qln::sim {

class DemoDevice : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kTcpPort = 1771;
    static constexpr quint16 kDiscoveryPort = 2362;
    static inline const QString kAddress = QStringLiteral("127.0.0.2");

    explicit DemoDevice(const Options& options = {}, QObject* parent = nullptr);
    ~DemoDevice() override;

    // The simulator and the station behind it; load a state or change the
    // station before start() so that discovery tells the right identity.
    Simulator& simulator() { return sim_; }
    DiscoveryResponder& responder() { return responder_; }

    // Listens on `tcpPort` and answers discovery on `discoveryPort`, both on
    // `address` (0 picks a free port). With `freePortFallback`, a port that
    // is taken (another demo, a qlnsim already running) is replaced by a free
    // one: read the ports back with tcpPort() and discoveryPort(). Returns
    // false, with errorString(), when the device cannot live there (throw
    // the object away then: the TCP server may be listening already).
    bool start(const QHostAddress& address = QHostAddress(kAddress), quint16 tcpPort = kTcpPort,
               quint16 discoveryPort = kDiscoveryPort, bool freePortFallback = true);
    bool isRunning() const { return sim_.tcpPort() != 0 && responder_.isListening(); }
    QString errorString() const { return error_; }

    QHostAddress address() const { return address_; }
    quint16 tcpPort() const { return sim_.tcpPort(); }
    quint16 discoveryPort() const { return responder_.port(); }

    // The description a station gives of itself: "QUILLON:A" or
    // "Orvanel:A", the station's MAC and serial number, its firmware as
    // "8.08", its DHCP setting; mask and gateway of the loopback network.
    static DiscoveryResponder::Identity identityOf(const Station& station);
    // "8.08" for 808.
    static QString versionText(int firmware);

private:
    void applyCommand(const DiscoveryResponder::Command& command);

    Simulator sim_;
    DiscoveryResponder responder_;
    QHostAddress address_;
    QString error_;
    DeviceInfo factoryInfo_;
};

} // namespace qln::sim
