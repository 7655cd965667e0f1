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
    void tunnelMessage(LinkBuffer&) override {}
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
    EXPECT_EQ(frames[0].left(frames[0].size() - 2), frames[1].left(frames[1].size() - 2)) << "only the checksum differs";
    EXPECT_NE(frames[0].right(2), frames[1].right(2));
    EXPECT_EQ(sim->counters().corrupted, 1);
}

TEST_F(Faulty, SplitRepliesArriveInPiecesAndStillParse)
{
    set({.split = true});
    RawConsole c(port);
    c.send("12");
    ASSERT_TRUE(c.waitForReplies(1));
    // A 198-byte reply leaves in pieces of 1 to 3 bytes, 2 ms apart; a busy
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
