/*
 * Tests ReplyParser by writing bytes into the serial LinkBuffer of a CapturingLink, then calling
 * parse and checking what reaches Recorder. Recorder serves both as the parser's reply handler and
 * as the link's traffic sink. The fixture sets the handler and sink, and turns logging on, before
 * any byte arrives. The tests cover frames split over reads, what is accepted or rejected,
 * notifications that are acknowledged instead of dispatched, and tunnel replies diverted to the
 * wireless engine. They also cover requests sent from inside a reply callback, which empty the
 * receive area while the parser is still working through it, and a record stream that takes raw
 * bytes.
 */
#include "link/reply_parser.h"
#include "link/reply_view.h"
#include "link_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace qln;
using qln::test::CapturingLink;
using qln::test::replyFrame;

namespace {

// One object records both dispatched replies and logged traffic, so a test can compare what the
// session saw with what was logged.
struct Recorder : ReplyHandler, TrafficSink {
    std::vector<QByteArray> replies; // frames dispatched to the session
    std::vector<QByteArray> tunnel;  // rebuilt tunnel messages
    std::vector<QByteArray> rxLines;
    int separators = 0;
    // Runs inside the parser's dispatch, after the frame is recorded; tests use it to send the
    // next request in the middle of a parse.
    std::function<void(LinkBuffer&)> onReply;

    void ordinaryReply(LinkBuffer& b) override
    {
        // The frame is copied out at once, because a later request or read rewrites the receive
        // area the view points into.
        replies.push_back(ReplyView(b).frame().toByteArray());
        if (onReply)
            onReply(b);
    }
    void tunnelMessage(LinkBuffer& t) override
    {
        // Reads the tunnel buffer, not the serial one: the message as rebuilt, up to its own
        // rxCount.
        tunnel.emplace_back(reinterpret_cast<const char*>(t.rx.data()), t.rxCount);
    }
    void frameSent(const ComHw&, const LinkBuffer&) override { }
    void replyReceived(QByteArrayView frame) override { rxLines.push_back(frame.toByteArray()); }
    void tunnelSeparator() override { ++separators; }
};

struct ParserFixture : ::testing::Test {
    CapturingLink link;
    ManualClock clock;
    // Declared after link and clock, so both exist when the parser binds to them.
    ReplyParser parser{link.hw, clock};
    Recorder rec;

    ParserFixture()
    {
        parser.setHandler(&rec);
        link.hw.setTrafficSink(&rec);
        link.hw.setLogFlag(ComHw::kLogEnabled, true);
    }
    // Appends bytes as a receive handler would and runs the parser.
    void receive(const QByteArray& bytes)
    {
        LinkBuffer& b = link.hw.serial;
        for (char c : bytes) {
            // Bytes past a full area are dropped; parse still runs on what fit.
            if (b.rxCount >= LinkBuffer::kArea)
                break;
            b.rx[static_cast<std::size_t>(b.rxCount++)] = static_cast<std::uint8_t>(c);
        }
        // One parse per call, so a frame cut between calls has to resume from the buffer's saved
        // parse state.
        parser.parse(b);
    }
};

} // namespace

TEST_F(ParserFixture, ReplySplitOverReadsIsParsedAsItArrives)
{
    // The first frame completes and is dispatched. The trailing ">!0002" leaves the parser waiting
    // for the first payload character.
    receive(">!00021246\r>!0002");
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0], ">!00021246");
    EXPECT_TRUE(link.hw.serial.replyComplete());
    EXPECT_EQ(ReplyView(link.hw.serial).code(), 0x12);
    EXPECT_EQ(link.hw.serial.parseState, ReplyParser::kPayloadHigh);

    receive("12");
    EXPECT_EQ(rec.replies.size(), 1u);
    receive("46\r");
    ASSERT_EQ(rec.replies.size(), 2u);
    // The first frame ">!00021246\r" takes bytes 0 to 10, so the second starts at 11.
    EXPECT_EQ(link.hw.serial.replyStart, 11) << "the reply view follows the reply, wherever it lies";
    EXPECT_EQ(rec.rxLines.back(), ">!00021246");
}

TEST_F(ParserFixture, AcceptsAndRejectsByChecksumTerminatorAndCase)
{
    struct Case {
        QByteArray bytes;
        bool good;
        const char* what;
    };
    // Without its terminator, so the next case can end it with a line feed instead.
    QByteArray noCr = replyFrame("1B5A", false);
    const Case cases[] = {
        {replyFrame("1b5a"), true, "lower-case payload"},
        {noCr + '\n', false, "line feed instead of carriage return"},
        {">!00021247\r", false, "wrong checksum"},
        {">!0000E1\r", true, "empty payload"},
        {">!0000e1\r", true, "lower-case checksum"},
        {"xx>?>!00021246\r", true, "noise and a request marker before the reply"},
        {">>!00021246\r", true, "doubled start marker"},
        {">!00G21246\r>!00021246\r", true, "bad length then a good reply"},
        {replyFrame("123"), true, "odd length"},
    };
    // A fresh link and parser for each case, so a rejected frame leaves nothing behind for the
    // next one.
    for (const Case& c : cases) {
        CapturingLink l;
        ManualClock clk;
        ReplyParser p(l.hw, clk);
        Recorder r;
        p.setHandler(&r);
        LinkBuffer& b = l.hw.serial;
        // No bounds check here; every case is far shorter than the area.
        for (char ch : c.bytes)
            b.rx[static_cast<std::size_t>(b.rxCount++)] = static_cast<std::uint8_t>(ch);
        p.parse(b);
        EXPECT_EQ(r.replies.size(), c.good ? 1u : 0u) << c.what;
    }

    // Lower-case hex decodes like upper case: "1b5a" gives the two bytes 0x1B and 0x5A.
    receive(replyFrame("1b5a"));
    EXPECT_EQ(link.hw.serial.decodedCount, 2);
    EXPECT_EQ(link.hw.serial.decoded[0], 0x1B);
    EXPECT_EQ(link.hw.serial.decoded[1], 0x5A);
    receive(replyFrame("123"));
    // "123" decodes "12" to 0x12; the lone "3" is not counted.
    EXPECT_EQ(link.hw.serial.decodedCount, 1) << "the last character of an odd payload stays undecoded";
    receive(">!0000E1\r");
    EXPECT_EQ(ReplyView(link.hw.serial).code(), -1) << "an empty reply has no code";
}

TEST_F(ParserFixture, WirelessNotificationIsLoggedAndAcknowledged)
{
    // With logging off, this checks that the notification is logged anyway and that the flag is
    // restored afterwards.
    link.hw.setLogFlag(ComHw::kLogEnabled, false);
    const QByteArray note = replyFrame("1B5F0020FE02AB");
    receive(note);
    EXPECT_TRUE(rec.replies.empty()) << "the session does not see a notification";
    EXPECT_TRUE(rec.tunnel.empty());
    ASSERT_EQ(rec.rxLines.size(), 1u) << "logged even with logging off";
    // The logged line is the frame without its carriage return.
    EXPECT_EQ(rec.rxLines[0], note.left(note.size() - 1));
    // The acknowledgement goes out through the serial writer, where the capture sees it.
    EXPECT_EQ(link.last(), ">?000C235C10FE01AABE");
    EXPECT_FALSE(link.hw.hasLogFlag(ComHw::kLogEnabled)) << "logging is back as it was";

    link.hw.setLogFlag(ComHw::kLogEnabled, true);
    // With logging on, the temporary switch still leaves the flag on.
    receive(note);
    EXPECT_TRUE(link.hw.hasLogFlag(ComHw::kLogEnabled));
}

TEST_F(ParserFixture, AReplyThatArrivesWithANotificationIsKept)
{
    // The acknowledgement empties the receive area; what followed the
    // notification in the same read is still parsed.
    const QByteArray reply = replyFrame("0B240315061430");
    // Three frames in one read. The acknowledgement sent for the first must not lose the two that
    // follow it.
    receive(replyFrame("1B5F0020FE02AB") + reply + replyFrame("01LLB"));
    EXPECT_EQ(link.last(), ">?000C235C10FE01AABE");
    ASSERT_EQ(rec.replies.size(), 2u);
    EXPECT_EQ(rec.replies[0], reply.left(reply.size() - 1));
    EXPECT_EQ(rec.replies[1], replyFrame("01LLB", false));
}

TEST_F(ParserFixture, TunnelRepliesGoToTheWirelessEngine)
{
    receive(replyFrame("1B5F00206B0102"));
    ASSERT_EQ(rec.tunnel.size(), 1u);
    // The rebuilt message holds the payload bytes after 1B 5F, with one extra byte before them and
    // one after, 7 in all.
    EXPECT_EQ(rec.tunnel[0], QByteArray("\x02\x00\x20\x6B\x01\x02\x03", 7));
    EXPECT_EQ(link.hw.tunnel.rxCount, 7);
    EXPECT_TRUE(rec.replies.empty());
    EXPECT_EQ(rec.separators, 2) << "a listing end is followed by two separator lines";
    EXPECT_TRUE(rec.rxLines.empty()) << "tunnel replies are logged only in advanced mode";

    // Advanced mode makes tunnel replies appear in the log.
    link.hw.setLogFlag(ComHw::kAdvancedMode, true);
    receive(replyFrame("1B5F0020B10405"));
    EXPECT_EQ(rec.tunnel.size(), 2u) << "B1 04 05 belongs to the wireless engine";
    EXPECT_EQ(rec.rxLines.size(), 1u);

    receive(replyFrame("1B5F0020B103"));
    EXPECT_EQ(rec.tunnel.size(), 2u);
    EXPECT_EQ(rec.replies.size(), 1u) << "other B1 answers belong to the boot transfer states";

    // Without the bytes after 1B 5F, the reply goes to the session instead of the tunnel.
    receive(replyFrame("1B5F"));
    EXPECT_EQ(rec.replies.size(), 2u) << "a bare 1B 5F carries no message";
    receive(replyFrame("1B5F00"));
    EXPECT_EQ(rec.tunnel.size(), 3u) << "short tunnel replies are judged on the bytes that are there";
}

TEST_F(ParserFixture, SkippedReplyIsNeitherDispatchedNorTakenLater)
{
    // The first frame is swallowed and clears the flag. The second is dispatched in the same
    // parse, and only one line is logged for the pair.
    link.hw.setLogFlag(ComHw::kSkipNextReply, true);
    receive(replyFrame("1CAD00") + replyFrame("2800"));
    ASSERT_EQ(rec.replies.size(), 1u) << "the reply after the swallowed one is handled at once";
    EXPECT_EQ(ReplyView(link.hw.serial).code(), 0x28);
    EXPECT_FALSE(link.hw.hasLogFlag(ComHw::kSkipNextReply));
    EXPECT_EQ(rec.rxLines.size(), 1u);

    link.hw.setLogFlag(ComHw::kSkipNextReply, true);
    receive(replyFrame("1CAD00"));
    // A swallowed frame leaves the reply incomplete, so it can't satisfy a pending request.
    EXPECT_FALSE(link.hw.serial.replyComplete()) << "a swallowed reply never answers the next request";
}

TEST_F(ParserFixture, BytesAfterAReplyOutliveTheNextRequest)
{
    // The session answers every reply with its next request, which empties
    // the receive area. What followed the reply in the same read is parsed
    // all the same: a notification is acknowledged, a reply that came before
    // the request went out answers nothing.
    int sent = 0;
    // Sending from the callback empties the receive area while the parser is still inside it.
    rec.onReply = [&](LinkBuffer&) {
        ++sent;
        link.hw.beginFrame();
        link.hw.appendText("01");
        link.hw.closeFrame();
    };
    // The trace runs as follows. Reply 12 is dispatched and triggers one request. Each
    // notification is acknowledged. 0B arrived in the same read, before the request went out, so
    // it is not dispatched.
    receive(replyFrame("12") + replyFrame("1B5F0020FE02AB") + replyFrame("0B") + replyFrame("1B5F0020FE02AB"));
    EXPECT_EQ(sent, 1);
    ASSERT_EQ(rec.replies.size(), 1u) << "the reply that came before the request is no answer to it";
    EXPECT_EQ(link.sent.size(), 3u) << "the request and two acknowledgements";
    EXPECT_EQ(link.last(), ">?000C235C10FE01AABE");
    // Nothing has answered the request yet.
    EXPECT_FALSE(link.hw.serial.replyComplete());

    // A notification cut at the end of the read goes on in the next one, and
    // the request's own answer follows it.
    rec.onReply = nullptr;
    const QByteArray note = replyFrame("1B5F0020FE02AB");
    link.sent.clear();
    // Seven bytes cut the notification mid-frame; parsing resumes in the next read.
    receive(replyFrame("12") + note.left(7));
    receive(note.mid(7) + replyFrame("01NN"));
    // Only the acknowledgement is sent, since onReply is cleared.
    EXPECT_EQ(link.sent.size(), 1u);
    ASSERT_EQ(rec.replies.size(), 3u);
    EXPECT_EQ(ReplyView(link.hw.serial).code(), 0x01);
}

TEST_F(ParserFixture, FrameCutByANewRequestIsNeverCompletedFromTheEmptiedArea)
{
    // The payload is "28" plus 40 characters, long enough to cut after 20 bytes.
    const QByteArray old = replyFrame("28" + QByteArray(40, '7'));
    receive(old.left(20));
    link.hw.beginFrame(); // the request is sent again
    link.hw.appendText("28");
    link.hw.closeFrame();
    receive(old.mid(20));
    EXPECT_TRUE(rec.replies.empty()) << "the old frame's tail is skipped";
    receive(replyFrame("28" + QByteArray(40, '8')));
    ASSERT_EQ(rec.replies.size(), 1u);
    // The payload starts at 6 (">!" plus four length characters); "28" takes 6 and 7, so 8 is the
    // first digit after the code.
    EXPECT_EQ(ReplyView(link.hw.serial).mid(8, 2), "88");
}

namespace {
// Collects raw bytes. It can ask for a long wait, and it finishes the transfer once a given marker
// has arrived.
struct TestReader : RecordLineReader {
    QByteArray got;
    bool askLongWait = false;
    void parseRecordBytes(const std::uint8_t* data, int count, RecordTransfer& t) override
    {
        got.append(reinterpret_cast<const char*>(data), count);
        if (askLongWait)
            t.longWait = true;
        if (got.contains("FIM"))
            t.done = true;
    }
};
} // namespace

TEST_F(ParserFixture, RecordStreamTakesTheBytesWhileActive)
{
    RecordTransfer transfer;
    TestReader reader;
    parser.setRecordStream(&transfer, &reader);
    // The stream is set but inactive, so frames parse as usual.
    receive(replyFrame("12"));
    EXPECT_EQ(rec.replies.size(), 1u);
    EXPECT_TRUE(reader.got.isEmpty());

    transfer.active = true;
    clock.set(5000);
    // Starts the stream from an empty area, as a fresh read would.
    link.hw.serial.rxCount = link.hw.serial.parsePos = 0;
    receive("1;07;10,00;\n2;");
    EXPECT_EQ(reader.got, "1;07;10,00;\n2;");
    // The reader took the bytes, and the area was emptied behind it.
    EXPECT_EQ(link.hw.serial.rxCount, 0);
    // Clock 5000 plus a 2000 ms wait gives 7000.
    EXPECT_EQ(transfer.deadline, 7000u);
    reader.askLongWait = true;
    receive("08;\n");
    // The clock is unchanged: 5000 plus 10000 gives 15000 after a long-wait request.
    EXPECT_EQ(transfer.deadline, 15000u);
    EXPECT_FALSE(transfer.longWait) << "a long wait is used once";
    // The frame marker here goes to the reader like any other byte.
    receive(">!FIM\n");
    EXPECT_TRUE(transfer.done);
    EXPECT_EQ(rec.replies.size(), 1u) << "nothing of the stream reaches the session";
}

TEST_F(ParserFixture, AnnouncedLengthBeyondTheDecodedAreaIsDropped)
{
    // 0xFFFF characters announced: the frame spans several emptyings of the
    // RX area and must never write past the decoded area.
    receive(">!FFFF");
    for (int round = 0; round < 20; ++round) {
        link.hw.serial.rxCount = link.hw.serial.parsePos = 0;
        receive(QByteArray(4000, 'A'));
        ASSERT_LE(link.hw.serial.decodedCount, LinkBuffer::kArea);
    }
    EXPECT_TRUE(rec.replies.empty());
}

TEST_F(ParserFixture, RandomAndMutatedInputNeverBreaksTheBuffers)
{
    // A fixed seed keeps any failure reproducible.
    QRandomGenerator rng(1234);
    const QByteArray valid[] = {replyFrame("12AB;05.08;x"), replyFrame("1B5F0020FE02"),   replyFrame("1B5F00206B01"),
                                replyFrame("0100LLAB"),     replyFrame("1B5F0020B10405"), ">!0000E1\r"};
    rec.onReply = [&](LinkBuffer&) {
        // About one reply in four sends a request, which empties the area mid-parse.
        if (rng.bounded(4) == 0) {
            link.hw.beginFrame();
            link.hw.appendText("01");
            link.hw.closeFrame();
        }
    };
    auto feed = [&](const QByteArray& chunk) {
        LinkBuffer& b = link.hw.serial;
        // receive drops bytes once the area is full, so a request empties it first, as the session
        // would.
        if (b.rxCount >= LinkBuffer::kArea) {
            link.hw.beginFrame(); // the next request empties a full area
            link.hw.closeFrame();
        }
        receive(chunk);
        // The invariants every input must keep: counts within the area, and the parse position
        // never past the data.
        ASSERT_LE(b.rxCount, LinkBuffer::kArea);
        ASSERT_LE(b.parsePos, b.rxCount);
        ASSERT_LE(b.decodedCount, LinkBuffer::kArea);
        // A view is read with an over-long range, and its code is taken, whatever state the input
        // left.
        ReplyView v(b);
        (void)v.mid(0, 10000);
        (void)v.code();
    };
    // 1 MB of random bytes, with start markers sprinkled in.
    for (int i = 0; i < 1024; ++i) {
        QByteArray chunk(1024, '\0');
        for (auto& c : chunk)
            c = static_cast<char>(rng.bounded(8) == 0 ? '>' : rng.bounded(256));
        feed(chunk);
    }
    // 1 MB of valid replies with a few mutated bytes each.
    int fed = 0;
    while (fed < (1 << 20)) {
        QByteArray r = valid[rng.bounded(static_cast<int>(std::size(valid)))];
        // Zero to two random bytes replaced, anywhere, markers and terminator included.
        const int flips = static_cast<int>(rng.bounded(3));
        for (int k = 0; k < flips; ++k)
            r[static_cast<int>(rng.bounded(r.size()))] = static_cast<char>(rng.bounded(256));
        feed(r);
        fed += static_cast<int>(r.size());
    }
    SUCCEED();
}

TEST_F(ParserFixture, BootMonitorRepliesWithTextPayloadsReachTheSession)
{
    // The boot monitor answers with text ('x' ... 'N' / 'E' / 'F'), not
    // hexadecimal pairs: they are good replies whose characters the transfer
    // states read, in pieces or whole; a wrong checksum still drops them.
    const QByteArray ack = replyFrame("x04N");
    receive(ack.left(7));
    receive(ack.mid(7));
    ASSERT_EQ(rec.replies.size(), 1u);
    const ReplyView v(link.hw.serial);
    // The payload starts at offset 6, so its fourth character, 'N', is at 9.
    EXPECT_EQ(v.at(6), 'x');
    EXPECT_EQ(v.at(9), 'N');
    EXPECT_EQ(v.payloadFrom(6), "x04N");
    // 'x' is not a hex pair, so no code is read.
    EXPECT_EQ(v.code(), -1) << "no reply code: the transfer judges the text itself";

    receive(replyFrame("x00E") + replyFrame("x01F"));
    ASSERT_EQ(rec.replies.size(), 3u);
    EXPECT_EQ(ReplyView(link.hw.serial).payloadFrom(6), "x01F");

    QByteArray bad = replyFrame("x00N");
    // Swaps the last checksum character between '0' and '1', so the checksum is surely wrong.
    bad[bad.size() - 2] = bad.at(bad.size() - 2) == '0' ? '1' : '0';
    receive(bad);
    EXPECT_EQ(rec.replies.size(), 3u);
}
