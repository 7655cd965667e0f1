// Discovery end to end on loopback: the tracker against simulated devices
// (responders) and against hand-made datagrams. Everything stays on lo: the
// tracker may use that interface only, the devices live on 127.0.0.x, and
// every test checks at its end that nothing left through another interface
// or to another network.
#include "network/discover_command.h"
#include "network/discovery_model.h"
#include "network/net_tracker.h"
#include "sim/discovery/discovery_responder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTextStream>
#include <QThread>
#include <QUdpSocket>

#include <functional>
#include <memory>

using namespace qln;
using qln::sim::DiscoveryResponder;

namespace {

// The multicast group that the announces alternate with lo's broadcast address. It is the one
// non-loopback target the fixture's destructor accepts.
const QHostAddress kGroup(QStringLiteral("224.0.5.128"));

// One record per datagramSent signal, checked when each fixture test ends.
struct Sent {
    QHostAddress to;
    std::uint16_t port;
    QString interfaceName;
};

// Builds a description as a device sends it: eleven lines in the order fillDevice reads, each
// ending in CR LF, the last one included. `lines` cuts it short, so 10 or 7 give the incomplete
// descriptions the tracker must drop.
QByteArray description(const QString& host, const QString& mac, const QString& serial,
                       const QString& version = QStringLiteral("1.8.00"), int lines = 11)
{
    const QStringList all{host,
                          mac,
                          QStringLiteral("Concentrador"),
                          serial,
                          version,
                          QStringLiteral("01/01/2024"),
                          QStringLiteral("255.0.0.0"),
                          QStringLiteral("127.0.0.1"),
                          QStringLiteral("0"),
                          QStringLiteral("127.0.0.9"),
                          QStringLiteral("127.0.0.9")};
    return all.mid(0, lines).join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

// The low byte of n goes into the sixth octet and the next byte into the fifth, so each n up to
// 65535 gives its own MAC. For example, n = 1 is A2:00:00:00:00:01.
QString macText(int n)
{
    return formatMac(0x0000000000A2ull | (std::uint64_t(n & 0xFF) << 40) | (std::uint64_t(n >> 8) << 32));
}

// A hand-driven device: a socket on a loopback address of its own that sends
// whatever the test gives it to the tracker.
struct RawDevice {
    // Bound to its own 127.0.0.x address with port 0, so the tracker sees that address as the
    // device's IP and the system picks the port.
    QUdpSocket socket;
    explicit RawDevice(const char* address)
    {
        EXPECT_TRUE(socket.bind(QHostAddress(QString::fromLatin1(address)), 0)) << address;
    }
    void send(const QByteArray& data, std::uint16_t port)
    {
        EXPECT_EQ(socket.writeDatagram(data, QHostAddress::LocalHost, port), data.size());
    }
};

// Collects every tracker signal into the lists below, in arrival order, for the tests to inspect.
struct TrackerFixture : ::testing::Test {
    ManualClock clock;
    // Time comes from the manual clock, so expiry and announce timing move only with advance and
    // set.
    NetTracker tracker{clock};
    QUdpSocket portHolder; // keeps the devices' port to this test
    std::uint16_t devicePort = 0;
    std::vector<std::unique_ptr<DiscoveryResponder>> devices;
    QList<Sent> sent;
    QStringList statuses;
    QList<std::uint32_t> colours;
    QList<std::pair<int, std::uint64_t>> results;
    int listChanges = 0;

    TrackerFixture()
    {
        // Port 0 lets the system pick a free port, which then becomes the device port for the
        // tracker and every responder.
        EXPECT_TRUE(portHolder.bind(QHostAddress::LocalHost, 0));
        devicePort = portHolder.localPort();
        // The tracker may use lo only. It binds its own socket on a system-chosen port, which
        // boundPort reports.
        tracker.setInterfaces({QStringLiteral("lo")});
        tracker.setBindPort(0);
        tracker.setDevicePort(devicePort);
        // Connected before start, so the first announce is already recorded.
        QObject::connect(&tracker, &NetTracker::datagramSent,
                         [this](const QHostAddress& to, std::uint16_t port, const QString& name) {
                             sent.append({to, port, name});
                         });
        QObject::connect(&tracker, &NetTracker::status, [this](const QString& text, std::uint32_t rgb) {
            statuses << text;
            colours << rgb;
        });
        QObject::connect(&tracker, &NetTracker::commandResult, [this](int kind, std::uint64_t mac) {
            results.append({kind, mac});
        });
        QObject::connect(&tracker, &NetTracker::devicesChanged, [this] { ++listChanges; });
    }

    // Runs after each test body, so every fixture test gets these checks.
    ~TrackerFixture() override
    {
        // Nothing may have left through anything but lo, nor to anything but
        // loopback addresses and the group.
        for (const Sent& s : sent) {
            EXPECT_EQ(s.interfaceName, QStringLiteral("lo"));
            EXPECT_TRUE(s.to.isLoopback() || s.to == kGroup) << s.to.toString().toStdString();
            // Every datagram must also go to the devices' port.
            EXPECT_EQ(s.port, devicePort);
        }
    }

    // Starts a simulated device on 127.0.0.n with the same MAC and serial scheme as the model
    // test: n = 2 gives 02:51:4C:00:00:02 and Q00000002. The returned reference stays valid as the
    // vector grows, because each responder lives on the heap.
    DiscoveryResponder& addDevice(int n, const QString& host = QStringLiteral("QUILLON:A"))
    {
        auto d = std::make_unique<DiscoveryResponder>();
        d->setAddress(QHostAddress(QStringLiteral("127.0.0.%1").arg(n)));
        d->setPort(devicePort);
        DiscoveryResponder::Identity id;
        id.hostName = host;
        id.mac = 0x0000004C5102ull | (std::uint64_t(n) << 40);
        id.serial = QStringLiteral("Q%1").arg(n, 8, 10, QLatin1Char('0'));
        d->setIdentity(id);
        EXPECT_TRUE(d->start()) << d->errorString().toStdString();
        devices.push_back(std::move(d));
        return *devices.back();
    }

    // One housekeeping step: the clock moves on, the tracker ticks, and the
    // event loop lets the devices answer.
    void step(Ms ms = 50)
    {
        // The clock moves before tick so the tick sees the new time, and processEvents then
        // delivers the datagrams waiting on the sockets.
        clock.advance(ms);
        tracker.tick();
        QCoreApplication::processEvents();
    }

    // Steps until `done`; the only real waiting is for datagrams on loopback.
    bool stepUntil(const std::function<bool()>& done, int maxSteps = 400)
    {
        // There are two limits, maxSteps and ten seconds of wall time. Each step adds 50 ms of
        // tracker time, so 400 steps cover 20 s, and the short sleep lets loopback datagrams
        // arrive between steps.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < maxSteps && t.elapsed() < 10000; ++i) {
            if (done())
                return true;
            step();
            QThread::usleep(200);
        }
        // Checked once more, so a condition met by the last step still counts.
        return done();
    }

    // Starts the tracker and steps until its socket is open and announcing.
    void open()
    {
        tracker.start();
        ASSERT_TRUE(stepUntil([&] { return tracker.step() == NetTracker::Searching; }));
        // Once searching, the socket holds a real port that the raw devices can send to.
        ASSERT_NE(tracker.boundPort(), 0);
    }

    // Finds a device by its MAC text in the tracker's current list.
    NetTrackerDevice deviceByMac(const QString& mac) const
    {
        for (const NetTrackerDevice& d : tracker.devices()) {
            if (d.macText == mac)
                return d;
        }
        return {};
    }

    QStringList listedMacs() const
    {
        QStringList out;
        for (const NetTrackerDevice& d : tracker.devices())
            out << d.macText;
        return out;
    }
};

TEST_F(TrackerFixture, FindsDevicesByGroupAndBroadcastOnLoopback)
{
    DiscoveryResponder& a = addDevice(2);
    DiscoveryResponder& b = addDevice(3, QStringLiteral("Orvanel:B"));
    open();
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 2; }));
    // Progress is checked to move in multiples of 5.
    EXPECT_EQ(tracker.progress() % 5, 0);

    // The first announce went to the group, through lo.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].to, kGroup);
    EXPECT_EQ(a.announcesAnswered(), 1);
    EXPECT_EQ(b.announcesAnswered(), 1);
    const int lo = QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo"));
    EXPECT_EQ(a.lastAnnounceInterface(), lo); // the kernel's word, not ours

    // The next one goes to lo's broadcast address and is answered as well.
    ASSERT_TRUE(stepUntil([&] { return a.announcesAnswered() == 2 && b.announcesAnswered() == 2; }));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(b.lastAnnounceInterface(), lo);
    EXPECT_EQ(sent[1].to, QHostAddress(QStringLiteral("127.255.255.255")));
    // ...and the one after goes to the group again.
    ASSERT_TRUE(stepUntil([&] { return sent.size() == 3; }));
    EXPECT_EQ(sent[2].to, kGroup);

    const NetTrackerDevice& first = tracker.devices()[0]; // serial number order
    EXPECT_EQ(first.ipText, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(first.macText, formatMac(a.identity().mac));
    EXPECT_EQ(first.mac, a.identity().mac);
    EXPECT_EQ(first.hostName, QStringLiteral("QUILLON:A"));
    EXPECT_EQ(first.serialText, QStringLiteral("Q00000002"));
    EXPECT_EQ(first.serialNumber, 2u);
    // 108009999 is the number for the version text 1.8.00.
    EXPECT_EQ(first.versionNumber, 108009999u);
    EXPECT_EQ(first.mask, (Ipv4Octets{255, 0, 0, 0}));
    EXPECT_EQ(tracker.devices()[1].ipText, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(tracker.devices()[1].hostName, QStringLiteral("Orvanel:B"));
    EXPECT_EQ(tracker.indexOfAddress(QStringLiteral("127.0.0.3")), 1);
    // The tracker reports lo's own address as its local address.
    EXPECT_EQ(tracker.localAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_GE(listChanges, 1);
    // A search that finds devices raises no status message.
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(TrackerFixture, NoInterfaceMeansNoSocketAndNothingSent)
{
    // An empty list and a name that no interface has must both leave the tracker without a socket.
    const QStringList settings[] = {{}, {QStringLiteral("nosuch0")}};
    for (const QStringList& names : settings) {
        NetTracker quiet(clock);
        quiet.setInterfaces(names);
        quiet.setDevicePort(devicePort);
        int sends = 0;
        QStringList said;
        QObject::connect(&quiet, &NetTracker::datagramSent, [&] { ++sends; });
        QObject::connect(&quiet, &NetTracker::status, [&](const QString& t, std::uint32_t) { said << t; });
        quiet.start();
        // Twenty ticks of 50 ms are one second of tracker time, after which the tracker is still
        // in Opening.
        for (int i = 0; i < 20; ++i) {
            clock.advance(50);
            quiet.tick();
        }
        EXPECT_EQ(quiet.step(), NetTracker::Opening);
        EXPECT_EQ(quiet.boundPort(), 0);
        // Sending needs a socket: the raw send returns -1, the command returns false, and nothing
        // is signalled.
        EXPECT_EQ(quiet.sendDatagram("x", QStringLiteral("127.0.0.1")), -1);
        EXPECT_FALSE(quiet.sendRestoreConfig(QStringLiteral("127.0.0.1"), 1));
        EXPECT_EQ(sends, 0);
        ASSERT_FALSE(said.isEmpty());
        // The first status message is the one for no allowed interface.
        EXPECT_EQ(said.first(), QStringLiteral("Nenhuma interface de rede liberada para a busca de dispositivos..."));
    }
}

// targetAllowed is static and takes the routes directly, so the rule is checked without real
// interfaces.
TEST(NetTrackerRoutes, UnicastStaysOnTheAllowedNetworks)
{
    QNetworkAddressEntry lo;
    lo.setIp(QHostAddress(QStringLiteral("127.0.0.1")));
    lo.setPrefixLength(8);
    QNetworkAddressEntry lan;
    lan.setIp(QHostAddress(QStringLiteral("10.1.2.3")));
    lan.setPrefixLength(24);
    const QList<NetTracker::Route> loOnly{{QNetworkInterface(), lo, {}}};
    const QList<NetTracker::Route> both{{QNetworkInterface(), lo, {}}, {QNetworkInterface(), lan, {}}};
    const std::tuple<const char*, bool, bool> cases[] = {
        // target, allowed with lo, allowed with lo and the LAN
        {"127.0.0.2", true, true},         {"127.255.255.255", true, true}, {"10.1.2.200", false, true},
        {"10.1.3.1", false, false},        {"192.0.2.1", false, false},     {"224.0.5.128", false, false},
        {"255.255.255.255", false, false}, {"0.0.0.0", false, false},       {"::1", false, false},
    };
    for (const auto& [target, withLo, withBoth] : cases) {
        const QHostAddress a(QString::fromLatin1(target));
        EXPECT_EQ(NetTracker::targetAllowed(a, loOnly), withLo) << target;
        EXPECT_EQ(NetTracker::targetAllowed(a, both), withBoth) << target;
    }
    // With no routes at all, even a loopback target is refused.
    EXPECT_FALSE(NetTracker::targetAllowed(QHostAddress(QStringLiteral("127.0.0.2")), {}));
}

TEST_F(TrackerFixture, DevicesExpireFiveSecondsAfterTheirLastFullDescription)
{
    open();
    RawDevice dev("127.0.0.4");
    dev.send(description(QStringLiteral("QUILLON:A"), macText(1), QStringLiteral("Q00000001")), tracker.boundPort());
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 1; }));
    // Read from the entry rather than computed, so the boundary below does not depend on how long
    // the stepping took.
    const Ms expiresAt = tracker.devices()[0].expiresAt;
    const int changes = listChanges;

    clock.set(expiresAt);
    tracker.tick();
    EXPECT_EQ(tracker.listed(), 1);
    // At expiresAt the device is still listed and one millisecond later it is gone, so removal
    // needs the clock past expiresAt.
    clock.set(expiresAt + 1);
    tracker.tick();
    EXPECT_EQ(tracker.listed(), 0);
    // The removal raises exactly one devicesChanged.
    EXPECT_EQ(listChanges, changes + 1);
}

TEST_F(TrackerFixture, ShortForeignAndTenLineDescriptionsAreDropped)
{
    open();
    RawDevice dev("127.0.0.4");
    const std::uint16_t port = tracker.boundPort();
    const QString known = macText(1);
    dev.send(description(QStringLiteral("QUILLON:A"), known, QStringLiteral("Q00000001")), port);
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 1; }));
    const Ms expiresAt = tracker.devices()[0].expiresAt;

    // Time moves on first, so any refresh of the known device would change its expiresAt.
    clock.advance(1000);
    // None of these may add or change anything.
    dev.send(
        description(QStringLiteral("QUILLON:B"), macText(2), QStringLiteral("Q00000002"), QStringLiteral("1.8.00"), 10),
        port);
    // Seven lines this time; the datagram before had ten.
    dev.send(
        description(QStringLiteral("QUILLON:C"), macText(3), QStringLiteral("Q00000003"), QStringLiteral("1.8.00"), 7),
        port);
    // A MAC text that does not parse.
    dev.send(description(QStringLiteral("QUILLON:D"), QStringLiteral("00:11:22"), QStringLiteral("Q00000004")), port);
    // A lower-case name here and a foreign name next; the classifier ignores both.
    dev.send(description(QStringLiteral("quillon:E"), macText(5), QStringLiteral("Q00000005")), port);
    dev.send(description(QStringLiteral("Tracker"), macText(6), QStringLiteral("Q00000006")), port);
    // The known MAC in a ten-line description must neither refresh the known entry nor change its
    // serial.
    dev.send(description(QStringLiteral("QUILLON:A"), known, QStringLiteral("Q00000099"), QStringLiteral("1.8.00"), 10),
             port);
    // An empty datagram.
    dev.send(QByteArray(), port);
    QByteArray huge = description(QStringLiteral("QUILLON:G"), macText(8), QStringLiteral("Q00000008"));
    huge.insert(huge.indexOf("Concentrador"), QByteArray(6000, 'x')); // over 5000 bytes: dropped unread
    dev.send(huge, port);
    // A full description from another device marks the end of the batch.
    const QString marker = macText(7);
    dev.send(description(QStringLiteral("QUILLON:F"), marker, QStringLiteral("Q00000007")), port);
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 2; }));
    // Serial order puts Q00000001 before Q00000007.
    EXPECT_EQ(listedMacs(), (QStringList{known, marker}));
    // The known device kept its data and its time.
    EXPECT_EQ(tracker.devices()[0].serialText, QStringLiteral("Q00000001"));
    EXPECT_EQ(tracker.devices()[0].expiresAt, expiresAt);
    // None of these counted as a command result either.
    EXPECT_TRUE(results.isEmpty());
}

TEST_F(TrackerFixture, OneEntryPerMacAndTheNewestAddressWins)
{
    open();
    RawDevice first("127.0.0.3");
    RawDevice second("127.0.0.4");
    const QString mac = macText(1);
    first.send(description(QStringLiteral("QUILLON:A"), mac, QStringLiteral("Q00000001")), tracker.boundPort());
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 1; }));
    // The same MAC again, from another address and with other data.
    second.send(description(QStringLiteral("QUILLON:B"), mac, QStringLiteral("Q00000002")), tracker.boundPort());
    ASSERT_TRUE(stepUntil([&] { return tracker.devices().value(0).ipText == QStringLiteral("127.0.0.4"); }));
    ASSERT_EQ(tracker.listed(), 1);
    // The whole entry comes from the newer description, serial and host name included.
    EXPECT_EQ(tracker.devices()[0].serialText, QStringLiteral("Q00000002"));
    EXPECT_EQ(tracker.devices()[0].hostName, QStringLiteral("QUILLON:B"));
}

TEST_F(TrackerFixture, TableHoldsAHundredLiveDevices)
{
    open();
    RawDevice dev("127.0.0.4");
    const std::uint16_t port = tracker.boundPort();
    // Every device n sends from the one raw socket, so the MAC, not the address, tells the devices
    // apart.
    auto send = [&](int n) {
        dev.send(
            description(QStringLiteral("QUILLON:A"), macText(n), QStringLiteral("Q%1").arg(n, 8, 10, QLatin1Char('0'))),
            port);
    };
    for (int n = 1; n <= 100; ++n) {
        send(n);
        if (n % 25 == 0)
            step(); // read in batches: the socket buffer is not a queue of any length
    }
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 100; }));

    // The 101st is ignored while all 100 live...
    clock.advance(3000);
    // Time moved 3000 ms first, so device 99's refreshed expiry will differ from this one.
    const Ms firstExpiry = deviceByMac(macText(99)).expiresAt;
    // Sent while all 100 entries are still live, so there is no room for it.
    send(101);
    for (int n = 1; n <= 99; ++n) {
        send(n); // all but device 100 stay alive
        if (n % 25 == 0)
            step();
    }
    // Device 99 is the last of the round, so its new expiry shows that the whole round, and device
    // 101 before it, have been read.
    ASSERT_TRUE(stepUntil([&] { return deviceByMac(macText(99)).expiresAt != firstExpiry; }));
    EXPECT_FALSE(listedMacs().contains(macText(101)));
    EXPECT_EQ(tracker.listed(), 100);

    // ...and takes the place of the one that stopped answering.
    clock.advance(2500);
    // Device 100 was last refreshed more than 5 s ago (3000 + 2500 ms plus the steps), the others
    // only about 2500 ms ago. So device 100 alone has expired when 101 is sent again.
    send(101);
    ASSERT_TRUE(stepUntil([&] { return listedMacs().contains(macText(101)); }));
    EXPECT_FALSE(listedMacs().contains(macText(100)));
    EXPECT_EQ(tracker.listed(), 100);
}

TEST_F(TrackerFixture, ListOrders)
{
    open();
    // Four devices on their own addresses, each order giving a different list.
    struct Raw {
        const char* address;
        const char* host;
        const char* mac;
        const char* serial;
        const char* version;
    };
    const Raw raws[] = {
        {"127.0.1.2", "QUILLON:C", "02:00:00:00:01:00", "Q00000040", "1.8.00"},
        {"127.0.0.9", "QUILLON:B", "02:00:00:00:00:FF", "Q00000030", "1.8.01"},
        {"127.1.0.1", "QUILLON:A", "01:FF:FF:FF:FF:FF", "Q00000020", "1.8.00b"},
        {"127.0.0.10", "Orvanel:B", "02:00:00:01:00:00", "Q00000010", "1.8.00a"},
    };
    std::vector<std::unique_ptr<RawDevice>> raw;
    for (const Raw& r : raws) {
        raw.push_back(std::make_unique<RawDevice>(r.address));
        raw.back()->send(description(QString::fromLatin1(r.host), QString::fromLatin1(r.mac),
                                     QString::fromLatin1(r.serial), QString::fromLatin1(r.version)),
                         tracker.boundPort());
    }
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 4; }));

    auto hosts = [&] {
        QStringList out;
        for (const NetTrackerDevice& d : tracker.devices())
            out << d.hostName;
        return out;
    };
    const std::pair<NetTracker::Order, QStringList> cases[] = {
        {NetTracker::Order::SerialNumber, {"Orvanel:B", "QUILLON:A", "QUILLON:B", "QUILLON:C"}},
        // Address order: the first octet weighs most.
        {NetTracker::Order::Ip, {"QUILLON:B", "Orvanel:B", "QUILLON:C", "QUILLON:A"}},
        // MAC order over all six octets.
        {NetTracker::Order::Mac, {"QUILLON:A", "QUILLON:B", "QUILLON:C", "Orvanel:B"}},
        {NetTracker::Order::Version, {"Orvanel:B", "QUILLON:C", "QUILLON:A", "QUILLON:B"}},
        // Host key: 0 for 'Orvanel', the letter after "QUILLON:" for the others.
        {NetTracker::Order::HostName, {"Orvanel:B", "QUILLON:A", "QUILLON:B", "QUILLON:C"}},
        // No device has a date: the table's own order, steady from one refresh to the next.
        {NetTracker::Order::Date, {"QUILLON:C", "QUILLON:B", "QUILLON:A", "Orvanel:B"}},
    };
    for (const auto& [order, want] : cases) {
        tracker.setOrder(order);
        // Checked after one step and again after the next, so each order holds through a refresh.
        step();
        EXPECT_EQ(hosts(), want) << static_cast<int>(order);
        step();
        EXPECT_EQ(hosts(), want) << static_cast<int>(order);
    }
}

TEST_F(TrackerFixture, TheDeviceTableFollowsTheListAndKeepsTheSelectedDevice)
{
    // A model built on the tracker follows the tracker's list as it steps.
    DiscoveryModel model(&tracker);
    QItemSelectionModel selection(&model);
    open();
    RawDevice first("127.0.0.3");
    RawDevice second("127.0.0.4");
    first.send(description(QStringLiteral("QUILLON:B"), macText(1), QStringLiteral("Q00000010")), tracker.boundPort());
    second.send(description(QStringLiteral("QUILLON:A"), macText(2), QStringLiteral("Q00000020")), tracker.boundPort());
    // Three rows: the two devices and the empty row.
    ASSERT_TRUE(stepUntil([&] { return model.rowCount() == 3; }));
    ASSERT_EQ(model.data(model.index(0, DiscoveryModel::MacColumn)).toString(), macText(1)); // serial number order
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // Another order puts it second; it stays selected there.
    tracker.setOrder(NetTracker::Order::HostName);
    step();
    // By host name QUILLON:A comes first, so QUILLON:B, the selected device, now sits on row 1.
    EXPECT_EQ(model.data(model.index(0, DiscoveryModel::HostNameColumn)).toString(), QStringLiteral("QUILLON:A"));
    const QModelIndexList selected = selection.selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 1);
    EXPECT_EQ(model.data(model.index(1, DiscoveryModel::MacColumn)).toString(), macText(1));
}

TEST_F(TrackerFixture, NetworkSettingsChangeAndRestore)
{
    DiscoveryResponder& dev = addDevice(2, QStringLiteral("QUILLON:A"));
    addDevice(3); // a bystander on the same port that must not act
    open();
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 2; }));
    // A copy taken while device 2 is first in serial order, so it stays fixed while the list
    // refreshes.
    const NetTrackerDevice target = tracker.devices()[0];
    ASSERT_EQ(target.mac, dev.identity().mac);

    discovery::NetworkSettings s;
    s.dhcp = false;
    s.hostLetter = 'D';
    s.ip = {127, 0, 0, 42};
    s.mask = {255, 255, 0, 0};
    s.gateway = {127, 0, 0, 1};
    // The settings go by unicast to the target's address, not to the group.
    ASSERT_TRUE(tracker.sendNetworkSettings(target.ipText, s, target.mac));
    EXPECT_EQ(sent.constLast().to, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(stepUntil([&] { return !results.isEmpty(); }));
    ASSERT_TRUE(dev.lastCommand());
    const DiscoveryResponder::Command c = *dev.lastCommand();
    EXPECT_EQ(c.kind, DiscoveryResponder::Command::Kind::SetNetwork);
    EXPECT_FALSE(c.dhcp);
    EXPECT_EQ(c.hostLetter, 'D');
    EXPECT_EQ(c.ip, s.ip);
    EXPECT_EQ(c.mask, s.mask);
    EXPECT_EQ(c.gateway, s.gateway);
    EXPECT_EQ(c.mac, target.mac);
    // The bystander on the same port received no command, though it shares the port.
    EXPECT_EQ(devices[1]->commandCount(), 0);

    // Kind 4 with the target's MAC, which is formatted into the status text below.
    EXPECT_EQ(results.constLast(), (std::pair<int, std::uint64_t>{4, target.mac}));
    EXPECT_EQ(
        statuses.constLast(),
        QStringLiteral(
            "    O dispositivo com o MAC 02:51:4C:00:00:02 confirmou que as \r\nnovas configurações foram enviadas com êxito!!!"));
    EXPECT_EQ(colours.constLast(), 0x0000FFu);
    // The device's next description carries the new settings.
    ASSERT_TRUE(stepUntil([&] { return tracker.devices()[0].hostName == QStringLiteral("QUILLON:D"); }));
    EXPECT_EQ(tracker.devices()[0].maskText, QStringLiteral("255.255.0.0"));

    // A device that refuses says so in red.
    dev.setRejectSettings(true);
    ASSERT_TRUE(tracker.sendNetworkSettings(target.ipText, s, target.mac));
    ASSERT_TRUE(stepUntil([&] { return results.size() == 2; }));
    // A refusal reports kind 255.
    EXPECT_EQ(results.constLast().first, 255);
    EXPECT_TRUE(
        statuses.constLast().startsWith(QStringLiteral("    Erro: O dispositivo MAC 02:51:4C:00:00:02 rejeitou")));
    EXPECT_EQ(colours.constLast(), 0xFF0000u);

    // Restore goes to the device too and brings its factory settings back.
    ASSERT_TRUE(tracker.sendRestoreConfig(target.ipText, target.mac));
    ASSERT_TRUE(stepUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(dev.lastCommand()->kind, DiscoveryResponder::Command::Kind::Restore);
    // A restore answers with kind 8.
    EXPECT_EQ(results.constLast().first, 8);
    EXPECT_EQ(statuses.constLast(),
              QStringLiteral(
                  "    Dispositivo 02:51:4C:00:00:02 informou que as configurações \r\npadrão foram restauradas!"));
    // The host letter D set earlier is gone, and the name is QUILLON:A again.
    EXPECT_EQ(dev.identity().hostName, QStringLiteral("QUILLON:A"));

    // A restart report follows accepted settings when the device sends one.
    dev.setRejectSettings(false);
    dev.setReportRestart(true);
    ASSERT_TRUE(tracker.sendNetworkSettings(target.ipText, s, target.mac));
    // One send brings two results: 4 for the settings and then 6 for the restart, whose text is
    // the last status.
    ASSERT_TRUE(stepUntil([&] { return results.size() == 5; }));
    EXPECT_EQ(results[3].first, 4);
    EXPECT_EQ(results[4].first, 6);
    EXPECT_EQ(statuses.constLast(), QStringLiteral("Dispositivo 02:51:4C:00:00:02 reiniciado com êxito!!!"));
}

TEST_F(TrackerFixture, AStaleResultNeverReportsSuccessAgain)
{
    open();
    RawDevice dev("127.0.0.4");
    const std::uint16_t port = tracker.boundPort();
    // A complete result of kind 4 from the MAC 02:51:4C:00:00:01.
    dev.send(DiscoveryResponder::resultDatagram(4, 0x0100004C5102ull), port);
    ASSERT_TRUE(stepUntil([&] { return results.size() == 1; }));
    const qsizetype said = statuses.size();

    // Short results that would have been read over the remains of the first.
    dev.send(QByteArray("DIGI") + QByteArray(2, '\0'), port);
    dev.send(DiscoveryResponder::resultDatagram(4, 0x0100004C5102ull).left(43), port);
    dev.send(DiscoveryResponder::resultDatagram(255, 0x0100004C5102ull, "Operation Failed    "), port);
    // A full description is sent last, so once it is listed the broken results before it have been
    // read.
    dev.send(description(QStringLiteral("QUILLON:A"), macText(1), QStringLiteral("Q00000001")), port);
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 1; }));
    // Still one result and no new status, because the broken datagrams reported nothing.
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(statuses.size(), said);
}

TEST_F(TrackerFixture, AFailedCommandSaysSo)
{
    open();
    // Outside the allowed networks: refused before anything is sent.
    const qsizetype before = sent.size();
    EXPECT_FALSE(tracker.sendRestoreConfig(QStringLiteral("0.0.0.0"), 0x0100004C5102ull));
    EXPECT_EQ(statuses.constLast(),
              QStringLiteral("Erro: o endereço 0.0.0.0 está fora das redes liberadas para a busca de dispositivos..."));
    EXPECT_EQ(colours.constLast(), 0xFF0000u);
    EXPECT_EQ(sent.size(), before);

    // With discovery stopped the socket is closed: the send fails and says so.
    tracker.stop();
    // One step lets the tracker reach Idle and close its socket.
    step();
    ASSERT_EQ(tracker.step(), NetTracker::Idle);
    discovery::NetworkSettings s;
    EXPECT_FALSE(tracker.sendNetworkSettings(QStringLiteral("127.0.0.2"), s, 0x0100004C5102ull));
    // The failure texts name the MAC 0x0100004C5102 as 02:51:4C:00:00:01.
    EXPECT_EQ(statuses.constLast(),
              QStringLiteral("Falha ao enviar as novas configurações ao dispositivo 02:51:4C:00:00:01..."));
    EXPECT_FALSE(tracker.sendRestoreConfig(QStringLiteral("127.0.0.2"), 0x0100004C5102ull));
    EXPECT_EQ(statuses.constLast(),
              QStringLiteral("Falha ao enviar o pedido de restauração ao dispositivo 02:51:4C:00:00:01..."));
    EXPECT_EQ(sent.size(), before);
}

TEST_F(TrackerFixture, StopClosesAndStartReopens)
{
    addDevice(2);
    open();
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 1; }));
    tracker.stop();
    // isRunning drops at once, while the Idle state and the closed port follow on the next step.
    EXPECT_FALSE(tracker.isRunning());
    step();
    EXPECT_EQ(tracker.step(), NetTracker::Idle);
    EXPECT_EQ(tracker.boundPort(), 0);
    const qsizetype sends = sent.size();
    // 40 steps are two seconds of tracker time, and none of it may produce a send.
    for (int i = 0; i < 40; ++i)
        step();
    EXPECT_EQ(sent.size(), sends); // stopped means silent

    tracker.start();
    ASSERT_TRUE(stepUntil([&] { return tracker.step() == NetTracker::Searching; }));
    EXPECT_GT(sent.size(), sends);
    // Restarting sets progress back to 0, and it then reaches 100 within 40 steps of 50 ms.
    EXPECT_EQ(tracker.progress(), 0);
    ASSERT_TRUE(stepUntil([&] { return tracker.progress() == 100; }, 40));

    // reset goes further than stop: the tracker is at once Idle, with its list emptied and its
    // socket closed, and no step is needed.
    tracker.reset();
    EXPECT_EQ(tracker.step(), NetTracker::Idle);
    EXPECT_EQ(tracker.listed(), 0);
    EXPECT_EQ(tracker.boundPort(), 0);
}

TEST_F(TrackerFixture, TheAwaitedDeviceIsSelectedOnItsSixthSteadyRefresh)
{
    DiscoveryResponder& a = addDevice(2);
    DiscoveryResponder& b = addDevice(3);
    open();
    ASSERT_TRUE(stepUntil([&] { return tracker.listed() == 2; }));
    QList<int> found;
    QObject::connect(&tracker, &NetTracker::awaitedDeviceFound, [&](int index) { found << index; });

    // A MAC text that does not parse leaves nothing awaited.
    tracker.awaitDevice(QStringLiteral("127.0.0.3"), QStringLiteral("bad mac"));
    EXPECT_FALSE(tracker.awaitPending());
    tracker.awaitDevice(QStringLiteral("127.0.0.3"), formatMac(b.identity().mac));
    EXPECT_TRUE(tracker.awaitPending());
    // The clock does not move here, so refreshes are counted in ticks: five are not enough, and
    // the sixth selects the device.
    for (int i = 0; i < 5; ++i) {
        tracker.tick();
        EXPECT_FALSE(tracker.awaitedDeviceSelected()) << i;
    }
    tracker.tick();
    EXPECT_TRUE(tracker.awaitedDeviceSelected());
    // One signal with index 1, since device 3 is second in serial order.
    EXPECT_EQ(found, QList<int>{1});

    tracker.stop();
    // Stopping clears the selected flag.
    EXPECT_FALSE(tracker.awaitedDeviceSelected());
    (void)a;
}

TEST_F(TrackerFixture, DiscoverCommandPrintsATable)
{
    addDevice(2);
    addDevice(3, QStringLiteral("Orvanel:C"));
    QString text;
    QString problems;
    QTextStream out(&text);
    QTextStream err(&problems);
    // Runs discovery on lo for 700 ms and returns 0 after printing a header and one row per
    // device, padded into columns.
    EXPECT_EQ(runDiscoverCommandMs(700, {QStringLiteral("lo")}, out, &err, 0, devicePort), 0);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("Endereço IP  Endereço MAC       Nome (NetBios)  Nr Série   Versão")))
        << lines[0].toStdString();
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("127.0.0.2    02:51:4C:00:00:02  QUILLON:A       Q00000002  1.8.00")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Orvanel:C")));
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();

    // Without an interface it refuses to run.
    text.clear();
    // With no interface it returns 1, prints nothing and names the option in its error text.
    EXPECT_EQ(runDiscoverCommandMs(100, {}, out, &err, 0, devicePort), 1);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(problems.contains(QStringLiteral("--discovery-interface")));
}

} // namespace
