/*
 * Answers console discovery on loopback through three UDP sockets that share one port: one on the
 * device address, one on the multicast group and one on the loopback broadcast address.
 * readPending hands every datagram to handle(). A datagram equal to the announce text gets the
 * description, and one starting with the magic is parsed as a command addressed by MAC. A command
 * emits commandReceived and is answered with a 44-byte result datagram. identity_ is what the
 * responder reports, and factory_ holds the values given through the setters, which a Restore
 * command brings back.
 */
#include "sim/discovery/discovery_responder.h"

#include "platform/text_codec.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>

namespace qln::sim {

namespace {

constexpr char kGroup[] = "224.0.5.128";
constexpr char kLoopbackBroadcast[] = "127.255.255.255";
constexpr char kAnnounce[] = "Tracker";
constexpr char kMagic[] = "DIGI";

std::uint64_t macAt(const QByteArray& data, int offset)
{
    // The first byte read is the low byte: bytes 01 02 03 04 05 06 give 0x060504030201, the order
    // resultDatagram writes.
    std::uint64_t mac = 0;
    for (int i = 0; i < 6; ++i)
        mac |= std::uint64_t{static_cast<std::uint8_t>(data[offset + i])} << (8 * i);
    return mac;
}

Ipv4Octets octetsAt(const QByteArray& data, int offset)
{
    Ipv4Octets ip{};
    for (int i = 0; i < 4; ++i)
        ip[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data[offset + i]);
    return ip;
}

} // namespace

DiscoveryResponder::DiscoveryResponder(QObject* parent) : QObject(parent)
{ }

DiscoveryResponder::~DiscoveryResponder() = default;

void DiscoveryResponder::setAddress(const QHostAddress& address)
{
    // An IPv6 or non-loopback address is ignored, and the previous address stays.
    if (address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
        address_ = address;
}

void DiscoveryResponder::setIdentity(const Identity& identity)
{
    identity_ = identity;
    // Both copies are set here and by each single-field setter, so Restore returns to the values
    // last set.
    factory_ = identity;
}

void DiscoveryResponder::setHostName(const QString& name)
{
    identity_.hostName = factory_.hostName = name;
}

void DiscoveryResponder::setMac(std::uint64_t mac)
{
    identity_.mac = factory_.mac = mac & 0xFFFFFFFFFFFFull;
}

void DiscoveryResponder::setSerial(const QString& serial)
{
    identity_.serial = factory_.serial = serial;
}

void DiscoveryResponder::setVersion(const QString& version)
{
    identity_.version = factory_.version = version;
}

void DiscoveryResponder::setDescription(const QString& description)
{
    identity_.description = factory_.description = description;
}

bool DiscoveryResponder::start()
{
    stop();
    // These flags let the three sockets, and a console on the same host, bind the same port.
    const auto mode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    const QNetworkInterface lo = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
    // A failure records the message and closes every socket already made, so a failed start leaves
    // none open.
    auto fail = [this](const QString& what, QUdpSocket* s) {
        error_ = what + QStringLiteral(": ") + (s ? s->errorString() : QString());
        stop();
        return false;
    };

    // The unicast socket is bound first, so a port of 0 becomes a real port, which the group and
    // broadcast sockets then reuse.
    unicast_ = new QUdpSocket(this);
    if (!unicast_->bind(address_, port_, mode))
        return fail(QStringLiteral("bind ") + address_.toString(), unicast_);
    port_ = unicast_->localPort();

    // Bound to the group and to the broadcast address rather than to every
    // address: the console's own socket on the same port keeps the
    // datagrams meant for it.
    group_ = new QUdpSocket(this);
    if (!group_->bind(QHostAddress(QString::fromLatin1(kGroup)), port_, mode))
        return fail(QStringLiteral("bind group"), group_);
    // The group is joined only on the interface named "lo"; where there is no such interface,
    // start() fails here.
    if (!lo.isValid() || !group_->joinMulticastGroup(QHostAddress(QString::fromLatin1(kGroup)), lo))
        return fail(QStringLiteral("join group on lo"), group_);

    broadcast_ = new QUdpSocket(this);
    if (!broadcast_->bind(QHostAddress(QString::fromLatin1(kLoopbackBroadcast)), port_, mode))
        return fail(QStringLiteral("bind broadcast"), broadcast_);

    // Signals are connected only after every bind has succeeded. The captured socket lets one slot
    // serve all three.
    for (QUdpSocket* s : {unicast_, group_, broadcast_})
        connect(s, &QUdpSocket::readyRead, this, [this, s] { readPending(s); });
    error_.clear();
    return true;
}

void DiscoveryResponder::stop()
{
    // Disconnecting before deleteLater keeps queued readyRead signals from reaching readPending
    // after stop. Nulling the pointers makes reply() and a second stop() do nothing.
    for (QUdpSocket** s : {&unicast_, &group_, &broadcast_}) {
        if (*s) {
            (*s)->disconnect(this);
            (*s)->close();
            (*s)->deleteLater();
            *s = nullptr;
        }
    }
}

QByteArray DiscoveryResponder::descriptionDatagram() const
{
    const QString self = address_.toString();
    // The eleven lines always come in this order. Each address line falls back to the responder's
    // own address while it is empty; applySettings fills address1.
    const QStringList lines{
        identity_.hostName,
        formatMac(identity_.mac),
        identity_.description,
        identity_.serial,
        identity_.version,
        identity_.date,
        identity_.mask,
        identity_.gateway,
        identity_.dhcp ? QStringLiteral("1") : QStringLiteral("0"),
        identity_.address1.isEmpty() ? self : identity_.address1,
        identity_.address2.isEmpty() ? self : identity_.address2,
    };
    QByteArray out;
    for (const QString& l : lines)
        out += toWire(l) + "\r\n";
    return out;
}

QByteArray DiscoveryResponder::resultDatagram(std::uint8_t kind, std::uint64_t mac, QByteArrayView text)
{
    // The layout is the magic at bytes 0–3, the kind at 5, a length of 36 at 7, at most 20 text
    // bytes at 13, and the MAC low byte first at 38–43. Every other byte stays zero.
    QByteArray out(44, '\0');
    std::memcpy(out.data(), kMagic, 4);
    out[5] = static_cast<char>(kind);
    out[7] = static_cast<char>(out.size() - 8); // length of what follows the header
    const qsizetype n = std::min<qsizetype>(text.size(), 20);
    std::memcpy(out.data() + 13, text.data(), static_cast<std::size_t>(n));
    for (int i = 0; i < 6; ++i)
        out[38 + i] = static_cast<char>((mac >> (8 * i)) & 0xFF);
    return out;
}

void DiscoveryResponder::readPending(QUdpSocket* socket)
{
    while (socket->hasPendingDatagrams()) {
        // Each datagram is read up to 8192 bytes, and an invalid datagram ends the loop.
        const QNetworkDatagram d = socket->receiveDatagram(8192);
        if (!d.isValid())
            break;
        handle(d.data(), d.senderAddress(), static_cast<std::uint16_t>(d.senderPort()),
               static_cast<int>(d.interfaceIndex()));
    }
}

void DiscoveryResponder::handle(const QByteArray& data, const QHostAddress& from, std::uint16_t port,
                                int interfaceIndex)
{
    // Never a word to anything outside this machine's loopback.
    if (!from.isLoopback() || port == 0)
        return;
    // The whole datagram must equal the announce text, with no extra bytes.
    if (data == kAnnounce) {
        // silent_ stops only announce replies; commands are still handled.
        if (silent_)
            return;
        reply(descriptionDatagram(), from, port);
        lastAnnounceInterface_ = interfaceIndex;
        ++announcesAnswered_;
        Q_EMIT announceAnswered();
        return;
    }
    if (data.startsWith(kMagic))
        handleCommand(data, from, port);
}

void DiscoveryResponder::handleCommand(const QByteArray& data, const QHostAddress& from, std::uint16_t port)
{
    // Byte 4 must be zero, and byte 5 selects the command.
    if (data.size() < 6 || data[4] != 0)
        return;
    Command c;
    c.from = from;
    c.fromPort = port;
    // SetNetwork needs 26 bytes: byte 6 is '1' for DHCP, byte 7 the host letter, then IP at 8,
    // mask at 12, gateway at 16 and MAC at 20. Restore needs 14 bytes, with its MAC at 8.
    if (data[5] == 0x03 && data.size() >= 26) {
        c.kind = Command::Kind::SetNetwork;
        c.dhcp = data[6] == '1';
        c.hostLetter = data[7];
        c.ip = octetsAt(data, 8);
        c.mask = octetsAt(data, 12);
        c.gateway = octetsAt(data, 16);
        c.mac = macAt(data, 20);
    } else if (data[5] == 0x07 && data.size() >= 14) {
        c.kind = Command::Kind::Restore;
        c.mac = macAt(data, 8);
    } else {
        return;
    }
    // A command for another MAC is dropped without being counted or answered.
    if (c.mac != identity_.mac)
        return; // meant for another device
    ++commandCount_;
    lastCommand_ = c;
    Q_EMIT commandReceived(c);

    // Restore is carried out even when reject_ is set, and it answers with kind 8.
    if (c.kind == Command::Kind::Restore) {
        identity_ = factory_;
        reply(resultDatagram(8, identity_.mac), from, port);
        return;
    }
    // A rejected command is answered with kind 255 and leaves the identity unchanged.
    if (reject_) {
        reply(resultDatagram(255, identity_.mac), from, port);
        return;
    }
    applySettings(c);
    reply(resultDatagram(4, identity_.mac), from, port);
    // The restart report is a second datagram, kind 6, sent after the kind 4 answer.
    if (reportRestart_)
        reply(resultDatagram(6, identity_.mac), from, port);
}

void DiscoveryResponder::applySettings(const Command& c)
{
    identity_.dhcp = c.dhcp;
    identity_.mask = formatDottedIpv4(c.mask);
    identity_.gateway = formatDottedIpv4(c.gateway);
    identity_.address1 = formatDottedIpv4(c.ip);
    // The letter after the colon is replaced only when there is one and the new letter is A–Z:
    // "NAME:A" with 'C' becomes "NAME:C".
    const qsizetype colon = identity_.hostName.indexOf(QLatin1Char(':'));
    if (colon >= 0 && colon + 1 < identity_.hostName.size() && c.hostLetter >= 'A' && c.hostLetter <= 'Z')
        identity_.hostName[colon + 1] = QLatin1Char(c.hostLetter);
}

void DiscoveryResponder::reply(const QByteArray& data, const QHostAddress& to, std::uint16_t port)
{
    // Replies are dropped before start(), after stop() and toward any non-loopback address.
    if (unicast_ && to.isLoopback())
        unicast_->writeDatagram(data, to, port);
}

} // namespace qln::sim
