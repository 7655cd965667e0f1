// Each fault flag does what it says, seen from a console on loopback TCP.
#include "link/com_hw.h"
#include "link/reply_parser.h"
#include "link/reply_view.h"
#include "sim_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>

using namespace qln;
using namespace qln::sim;
using qln::sim::test::request;
using qln::sim::test::SimFixture;
using qln::test::waitUntil;

namespace {

// A raw console socket: writes requests, records every read separately, and
// runs what it reads through the console's reply parser.
struct RawConsole : ReplyHandler {
    QTcpSocket socket;
    std::vector<QByteArray> reads;
    std::vector<QByteArray> good; // replies the console's parser accepted
    ComHw hw;
    ManualClock clock;
    ReplyParser parser{hw, clock};

    explicit RawConsole(quint16 port)
    {
        parser.setHandler(this);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray chunk = socket.readAll();
            reads.push_back(chunk);
            LinkBuffer& b = hw.tcp;
            if (b.rxCount + chunk.size() > LinkBuffer::kArea)
                b.rxCount = b.parsePos = 0;
            std::copy(chunk.begin(), chunk.end(), b.rx.begin() + b.rxCount);
            b.rxCount += static_cast<int>(chunk.size());
            parser.parse(b);
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void ordinaryReply(LinkBuffer& b) override { good.push_back(ReplyView(b).frame().toByteArray()); }
    void tunnelMessage(LinkBuffer&) override { }
    QByteArray received() const
    {
        QByteArray all;
        for (const QByteArray& r : reads)
            all += r;
        return all;
    }
    void send(const QByteArray& payload)
    {
        socket.write(request(payload));
        socket.flush();
    }
    // Waits until `n` carriage returns arrived in all.
    bool waitForReplies(int n, int ms = 3000)
    {
        return waitUntil([&] { return received().count('\r') >= n; }, ms);
    }
};

struct Faulty : SimFixture {
    quint16 port = 0;
    Faulty() { port = sim->listenTcp(0); }
    void set(const Faults& f) { sim->setFaults(f); }
};

} // namespace

TEST_F(Faulty, DropEveryNthRequest)
{
    set({.dropEvery = 2});
    RawConsole c(port);
    for (const char* p : {"0B", "01", "12"}) // the second is dropped
        c.send(p);
    ASSERT_TRUE(c.waitForReplies(2));
    ASSERT_TRUE(waitUntil([&] { return sim->counters().requests == 3; }));
    ASSERT_EQ(c.good.size(), 2u);
    EXPECT_EQ(ReplyView(QByteArrayView(c.good[0] + "\r")).code(), 0x0B);
    EXPECT_EQ(ReplyView(QByteArrayView(c.good[1] + "\r")).code(), 0x12) << "no status reply in between";
    EXPECT_EQ(sim->counters().dropped, 1);
}

TEST_F(Faulty, CorruptedChecksumFailsTheConsoleParser)
{
    set({.corruptEvery = 2});
    RawConsole c(port);
    c.send("0B");
    c.send("0B");
    ASSERT_TRUE(c.waitForReplies(2));
    EXPECT_EQ(c.good.size(), 1u) << "the second reply is dropped by the console's checksum check";
    const QByteArrayList frames = c.received().split('\r');
    EXPECT_EQ(frames[0].left(frames[0].size() - 2), frames[1].left(frames[1].size() - 2))
        << "only the checksum differs";
    EXPECT_NE(frames[0].right(2), frames[1].right(2));
    EXPECT_EQ(sim->counters().corrupted, 1);
}

TEST_F(Faulty, SplitRepliesArriveInPiecesAndStillParse)
{
    set({.split = true});
    RawConsole c(port);
    c.send("12");
    ASSERT_TRUE(c.waitForReplies(1));
    // A 198-byte reply leaves in pieces of 1 to 3 bytes, a write each; a busy
    // machine may deliver a few of them in one read, never the whole reply.
    EXPECT_GT(c.reads.size(), 10u);
    for (const QByteArray& r : c.reads)
        EXPECT_LT(r.size(), 60);
    ASSERT_EQ(c.good.size(), 1u);
    EXPECT_EQ(ReplyView(QByteArrayView(c.good[0] + "\r")).mid(16, 5), "08.08");
}

TEST_F(Faulty, LatencyDelaysEveryReply)
{
    set({.latencyMs = 200});
    RawConsole c(port);
    QElapsedTimer t;
    t.start();
    c.send("0B");
    ASSERT_TRUE(c.waitForReplies(1));
    EXPECT_GE(t.elapsed(), 190);
}

TEST_F(Faulty, CloseAfterNReplies)
{
    set({.closeAfter = 2});
    RawConsole c(port);
    c.send("0B");
    c.send("01");
    ASSERT_TRUE(c.waitForReplies(2));
    ASSERT_TRUE(waitUntil([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(c.good.size(), 2u) << "both replies left before the close";
    // The station goes on; the next console is served.
    RawConsole d(port);
    d.send("0B");
    EXPECT_TRUE(d.waitForReplies(1));
}

TEST_F(Faulty, SilentDeviceReadsButNeverAnswers)
{
    set({.silent = true});
    RawConsole c(port);
    c.send("12");
    c.send("01");
    ASSERT_TRUE(waitUntil([&] { return sim->counters().requests == 2; }));
    set({});
    c.send("0B");
    ASSERT_TRUE(c.waitForReplies(1));
    ASSERT_EQ(c.good.size(), 1u);
    EXPECT_EQ(ReplyView(QByteArrayView(c.good[0] + "\r")).code(), 0x0B) << "nothing came for the first two";
}

namespace {

// The console's frame builder and reply parser wired straight to the
// simulator, without a line: what the console writes (an acknowledgement
// sent from inside the parser) goes to the simulator at once, and what the
// simulator answers comes back to the parser.
struct Loop : ReplyHandler {
    Simulator& sim;
    ComHw hw;
    ManualClock clock;
    ReplyParser parser{hw, clock};
    std::vector<QByteArray> good; // ordinary replies, as the session would see them
    int tunnels = 0;

    explicit Loop(Simulator& s) : sim(s)
    {
        hw.transport = Transport::Serial;
        hw.deviceMode = DeviceMode::Concentrator;
        hw.serialOpen = true;
        hw.setSerialWriter([this](const std::uint8_t* p, int n) {
            deliver(sim.exchange(QByteArrayView(reinterpret_cast<const char*>(p), n)));
            return static_cast<std::int64_t>(n);
        });
        parser.setHandler(this);
    }
    void ordinaryReply(LinkBuffer& b) override { good.push_back(ReplyView(b).frame().toByteArray()); }
    void tunnelMessage(LinkBuffer&) override { ++tunnels; }
    void deliver(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        LinkBuffer& b = hw.serial;
        std::copy(bytes.begin(), bytes.end(), b.rx.begin() + b.rxCount);
        b.rxCount += static_cast<int>(bytes.size());
        parser.parse(b);
    }
    void send(const QByteArray& payload)
    {
        hw.beginFrame();
        hw.appendText(payload);
        hw.closeFrame();
    }
    int codeOf(std::size_t i) const { return ReplyView(QByteArrayView(good.at(i) + "\r")).code(); }
};

using FaultLoop = SimFixture;

} // namespace

TEST_F(FaultLoop, NotificationsAreAcknowledgedAndTakeNoTurnAsRequests)
{
    // Every reply follows a notification; every second request is lost. Were
    // an acknowledgement a request, it would be the one lost each time.
    sim->setFaults({.dropEvery = 2, .notifyEvery = 1});
    Loop c(*sim);
    for (const char* p : {"0B", "01", "12"})
        c.send(p);
    ASSERT_EQ(c.good.size(), 2u) << "only the real replies reach the session";
    EXPECT_EQ(c.codeOf(0), 0x0B);
    EXPECT_EQ(c.codeOf(1), 0x12) << "the status request was the one lost";
    EXPECT_EQ(c.tunnels, 0) << "a notification is not handed to the wireless engine";
    EXPECT_EQ(sim->counters().notificationsSent, 2);
    EXPECT_EQ(sim->counters().acknowledgementsSeen, 2);
    EXPECT_EQ(sim->counters().dropped, 1);
    EXPECT_EQ(sim->counters().unanswered, 0) << "an acknowledgement is never answered, and is no unknown request";
}

TEST_F(FaultLoop, WrongReplyCodeKeepsAGoodChecksum)
{
    sim->setFaults({.wrongCodeEvery = 2});
    Loop c(*sim);
    for (const char* p : {"01", "01", "1B5A", "1B5A"})
        c.send(p);
    ASSERT_EQ(c.good.size(), 4u) << "the console's parser takes every reply";
    EXPECT_EQ(c.codeOf(0), 0x01);
    EXPECT_EQ(c.codeOf(1), 0x02);
    EXPECT_EQ(c.good[0].left(6), c.good[1].left(6));
    EXPECT_EQ(c.good[0].mid(8).chopped(2), c.good[1].mid(8).chopped(2))
        << "only the code (and so the checksum) changed";
    EXPECT_EQ(c.codeOf(3), 0x1C) << "a sub-coded reply changes its code, not its sub-code";
    EXPECT_EQ(c.good[3].mid(8, 2), "5A");
    EXPECT_EQ(sim->counters().wrongCodes, 2);
}

// A lost request never reaches the device; a lost reply leaves a device that
// did the work. For the read pointer this is the difference between a record
// shown again and a record passed.
TEST_F(FaultLoop, LostIncrementRequestKeepsThePointerLostReplyHasMovedIt)
{
    struct Case {
        const char* what;
        Faults faults;
        int shownAfter; // offset of the record 0x02 shows after the lost 0x06
    };
    const Case cases[] = {
        {"request lost", {.dropEvery = 2}, 0},
        {"reply lost", {.dropReplyEvery = 2}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        const int first = station().addFuellings(3);
        sim->setFaults(k.faults);
        auto shown = [&] { return ask("02A1").mid(9, 6).toInt(); };
        EXPECT_EQ(shown(), first);
        EXPECT_TRUE(ask("06").isEmpty()) << "no answer to the increment";
        EXPECT_EQ(shown(), first + k.shownAfter);
        EXPECT_EQ(station().unreadFuellings("05"), 3 - k.shownAfter);
    }
}
