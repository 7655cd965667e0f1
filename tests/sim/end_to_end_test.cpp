// The console's own link (Link, ComHw, ReplyParser over TcpClient) against
// the in-process simulator over loopback TCP, and the simulator's serial
// line over a pseudo-terminal opened here with POSIX termios.
#include "link/link.h"
#include "link/reply_view.h"
#include "sim_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace qln;
using namespace qln::sim;
using qln::sim::test::SimFixture;
using qln::test::waitUntil;

namespace {

// Collects what the parser hands over: whole reply frames, and tunnel messages copied from the
// receive area up to rxCount.
struct Replies : ReplyHandler {
    std::vector<QByteArray> got;
    void ordinaryReply(LinkBuffer& b) override { got.push_back(ReplyView(b).frame().toByteArray()); }
    void tunnelMessage(LinkBuffer& t) override
    {
        tunnels.push_back(QByteArray(reinterpret_cast<const char*>(t.rx.data()), t.rxCount));
    }
    std::vector<QByteArray> tunnels;
};

// A console link connected to the simulator over loopback TCP.
struct ConsoleOverTcp {
    ComHw hw;
    ManualClock clock;
    Link link{hw, clock};
    Replies replies;

    explicit ConsoleOverTcp(quint16 port)
    {
        link.parser().setHandler(&replies);
        link.attachInitialSocket();
        hw.transport = Transport::Tcp;
        hw.deviceMode = DeviceMode::Concentrator;
        hw.hostAddress = QStringLiteral("127.0.0.1");
        hw.tcpPort = port;
        hw.attempts = 1;
    }
    bool connect()
    {
        // Polls connectStep until it reports the link as up, or until waitUntil gives up.
        return waitUntil([&] { return link.connectStep(); });
    }
    // Sends code + args through the console's frame builder and waits for
    // the next reply.
    QByteArray exchange(std::uint8_t code, const QByteArray& args = {})
    {
        // The count is taken first so that only a reply arriving after this frame ends the wait;
        // an empty result means the frame could not be closed or no reply came within 3000 ms.
        const std::size_t before = replies.got.size();
        hw.beginFrame();
        hw.appendHexByte(code);
        hw.appendText(args);
        if (!hw.closeFrame())
            return {};
        if (!waitUntil([&] { return replies.got.size() > before; }, 3000))
            return {};
        return replies.got.back();
    }
};

} // namespace

using EndToEnd = SimFixture;

TEST_F(EndToEnd, ConsoleLinkOverTcp)
{
    const quint16 port = sim->listenTcp(0);
    ASSERT_NE(port, 0);
    ConsoleOverTcp console(port);
    ASSERT_TRUE(console.connect());
    ASSERT_TRUE(waitUntil([&] { return sim->hasTcpClient(); }));

    const QByteArray id = console.exchange(0x12);
    ASSERT_FALSE(id.isEmpty());
    ReplyView v(console.hw.tcp);
    EXPECT_EQ(v.code(), 0x12);
    // The firmware text "08.08" is read as a hex byte at 16 and a decimal pair at 19: 8 * 100 + 8
    // = 808.
    EXPECT_EQ(v.hexNumber(16, 2) * 100 + v.decimalNumber(19, 2), 808) << "firmware number read the console's way";
    EXPECT_EQ(v.mid(109, 8), "31/12/30");

    ASSERT_FALSE(console.exchange(0x01).isEmpty());
    ReplyView status(console.hw.tcp);
    EXPECT_EQ(status.code(), 0x01);
    // The payload minus two characters leaves one status character per nozzle, 16 here.
    EXPECT_EQ(status.payloadLength() - 2, 16);
    EXPECT_EQ(status.mid(8, 16), QByteArray(16, 'L'));

    // A mode set by the console sticks and shows in the next poll.
    ASSERT_FALSE(console.exchange(0x13, "0703").isEmpty());
    // Setting the mode with "0703" is answered with "00" at offset 8, and the next status poll
    // shows 'B' at offset 8 + 6.
    EXPECT_EQ(ReplyView(console.hw.tcp).mid(8, 2), "00");
    console.exchange(0x01);
    EXPECT_EQ(ReplyView(console.hw.tcp).at(8 + 6), 'B');

    // The wireless server's answer reaches the tunnel buffer as STX, message, ETX.
    const std::size_t tunnels = console.replies.tunnels.size();
    console.hw.beginFrame();
    // Each byte goes out as two hex characters, like the code of an ordinary command.
    for (std::uint8_t b : {0x23, 0x5C, 0x10, 0x00, 0x01, 0x02})
        console.hw.appendHexByte(b);
    console.hw.closeFrame();
    ASSERT_TRUE(waitUntil([&] { return console.replies.tunnels.size() > tunnels; }));
    const QByteArray msg = console.replies.tunnels.back();
    EXPECT_EQ(msg.left(5), QByteArray("\x02\x11\x21\x00\x08", 5));
    EXPECT_EQ(msg.mid(5, 8), "MXR_V2.5");
    EXPECT_EQ(msg.back(), '\x03');

    // A record file streams into the console's line reader.
    struct Lines : RecordLineReader {
        QByteArray bytes;
        void parseRecordBytes(const std::uint8_t* d, int n, RecordTransfer& t) override
        {
            bytes.append(reinterpret_cast<const char*>(d), n);
            // The transfer ends once the collected bytes end with the end-of-file line.
            if (bytes.endsWith("#EndOfFile\r\n"))
                t.done = true;
        }
    } lines;
    RecordTransfer transfer;
    // The transfer is marked active and registered before the request goes out, so the bytes that
    // follow the request reach `lines`.
    transfer.active = true;
    console.link.parser().setRecordStream(&transfer, &lines);
    console.hw.beginFrame();
    console.hw.appendHexByte(0x1F);
    console.hw.appendHexByte(0x04);
    console.hw.closeFrame();
    ASSERT_TRUE(waitUntil([&] { return transfer.done; }));
    EXPECT_TRUE(lines.bytes.contains("00000000A1B2C301;27;"));
}

TEST_F(EndToEnd, ANewConsoleReplacesTheOldOneAndTheStationKeepsItsState)
{
    const quint16 port = sim->listenTcp(0);
    ConsoleOverTcp first(port);
    ASSERT_TRUE(first.connect());
    ASSERT_FALSE(first.exchange(0x32, "052006543").isEmpty());

    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    // A second plain socket on the same port makes two connections; the first console must then be
    // dropped while the station keeps the price it set.
    ASSERT_TRUE(waitUntil([&] { return sim->counters().connections == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !first.hw.isLinkUp(); })) << "the first console was dropped";
    second.write(qln::sim::test::request("050508"));
    // The raw reply is complete once it ends with '\r'; peek leaves the bytes in the socket for
    // readAll.
    ASSERT_TRUE(waitUntil([&] { return second.bytesAvailable() > 0 && second.peek(200).endsWith('\r'); }));
    // Offset 44 of the raw reply holds the last six digits of the first console's argument
    // "052006543".
    EXPECT_EQ(second.readAll().mid(44, 6), "006543") << "the price set by the first console";
}

TEST_F(EndToEnd, SerialLineOverAPseudoTerminal)
{
    const QString path = sim->openPty();
    ASSERT_FALSE(path.isEmpty());
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and
    // O_NONBLOCK lets read return at once when nothing waits, so the polling loop below keeps
    // turning.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // cfmakeraw turns off echo and line processing so that frames pass byte for byte, and both
    // speeds are then set to 9600 baud.
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);

    // The console's frame builder writes to the line; its parser reads it.
    ComHw hw;
    hw.transport = Transport::Serial;
    hw.deviceMode = DeviceMode::Concentrator;
    hw.serialOpen = true;
    // Frames closed by hw go straight to the terminal through this writer.
    hw.setSerialWriter([fd](const std::uint8_t* p, int n) {
        return static_cast<std::int64_t>(::write(fd, p, static_cast<size_t>(n)));
    });
    ManualClock clock;
    ReplyParser parser(hw, clock);
    Replies replies;
    parser.setHandler(&replies);
    auto exchange = [&](std::uint8_t code) {
        const std::size_t before = replies.got.size();
        hw.beginFrame();
        hw.appendHexByte(code);
        hw.closeFrame();
        waitUntil([&] {
            LinkBuffer& b = hw.serial;
            // Bytes are appended after rxCount and never beyond kArea; a non-blocking read with
            // nothing waiting returns -1, which the n > 0 test skips.
            const ssize_t n = ::read(fd, b.rx.data() + b.rxCount, static_cast<size_t>(LinkBuffer::kArea - b.rxCount));
            if (n > 0) {
                b.rxCount += static_cast<int>(n);
                parser.parse(b);
            }
            return replies.got.size() > before;
        });
        return replies.got.size() > before;
    };

    ASSERT_TRUE(exchange(0x12));
    ReplyView id(hw.serial);
    EXPECT_EQ(id.mid(16, 5), "08.08");
    ASSERT_TRUE(exchange(0x01));
    EXPECT_EQ(ReplyView(hw.serial).payloadLength(), 18);

    // Paced at 9600 baud: the identification (198 bytes) takes about 0.2 s.
    sim->setPace(true);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(exchange(0x12));
    EXPECT_GE(timer.elapsed(), 150);
    ::close(fd);
}
