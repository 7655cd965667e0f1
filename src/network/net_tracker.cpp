/*
 * Finds devices on the allowed networks through a polled state machine. Each tick first redraws
 * the list from the device table, then advances the machine: Idle, Opening (bind, join the group),
 * FirstAnnounce, then Searching, which announces alternately by multicast and by per-network
 * broadcast and reads answers. Descriptions fill a fixed table keyed by MAC, and entries expire
 * unless renewed. The list is sorted by the chosen order, and the same pass watches for a device
 * awaited for re-selection. Commands and announces go only to addresses inside the subnets of the
 * allowed interfaces, and socket failures close the socket so that the machine reopens it.
 */
#include "network/net_tracker.h"

#include "link/colours.h"

#include <QLocale>
#include <QNetworkDatagram>
#include <QSet>
#include <QTime>
#include <QUdpSocket>

#include <span>

namespace qln {

namespace {

const QString kFirewallHint = QStringLiteral("Talvez o aplicativo esteja bloqueado pelo firewall do windows...");

QString noInterfaceText()
{
    return QStringLiteral("Nenhuma interface de rede liberada para a busca de dispositivos...");
}

QString socketCreateText()
{
    return QStringLiteral("O socket não pode ser criado...\r\n") + kFirewallHint;
}

QString groupJoinText()
{
    return QStringLiteral(
        "Não foi possível enviar o pacote no modo broadcast\r\nTalvez o aplicativo esteja sendo bloqueado pelo firewall do windows...");
}

QString announceFailText()
{
    return QStringLiteral("Falha ao enviar o pacote de anúncio...\r\n") + kFirewallHint;
}

QString receiveFailText()
{
    return QStringLiteral("Erro no socket enquanto tentava receber um pacote...\r\n") + kFirewallHint;
}

QHostAddress groupAddress()
{
    return QHostAddress(QString::fromLatin1(discovery::kGroupAddress));
}

// The broadcast address of a network; loopback has none of its own, so it is
// worked out from the mask (127.255.255.255).
QHostAddress broadcastOf(const QNetworkAddressEntry& entry)
{
    if (!entry.broadcast().isNull())
        return entry.broadcast();
    // /31 and /32 networks have no broadcast, so they get a null address and announce() skips
    // them.
    const int prefix = entry.prefixLength();
    if (prefix < 1 || prefix > 30)
        return {};
    const quint32 mask = ~quint32{0} << (32 - prefix);
    return QHostAddress(entry.ip().toIPv4Address() | ~mask);
}

} // namespace

NetTracker::NetTracker(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock)
{ }

NetTracker::~NetTracker() = default;

void NetTracker::setInterfaces(const QStringList& names)
{
    // Empty and repeated names are dropped, and the first occurrence keeps its place.
    interfaceNames_.clear();
    for (const QString& n : names) {
        if (!n.isEmpty() && !interfaceNames_.contains(n))
            interfaceNames_ << n;
    }
}

std::uint16_t NetTracker::boundPort() const
{
    return socket_ ? socket_->localPort() : 0;
}

void NetTracker::setOrder(Order order)
{
    order_ = order;
}

// --- state ---------------------------------------------------------------

void NetTracker::reset()
{
    // Closed first, so nothing is read into the table after it is cleared; devicesChanged fires
    // only if something was listed.
    closeSocket();
    step_ = Idle;
    running_ = false;
    stopRequested_ = false;
    nextToBroadcast_ = false;
    wakeAt_ = 0;
    nextAnnounceAt_ = 0;
    table_ = {};
    awaitRow_ = 0;
    awaitMac_ = 0;
    awaitPending_ = false;
    awaitDone_ = false;
    awaitStable_ = 0;
    localAddress_.clear();
    setProgress(0);
    if (!list_.isEmpty()) {
        list_.clear();
        Q_EMIT devicesChanged();
    }
}

void NetTracker::start()
{
    // Only flags: the next stepMachine() moves Idle to Opening.
    running_ = true;
    stopRequested_ = false;
}

void NetTracker::stop()
{
    running_ = false;
    // The socket is closed later, by socketCheck() in the next non-Idle step. The list is left as
    // it is, because refreshList() stops once running_ is false.
    stopRequested_ = true;
    awaitPending_ = false;
    awaitDone_ = false;
    awaitRow_ = 0;
}

void NetTracker::tick()
{
    // The list is redrawn before stepping, so it shows what the previous tick's receive() stored.
    refreshList();
    stepMachine();
}

void NetTracker::setProgress(int value)
{
    if (value == progress_)
        return;
    progress_ = value;
    Q_EMIT progressChanged(value);
}

void NetTracker::showStatus(const QString& text, std::uint32_t rgb)
{
    Q_EMIT status(text, rgb);
}

QString NetTracker::statusLabelText(const QString& message, const QTime& time)
{
    if (!time.isValid())
        return message;
    return QLocale().toString(time, QLocale::ShortFormat) + QStringLiteral(" - ") + message;
}

// --- the list ------------------------------------------------------------

std::uint64_t NetTracker::sortKey(const NetTrackerDevice& d) const
{
    switch (order_) {
    case Order::SerialNumber: return d.serialNumber;
    case Order::Mac: return macKey(d.mac);
    case Order::Ip: return ipv4Key(d.ip);
    case Order::Version: return d.versionNumber;
    // Dates of zero or below sort first.
    case Order::Date: return d.date > 0 ? static_cast<std::uint64_t>(d.date) : 0;
    case Order::HostName: return static_cast<std::uint8_t>(d.hostKey);
    }
    // Reached only for a value outside the enum.
    return d.serialNumber;
}

void NetTracker::refreshList()
{
    if (!running_)
        return;
    const Ms now = clock_.nowMs();
    std::vector<std::uint64_t> keys;
    std::vector<int> index;
    for (int i = 0; i < kTableSize; ++i) {
        Entry& e = table_[static_cast<std::size_t>(i)];
        if (!e.used)
            continue;
        // Expiry also frees the slot for handleDescription().
        if (msAfter(now, e.device.expiresAt)) {
            e.used = false;
            continue;
        }
        keys.push_back(sortKey(e.device));
        index.push_back(i);
    }
    // The sort is stable, so devices with equal keys keep their table-slot order.
    sortPaired(std::span<std::uint64_t>(keys), std::span<int>(index));

    QList<NetTrackerDevice> next;
    next.reserve(static_cast<qsizetype>(index.size()));
    int found = -1;
    for (int i : index) {
        next.append(table_[static_cast<std::size_t>(i)].device);
        // awaitStable_ counts refreshes on one row, starting again when the row changes but not
        // when the device is absent. The first sighting sets the row and counts 1, and the sixth
        // consecutive sighting on that row reports row - 1.
        const int row = static_cast<int>(next.size()); // grid row: 1 is the first device
        if (awaitPending_ && next.constLast().mac == awaitMac_) {
            if (row != awaitRow_) {
                awaitRow_ = row;
                awaitStable_ = 0;
            }
            if (awaitStable_ < 5) {
                ++awaitStable_;
            } else {
                awaitPending_ = false;
                awaitDone_ = true;
                found = row - 1;
            }
        }
    }

    // Lengths first, then each entry by sameListing(), so devicesChanged fires only when something
    // drawn differs.
    bool changed = next.size() != list_.size();
    for (qsizetype i = 0; !changed && i < next.size(); ++i)
        changed = !next[i].sameListing(list_[i]);
    list_ = std::move(next);
    if (changed)
        Q_EMIT devicesChanged();
    // Emitted after devicesChanged, so the receiver's list already holds the device at that index.
    if (found >= 0)
        Q_EMIT awaitedDeviceFound(found);
}

int NetTracker::indexOfAddress(const QString& ipText) const
{
    for (qsizetype i = 0; i < list_.size(); ++i) {
        // Exact text match; the first match wins.
        if (list_[i].ipText == ipText)
            return static_cast<int>(i);
    }
    return -1;
}

void NetTracker::awaitDevice(const QString& ipText, const QString& macText)
{
    // A second request is ignored while one is pending. The address is only checked for form,
    // because matching is by MAC alone.
    if (awaitPending_)
        return;
    const auto mac = parseMac(macText);
    if (!parseDottedIpv4(ipText) || !mac)
        return;
    awaitPending_ = true;
    awaitDone_ = false;
    awaitStable_ = 0;
    awaitRow_ = 0;
    awaitMac_ = *mac;
}

// --- the discovery machine -----------------------------------------------

void NetTracker::stepMachine()
{
    const Ms now = clock_.nowMs();
    switch (step_) {
    case Idle:
        if (running_) {
            step_ = Opening;
            // Opening tries at once on the next tick, and then every kReopenMs after each failure.
            wakeAt_ = now;
        }
        break;
    case Opening:
        if (stopRequested_) {
            // In Opening there may be no socket; socketCheck() clears the flags and returns to
            // Idle.
            socketCheck(); // finishes the stop
            break;
        }
        if (msReached(now, wakeAt_)) {
            if (openSocket())
                step_ = FirstAnnounce;
            else
                wakeAt_ = now + kReopenMs;
        }
        break;
    case FirstAnnounce:
        // With the socket gone, this returns to Idle, which goes back to Opening on the next tick
        // while running_ stays true.
        if (!socketCheck())
            break;
        if (announce()) {
            step_ = Searching;
            // The second announce comes 500 ms after the first, and later ones every 1000 ms.
            nextAnnounceAt_ = now + kFirstAnnounceGapMs;
            setProgress(0);
        } else {
            step_ = Opening;
            wakeAt_ = now + kReopenMs;
        }
        break;
    case Searching:
        if (!socketCheck())
            break;
        if (msAfter(now, nextAnnounceAt_)) {
            announce(); // a failure closes the socket; the next step reopens it
            nextAnnounceAt_ = now + kAnnounceEveryMs;
        }
        receive();
        // Steps of 5 from 0 reach 100 after 20 Searching ticks.
        if (progress_ < 100)
            setProgress(progress_ + kProgressStep);
        break;
    default: step_ = Idle; break;
    }
}

bool NetTracker::socketCheck()
{
    if (stopRequested_) {
        // Completes a stop() from any non-Idle step.
        running_ = false;
        stopRequested_ = false;
        step_ = Idle;
        closeSocket();
        return false;
    }
    if (socket_)
        return true;
    step_ = Idle;
    return false;
}

QList<NetTracker::Route> NetTracker::resolveRoutes() const
{
    QList<Route> routes;
    // Interfaces keep the order of setInterfaces(). Each IPv4 entry becomes its own route, so one
    // interface can give several routes.
    for (const QString& name : interfaceNames_) {
        const QNetworkInterface ifc = QNetworkInterface::interfaceFromName(name);
        if (!ifc.isValid() || !(ifc.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : ifc.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            routes.append(Route{ifc, entry, broadcastOf(entry)});
        }
    }
    return routes;
}

bool NetTracker::targetAllowed(const QHostAddress& target, const QList<Route>& routes)
{
    bool ok = false;
    const quint32 v4 = target.toIPv4Address(&ok);
    if (!ok || v4 == 0 || v4 == 0xFFFFFFFFu || target.isMulticast())
        return false;
    for (const Route& r : routes) {
        const int prefix = r.entry.prefixLength();
        if (prefix >= 1 && prefix <= 32 && target.isInSubnet(r.entry.ip(), prefix))
            return true;
    }
    return false;
}

bool NetTracker::openSocket()
{
    closeSocket();
    // Routes are resolved again on every open, so interface changes take effect here.
    routes_ = resolveRoutes();
    if (routes_.isEmpty()) {
        showStatus(noInterfaceText(), rgb::kRed);
        return false;
    }
    auto* s = new QUdpSocket(this);
    const auto mode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    // The device port may be taken by a program that does not share it: the
    // devices answer to whatever port asked, so any free port will do.
    if (!s->bind(QHostAddress::AnyIPv4, bindPort_, mode)
        && !(bindPort_ != 0 && s->bind(QHostAddress::AnyIPv4, 0, mode))) {
        delete s;
        showStatus(socketCreateText(), rgb::kRed);
        return false;
    }
    // TTL 1 keeps the multicast announce on the local link.
    s->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    int joined = 0;
    QSet<int> seen;
    for (const Route& r : std::as_const(routes_)) {
        // An interface with several addresses appears in several routes but is joined once. At
        // least one join is needed to keep the socket.
        if (seen.contains(r.interface.index()))
            continue;
        seen.insert(r.interface.index());
        if (s->joinMulticastGroup(groupAddress(), r.interface))
            ++joined;
    }
    if (joined == 0) {
        delete s;
        showStatus(groupJoinText(), rgb::kRed);
        return false;
    }
    socket_ = s;
    // Refreshes localAddress_ for the newly opened routes.
    localAddress();
    return true;
}

void NetTracker::closeSocket()
{
    if (!socket_)
        return;
    socket_->close();
    // Deletion waits for the event loop, and socket_ is cleared at once, so later calls see no
    // socket.
    socket_->deleteLater();
    socket_ = nullptr;
}

bool NetTracker::announce()
{
    if (!socket_)
        return false;
    const QByteArray bytes(discovery::kAnnounce);
    int tried = 0;
    int sent = 0;
    // The first announce after opening goes to the multicast group, the next to the broadcasts,
    // and so on in turn.
    if (!nextToBroadcast_) {
        QSet<int> seen;
        for (const Route& r : std::as_const(routes_)) {
            if (seen.contains(r.interface.index()))
                continue;
            seen.insert(r.interface.index());
            // The group is reached through this interface only, whatever the
            // routing table says about multicast.
            socket_->setMulticastInterface(r.interface);
            ++tried;
            // A route whose interface could not be set counts as tried but not sent.
            if (socket_->multicastInterface().index() != r.interface.index())
                continue; // never let the routing table pick the interface
            if (socket_->writeDatagram(bytes, groupAddress(), devicePort_) == bytes.size()) {
                ++sent;
                Q_EMIT datagramSent(groupAddress(), devicePort_, r.interface.name());
            }
        }
        nextToBroadcast_ = true;
    } else {
        // 255.255.255.255 would leave through one interface only: each allowed
        // network gets its own broadcast.
        QList<QHostAddress> done;
        for (const Route& r : std::as_const(routes_)) {
            if (r.broadcast.isNull() || done.contains(r.broadcast))
                continue;
            done << r.broadcast;
            ++tried;
            if (socket_->writeDatagram(bytes, r.broadcast, devicePort_) == bytes.size()) {
                ++sent;
                Q_EMIT datagramSent(r.broadcast, devicePort_, r.interface.name());
            }
        }
        nextToBroadcast_ = false;
    }
    // Failure means something was tried and nothing went out. With nothing tried, as when no route
    // has a broadcast, this still succeeds.
    if (tried > 0 && sent == 0) {
        showStatus(announceFailText(), rgb::kRed);
        closeSocket();
        return false;
    }
    return true;
}

void NetTracker::receive()
{
    // Interface index 0 on a datagram means unknown and is accepted below.
    QSet<int> allowed;
    for (const Route& r : std::as_const(routes_))
        allowed.insert(r.interface.index());
    for (int n = 0; n < kMaxReadsPerTick && socket_ && socket_->hasPendingDatagrams(); ++n) {
        if (socket_->pendingDatagramSize() > discovery::kMaxDatagram) {
            char discard = 0;
            // A 1-byte read consumes the whole oversized datagram, because a UDP read drops the
            // rest.
            socket_->readDatagram(&discard, 1);
            continue;
        }
        const QNetworkDatagram d = socket_->receiveDatagram(discovery::kMaxDatagram);
        if (!d.isValid()) {
            showStatus(receiveFailText(), rgb::kRed);
            closeSocket();
            // Reading stops; Searching finds no socket on the next tick and the machine reopens
            // it.
            return;
        }
        // Bound to every address: what arrives through an interface we were
        // not allowed to use is none of our business.
        if (d.interfaceIndex() != 0 && !allowed.contains(static_cast<int>(d.interfaceIndex())))
            continue;
        bool ok = false;
        const quint32 v4 = d.senderAddress().toIPv4Address(&ok);
        if (!ok)
            continue;
        const Ipv4Octets sender{static_cast<std::uint8_t>(v4 >> 24), static_cast<std::uint8_t>(v4 >> 16),
                                static_cast<std::uint8_t>(v4 >> 8), static_cast<std::uint8_t>(v4)};
        handleDatagram(d.data(), sender);
    }
}

void NetTracker::handleDatagram(const QByteArray& data, const Ipv4Octets& sender)
{
    switch (discovery::classify(data)) {
    case discovery::DatagramKind::CommandResult: handleResult(data); break;
    case discovery::DatagramKind::Description: handleDescription(data, sender); break;
    case discovery::DatagramKind::Ignored: break;
    }
}

void NetTracker::handleDescription(const QByteArray& data, const Ipv4Octets& sender)
{
    const QStringList lines = discovery::descriptionLines(data);
    if (lines.size() < discovery::kDescriptionMinLines)
        return;
    const auto mac = parseMac(lines[1]);
    if (!mac)
        return;
    const Ms now = clock_.nowMs();
    int taken = -1;
    int candidate = -1;
    // Stops at the slot already holding this MAC. Until then, expired slots are freed on the way,
    // and the first free slot is kept as a fallback.
    for (int i = 0; i < kTableSize; ++i) {
        Entry& e = table_[static_cast<std::size_t>(i)];
        if (e.used) {
            if (e.device.mac == *mac) {
                taken = i;
                break;
            }
            if (!msAfter(now, e.device.expiresAt))
                continue;
            e.used = false;
        }
        if (candidate < 0)
            candidate = i;
    }
    if (taken < 0)
        taken = candidate;
    // A known device keeps its data and its time until a full description.
    if (lines.size() != discovery::kDescriptionLines || taken < 0)
        return;
    Entry& e = table_[static_cast<std::size_t>(taken)];
    fillDevice(e.device, lines, sender, *mac);
    // The device stays listed for kDeviceLifeMs after its last full description.
    e.device.expiresAt = now + kDeviceLifeMs;
    e.used = true;
}

void NetTracker::handleResult(const QByteArray& data)
{
    const auto result = discovery::parseCommandResult(data);
    if (!result)
        return;
    // Status and signal both come from the parsed result; unparsable results are dropped silently.
    showStatus(discovery::commandResultText(*result), discovery::commandResultColour(*result));
    Q_EMIT commandResult(result->kind, result->mac);
}

// --- addresses -----------------------------------------------------------

QString NetTracker::localAddress()
{
    const QList<Route> routes = resolveRoutes();
    const Route* pick = nullptr;
    for (const Route& r : routes) {
        if (!pick || (pick->entry.ip().isLoopback() && !r.entry.ip().isLoopback()))
            pick = &r;
    }
    if (pick)
        localAddress_ = pick->entry.ip().toString();
    return localAddress_;
}

QString NetTracker::localAddressFor(const QString& ipText)
{
    if (const auto ip = parseDottedIpv4(ipText)) {
        const QHostAddress target(ipv4Key(*ip));
        // Uses the interfaces as they are now, not routes_, so it works while the socket is
        // closed.
        for (const Route& r : resolveRoutes()) {
            if (targetAllowed(target, {r}))
                return r.entry.ip().toString();
        }
    }
    return localAddress();
}

// --- network commands ----------------------------------------------------

std::int64_t NetTracker::sendDatagram(const QByteArray& bytes, const QString& ipText)
{
    const auto ip = parseDottedIpv4(ipText);
    if (!ip || !socket_)
        return -1;
    const QHostAddress target(ipv4Key(*ip));
    for (const Route& r : std::as_const(routes_)) {
        // The first allowed route only passes the check and names the interface in datagramSent.
        if (!targetAllowed(target, {r}))
            continue;
        const qint64 n = socket_->writeDatagram(bytes, target, devicePort_);
        if (n >= 0)
            Q_EMIT datagramSent(target, devicePort_, r.interface.name());
        return n;
    }
    return -1;
}

bool NetTracker::sendCommand(const QByteArray& bytes, const QString& ipText, std::uint64_t mac, const QString& failText)
{
    const auto ip = parseDottedIpv4(ipText);
    // Uses routes_ while the socket is open and the current interfaces otherwise. A text that is
    // not dotted skips this check and fails in sendDatagram() with -1.
    const QList<Route> routes = socket_ ? routes_ : resolveRoutes();
    if (ip && !targetAllowed(QHostAddress(ipv4Key(*ip)), routes)) {
        showStatus(QStringLiteral("Erro: o endereço ") + ipText
                       + QStringLiteral(" está fora das redes liberadas para a busca de dispositivos..."),
                   rgb::kRed);
        return false;
    }
    if (sendDatagram(bytes, ipText) != bytes.size()) {
        // failText carries %1, filled with the formatted MAC.
        showStatus(failText.arg(formatMac(mac)), rgb::kRed);
        return false;
    }
    return true;
}

bool NetTracker::sendNetworkSettings(const QString& ipText, const discovery::NetworkSettings& settings,
                                     std::uint64_t mac)
{
    return sendCommand(discovery::buildSetNetworkConfig(settings, mac), ipText, mac,
                       QStringLiteral("Falha ao enviar as novas configurações ao dispositivo %1..."));
}

bool NetTracker::sendRestoreConfig(const QString& ipText, std::uint64_t mac)
{
    return sendCommand(discovery::buildRestoreConfig(mac), ipText, mac,
                       QStringLiteral("Falha ao enviar o pedido de restauração ao dispositivo %1..."));
}

} // namespace qln
