/*
 * Puts a Simulator's TCP server and a DiscoveryResponder on one loopback address. The constructor
 * routes the responder's commandReceived to applyCommand, which writes DHCP and address changes
 * into the simulated station's info. start() checks the address and snapshots the station info. It
 * then listens on TCP through the simulator and starts the responder with an identity built from
 * the station. Each port can fall back to a free one.
 */
#include "sim/demo_device.h"

#include "network/net_text.h"
#include "platform/text_codec.h"

namespace qln::sim {

DemoDevice::DemoDevice(const Options& options, QObject* parent) : QObject(parent), sim_(options)
{
    connect(&responder_, &DiscoveryResponder::commandReceived, this, &DemoDevice::applyCommand);
}

DemoDevice::~DemoDevice() = default;

QString DemoDevice::versionText(int firmware)
{
    // The minor part is padded to two digits: 808 gives "8.08" and 1005 gives "10.05".
    return QStringLiteral("%1.%2").arg(firmware / 100).arg(firmware % 100, 2, 10, QLatin1Char('0'));
}

DiscoveryResponder::Identity DemoDevice::identityOf(const Station& station)
{
    DiscoveryResponder::Identity id;
    const bool orvanel = station.family == Family::Orvanel;
    id.hostName = orvanel ? QStringLiteral("Orvanel:A") : QStringLiteral("QUILLON:A");
    id.description = orvanel ? QStringLiteral("Controlador Orvanel") : QStringLiteral("Concentrador Quillon");
    // The station's MAC text is masked to 48 bits. If it cannot be parsed, id.mac keeps its
    // default.
    if (const auto mac = parseMac(fromWire(station.info.mac)))
        id.mac = *mac & 0xFFFFFFFFFFFFull;
    id.serial = fromWire(station.info.serial);
    id.version = versionText(station.firmware);
    id.date = fromWire(station.info.firmwareDate);
    id.mask = QStringLiteral("255.0.0.0");
    id.gateway = QStringLiteral("127.0.0.1");
    id.dhcp = station.info.dhcp;
    return id;
}

bool DemoDevice::start(const QHostAddress& address, quint16 tcpPort, quint16 discoveryPort, bool freePortFallback)
{
    // This stops the responder so that a repeated start() rebinds from scratch.
    responder_.stop();
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback()) {
        error_ = QStringLiteral("%1 is not a loopback address (127.x.y.z)").arg(address.toString());
        return false;
    }
    address_ = address;
    // The snapshot is retaken on each start(); a later Restore command puts dhcp and ip back to
    // these values.
    factoryInfo_ = sim_.station().info;

    quint16 got = sim_.listenTcp(tcpPort, address);
    // The retry happens only when a fixed port was asked for, since port 0 already lets the system
    // choose.
    if (got == 0 && freePortFallback && tcpPort != 0)
        got = sim_.listenTcp(0, address);
    if (got == 0) {
        error_ = QStringLiteral("cannot listen on %1:%2").arg(address.toString()).arg(tcpPort);
        return false;
    }

    responder_.setAddress(address);
    // setIdentity stores a copy, so later changes to the station are not announced until the next
    // start().
    responder_.setIdentity(identityOf(sim_.station()));
    responder_.setPort(discoveryPort);
    bool answering = responder_.start();
    if (!answering && freePortFallback && discoveryPort != 0) {
        responder_.setPort(0);
        answering = responder_.start();
    }
    if (!answering) {
        error_ = QStringLiteral("cannot answer discovery on %1:%2: %3")
                     .arg(address.toString())
                     .arg(discoveryPort)
                     .arg(responder_.errorString());
        return false;
    }
    error_.clear();
    return true;
}

void DemoDevice::applyCommand(const DiscoveryResponder::Command& command)
{
    // The station reports what discovery changed in its next identification
    // (the loopback address itself stays).
    DeviceInfo& info = sim_.station().info;
    if (command.kind == DiscoveryResponder::Command::Kind::Restore) {
        info.dhcp = factoryInfo_.dhcp;
        info.ip = factoryInfo_.ip;
        return;
    }
    // With DHCP on, the address is left as it was. The command's mask and gateway are not stored
    // in the station.
    info.dhcp = command.dhcp;
    if (!command.dhcp) {
        for (std::size_t i = 0; i < info.ip.size(); ++i)
            info.ip[i] = command.ip[i];
    }
}

} // namespace qln::sim
