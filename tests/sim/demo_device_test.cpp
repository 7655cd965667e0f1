// The simulator that discovery finds: a DemoDevice on a loopback address of
// its own is listed by the console's tracker (restricted to lo) with the
// station's identity, and its TCP server listens on the address the
// description came from. `qlnsim --discovery` does the same as a program.
#include "network/net_tracker.h"
#include "sim/demo_device.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

using namespace qln;
using namespace qln::sim;
using qln::test::waitUntil;

namespace {

// Options with `living` switched off, used by every device in these tests.
Options still()
{
    Options o;
    o.living = false;
    return o;
}

// A free UDP port on loopback for the devices of one test.
quint16 freeUdpPort(QUdpSocket& holder)
{
    EXPECT_TRUE(holder.bind(QHostAddress::LocalHost, 0));
    return holder.localPort();
}

} // namespace

TEST(DemoDevice, ListedByDiscoveryAndServingAtThatAddress)
{
    QUdpSocket holder;
    const quint16 udp = freeUdpPort(holder);
    DemoDevice device(still());
    // TCP port 0 lets the device choose its own port; discovery answers on the UDP port obtained
    // above.
    ASSERT_TRUE(device.start(QHostAddress(QStringLiteral("127.0.0.3")), 0, udp, false))
        << device.errorString().toStdString();
    EXPECT_TRUE(device.isRunning());
    EXPECT_EQ(device.discoveryPort(), udp);

    ManualClock clock;
    NetTracker tracker(clock);
    tracker.setInterfaces({QStringLiteral("lo")});
    tracker.setBindPort(0);
    tracker.setDevicePort(udp);
    QList<QString> interfacesUsed;
    QObject::connect(&tracker, &NetTracker::datagramSent,
                     [&](const QHostAddress&, std::uint16_t, const QString& name) { interfacesUsed << name; });
    tracker.start();
    // The manual clock moves only here: each round advances it 50 ms, lets the tracker send and
    // read, then sleeps briefly so the device's answer can arrive.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(50);
        tracker.tick();
        QThread::usleep(200);
        return tracker.listed() == 1;
    }));
    const NetTrackerDevice& d = tracker.devices().constFirst();
    EXPECT_EQ(d.ipText, QStringLiteral("127.0.0.3"));
    // These are the default station's identity, the same ones the qlnsim answer carries further
    // down.
    EXPECT_EQ(d.hostName, QStringLiteral("QUILLON:A"));
    EXPECT_EQ(d.macText, QStringLiteral("00:50:C2:8A:11:3F"));
    EXPECT_EQ(d.serialText, QStringLiteral("QL23004711"));
    EXPECT_EQ(d.versionText, QStringLiteral("8.08"));
    EXPECT_EQ(d.dhcpText, QStringLiteral("1"));
    // With the tracker restricted to lo, every probe must have gone out on that interface.
    for (const QString& name : interfacesUsed)
        EXPECT_EQ(name, QStringLiteral("lo"));

    // The console connects to the address the description came from.
    QTcpSocket console;
    // Connecting to the address taken from the discovery answer checks that the TCP server listens
    // exactly there.
    console.connectToHost(d.ipText, device.tcpPort());
    EXPECT_TRUE(waitUntil([&] { return device.simulator().hasTcpClient(); }));
}

TEST(DemoDevice, IdentityFollowsTheStation)
{
    DemoDevice device(still());
    Station& st = device.simulator().station();
    st.family = Family::Orvanel;
    st.firmware = 602;
    st.info.serial = "OR00001234";
    st.info.mac = "02:AB:cd:00:00:07";
    st.info.dhcp = false;
    // The MAC text is read case-insensitively and packed with its first octet in the lowest byte:
    // 02:AB:cd:00:00:07 gives 0x070000CDAB02; firmware 602 gives "6.02".
    const DiscoveryResponder::Identity id = DemoDevice::identityOf(st);
    EXPECT_EQ(id.hostName, QStringLiteral("Orvanel:A"));
    EXPECT_EQ(id.version, QStringLiteral("6.02"));
    EXPECT_EQ(id.serial, QStringLiteral("OR00001234"));
    EXPECT_EQ(id.mac, 0x070000CDAB02ull);
    EXPECT_FALSE(id.dhcp);
    // The version splits the number into hundreds and a two-digit remainder: 1210 gives "12.10".
    EXPECT_EQ(DemoDevice::versionText(1210), QStringLiteral("12.10"));
}

TEST(DemoDevice, TakenPortsAndForeignAddresses)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QStringLiteral("127.0.0.3")), 0));
    QUdpSocket holder;
    const quint16 udp = freeUdpPort(holder);

    DemoDevice strict(still());
    // The last argument decides what a taken TCP port does: false makes start fail with an error
    // text, while true moves the device to another non-zero port.
    EXPECT_FALSE(strict.start(QHostAddress(QStringLiteral("127.0.0.3")), taken.serverPort(), udp, false));
    EXPECT_FALSE(strict.errorString().isEmpty());

    DemoDevice lenient(still());
    ASSERT_TRUE(lenient.start(QHostAddress(QStringLiteral("127.0.0.3")), taken.serverPort(), udp, true));
    EXPECT_NE(lenient.tcpPort(), taken.serverPort());
    EXPECT_NE(lenient.tcpPort(), 0);

    // Never anywhere but loopback.
    DemoDevice outside(still());
    // A non-loopback address is refused before anything listens, so neither the TCP port nor the
    // responder is set up.
    EXPECT_FALSE(outside.start(QHostAddress(QStringLiteral("10.1.2.3")), 0, 0));
    EXPECT_EQ(outside.tcpPort(), 0);
    EXPECT_FALSE(outside.responder().isListening());
}

TEST(QlnsimProgram, AnswersDiscoveryFromItsListeningAddress)
{
    QProcess sim;
    // All ports are 0, so the program chooses them and reports them on its first two output lines,
    // which are parsed below.
    sim.start(QStringLiteral(QLNSIM_PATH),
              {QStringLiteral("--discovery"), QStringLiteral("--listen"), QStringLiteral("127.0.0.4"),
               QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--discovery-port"), QStringLiteral("0"),
               QStringLiteral("--still")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(waitUntil(
        [&] {
            out += sim.readAllStandardOutput();
            return out.count('\n') >= 2;
        },
        20000))
        << out.toStdString();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_TRUE(lines[0].startsWith("listening on 127.0.0.4:")) << out.toStdString();
    ASSERT_TRUE(lines[1].startsWith("discovery on 127.0.0.4:")) << out.toStdString();
    // Each port is the text after the last ':' of its line.
    const quint16 udp = static_cast<quint16>(lines[1].mid(lines[1].lastIndexOf(':') + 1).toUInt());
    const quint16 tcp = static_cast<quint16>(lines[0].mid(lines[0].lastIndexOf(':') + 1).toUInt());
    ASSERT_NE(udp, 0);

    QUdpSocket console;
    ASSERT_TRUE(console.bind(QHostAddress::LocalHost, 0));
    QByteArray answer;
    QHostAddress from;
    // The datagram is resent every 20 ms until an answer comes back, so a responder that is still
    // starting does not lose the only probe.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (console.hasPendingDatagrams()) {
                const QNetworkDatagram d = console.receiveDatagram();
                answer = d.data();
                from = d.senderAddress();
                return true;
            }
            console.writeDatagram("Tracker", QHostAddress(QStringLiteral("127.0.0.4")), udp);
            QThread::msleep(20);
            return false;
        },
        20000));
    // The answer begins with the host name and the MAC, each ended by CR LF, and its sender must
    // be the listening address rather than another loopback address.
    EXPECT_TRUE(answer.startsWith("QUILLON:A\r\n00:50:C2:8A:11:3F\r\n")) << answer.toStdString();
    EXPECT_EQ(from, QHostAddress(QStringLiteral("127.0.0.4")));

    QTcpSocket link;
    link.connectToHost(from, tcp);
    EXPECT_TRUE(link.waitForConnected(5000));

    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(10000));
}

TEST(QlnsimProgram, DiscoveryRefusesWhatIsNotLoopback)
{
    // Both argument sets must be refused with exit code 2, a message on standard error and nothing
    // on standard output.
    const QStringList refused[] = {
        {QStringLiteral("--discovery"), QStringLiteral("--listen"), QStringLiteral("10.1.2.3")},
        {QStringLiteral("--discovery"), QStringLiteral("--no-tcp"), QStringLiteral("--pty")},
    };
    for (const QStringList& args : refused) {
        QProcess sim;
        sim.start(QStringLiteral(QLNSIM_PATH), args);
        ASSERT_TRUE(sim.waitForFinished(20000));
        EXPECT_EQ(sim.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(sim.readAllStandardError().isEmpty());
    }
}
