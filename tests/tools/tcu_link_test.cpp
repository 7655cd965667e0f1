// The TCU reader's frames and link: the parser on its own, then the link on
// a hand-driven clock against a fake reader on a pseudo-terminal.

#include "link/com_hw.h"
#include "link/traffic_log.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"
#include "sim/tcu_reader.h"
#include "support/test_util.h"
#include "tools/tcu_link.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace qln {
namespace {

using test::waitUntil;

TEST(TcuFrames, RequestAndReplyChecksums)
{
    // The simulated reader sums on its own: both sides agree.
    EXPECT_EQ(tcuReplyFrame("F"), sim::TcuReader::frame('#', "F"));
    EXPECT_EQ(tcuRequestFrame("F"), sim::TcuReader::frame('%', "F"));
    // '%' 0x25 + 'F' 0x46 + '$' 0x24 = 0x8F.
    EXPECT_EQ(tcuRequestFrame("F"), "(%F$8F)");
    // '#' 0x23 + 'R' 0x52 + '$' 0x24 = 0x99, plus sixteen '0' (0x300): 0x99.
    EXPECT_EQ(tcuReplyFrame("R0000000000000000"), "(#R0000000000000000$99)");
}

// The parser is fed each case's chunks in order, and after every chunk all whole frames are
// drained. The case passes when it yields exactly the listed frames, in order.
TEST(TcuFrames, ParserCases)
{
    const QByteArray good = tcuReplyFrame("R000000000000ABCD");
    QByteArray lower = good;
    // The frame ends in "$XX)", so size-3 and size-2 are the two checksum digits. Only those are
    // lower-cased, and the frame must still be accepted.
    lower.replace(lower.size() - 3, 2, lower.mid(lower.size() - 3, 2).toLower());
    QByteArray wrong = good;
    // The second checksum digit is swapped between '0' and '1'. This makes it differ from the
    // right one whatever its value was.
    wrong[wrong.size() - 2] = wrong.at(wrong.size() - 2) == '0' ? '1' : '0';
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        QList<QByteArray> frames;
    };
    // "restart inside a frame" expects a new '(' to drop the partial frame. "bad digit" expects a
    // checksum that is not hex to be dropped without losing the good frame after it.
    const Case cases[] = {
        {"whole", {good}, {good}},
        {"byte by byte",
         [&] {
             QList<QByteArray> bytes;
             for (char c : good)
                 bytes << QByteArray(1, c);
             return bytes;
         }(),
         {good}},
        {"noise first", {"xx)(%#$" + good}, {good}},
        {"lower-case sum", {lower}, {lower}},
        {"wrong checksum", {wrong}, {}},
        {"wrong then good", {wrong + good}, {good}},
        {"request frame is not a reply", {tcuRequestFrame("F")}, {}},
        {"restart inside a frame", {"(#R12" + good}, {good}},
        {"two in a row", {good + tcuReplyFrame("F")}, {good, tcuReplyFrame("F")}},
        {"bad digit", {"(#F$8G)" + good}, {good}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcuParser p;
        QList<QByteArray> got;
        for (const QByteArray& chunk : c.chunks) {
            p.append(chunk);
            while (auto f = p.take())
                got << *f;
        }
        EXPECT_EQ(got, c.frames);
    }
}

TEST(TcuFrames, AreaIsBounded)
{
    TcuParser p;
    // An opening with 3 * kArea bytes and no close must give no frame and must keep at most kArea
    // bytes pending. A whole frame sent afterwards must still come out.
    p.append("(#" + QByteArray(3 * TcuParser::kArea, 'A'));
    EXPECT_FALSE(p.take());
    EXPECT_LE(p.pending(), TcuParser::kArea);
    p.append(tcuReplyFrame("F"));
    EXPECT_EQ(p.take(), tcuReplyFrame("F"));
}

// The link runs on a hand-moved ManualClock, so its timeouts pass only through clock.advance. The
// simulated reader answers in real time on its pseudo-terminal.
class TcuLinkTest : public ::testing::Test {
protected:
    ManualClock clock;
    SerialDriver driver;
    FixedPortSource ports;
    ComHw hw;
    TrafficLog log{hw};
    sim::TcuReader reader;
    std::unique_ptr<TcuLink> link;

    void SetUp() override
    {
        ASSERT_FALSE(reader.open().isEmpty());
        ports.set({{reader.path(), QStringLiteral("pty")}});
        link = std::make_unique<TcuLink>(clock, driver, ports, hw);
        link->setTrafficLog(&log);
    }
    // Lets the fake reader answer and the link read it.
    bool exchange(const std::function<bool()>& done)
    {
        // receive is called on each poll so the link reads whatever the reader wrote while events
        // were processed.
        return waitUntil([&] {
            link->receive();
            return done();
        });
    }
};

TEST_F(TcuLinkTest, FindsTheReaderAndReadsTags)
{
    // Logging is switched on before start so the identify request and the replies reach the log
    // checked below.
    hw.setLogFlag(ComHw::kLogEnabled, true);
    QSignalSpy messages(link.get(), &TcuLink::message);
    QSignalSpy found(link.get(), &TcuLink::readerFound);
    QSignalSpy tags(link.get(), &TcuLink::tagRead);
    link->start();
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(link->step(), TcuLink::kIdentifyReply);
    ASSERT_TRUE(exchange([&] { return link->found(); }));
    EXPECT_EQ(found.count(), 1);
    ASSERT_GE(messages.count(), 2);
    EXPECT_EQ(messages.first().first().toString(), "Tentando na " + reader.path());
    EXPECT_EQ(messages.last().first().toString(), "TCU encontrado!!!");
    EXPECT_EQ(messages.last().at(1).toUInt(), 0x008000u);

    reader.sendTag("000000000000ABCD");
    ASSERT_TRUE(exchange([&] { return tags.count() == 1; }));
    EXPECT_EQ(tags.first().first().toString(), "000000000000ABCD");
    // A short read carries no tag.
    reader.sendTag("1234");
    reader.sendTag("0000000000001234");
    ASSERT_TRUE(exchange([&] { return tags.count() == 2; }));
    EXPECT_EQ(tags.last().first().toString(), "0000000000001234");
    // Bytes that are no card (a CR or '>' would cut or start a concentrator
    // frame) are refused with a message and never handed on.
    for (const QByteArray& hostile :
         {QByteArray("00000000\r>0112AB"), QByteArray("0000000000000;00"), QByteArray("000000000000 ABC")}) {
        SCOPED_TRACE(hostile.toStdString());
        const int before = messages.count();
        reader.sendTag(hostile);
        ASSERT_TRUE(exchange([&] { return messages.count() > before; }));
        EXPECT_TRUE(messages.last().first().toString().startsWith("Leitura do TCU recusada"));
        EXPECT_EQ(tags.count(), 2);
    }
    // isTagNumber takes exactly sixteen hex digits in either case. It rejects fifteen or seventeen
    // digits, a '-' and a CR.
    for (const char* tag : {"0000000000001234", "abcdefABCDEF0123"})
        EXPECT_TRUE(TcuLink::isTagNumber(QString::fromLatin1(tag))) << tag;
    for (const char* tag : {"000000000001234", "00000000000012345", "00000000000012-4", "00000000000012\r4"})
        EXPECT_FALSE(TcuLink::isTagNumber(QString::fromLatin1(tag))) << tag;

    // The log has the request with its header and the replies.
    QStringList texts;
    for (const LogLine& l : log.lines())
        texts << l.text;
    ASSERT_GE(texts.size(), 3);
    // The first log line is a header that ends with the port in brackets, and the next line is the
    // identify request as sent.
    EXPECT_TRUE(texts.at(0).startsWith("LOG \t\t"));
    EXPECT_TRUE(texts.at(0).endsWith("\t\t\t[" + reader.path() + "]"));
    EXPECT_TRUE(log.lines().front().bold && log.lines().front().underline);
    EXPECT_EQ(log.lines().front().rgb, 0xFF0000u);
    EXPECT_EQ(texts.at(1), "TX: (%F$8F)");
    EXPECT_TRUE(texts.contains("RX: " + tcuReplyFrame("R000000000000ABCD")));

    link->stop();
    EXPECT_FALSE(link->isOpen());
    EXPECT_FALSE(link->enabled());
}

TEST_F(TcuLinkTest, WrongChecksumIsIgnoredAndIdentifyTimesOut)
{
    reader.setCorruptReplies(true);
    QSignalSpy messages(link.get(), &TcuLink::message);
    link->start();
    ASSERT_TRUE(exchange([&] { return reader.identifies() == 1; }));
    // The wrong reply comes and goes.
    waitUntil(
        [&] {
            link->receive();
            return false;
        },
        300);
    // The corrupt reply must leave the link still waiting for the identify answer.
    EXPECT_EQ(link->step(), TcuLink::kIdentifyReply);
    clock.advance(TcuLink::kReplyMs);
    link->runStep();
    // The reply timeout is strict: at exactly kReplyMs the link still waits, and one more
    // millisecond ends the wait.
    EXPECT_EQ(link->step(), TcuLink::kIdentifyReply) << "500 ms have not passed yet";
    clock.advance(1);
    link->runStep();
    EXPECT_FALSE(link->found());
    // On timeout the port is closed and the step goes back to kConnecting until kRescanMs passes.
    EXPECT_FALSE(link->isOpen()) << "closed to try the next port";
    EXPECT_EQ(link->step(), TcuLink::kConnecting);
    // After a while the ports are listed again and the reader is asked again.
    clock.advance(TcuLink::kRescanMs);
    link->runStep();
    EXPECT_TRUE(link->isOpen());
    EXPECT_TRUE(exchange([&] { return reader.identifies() == 2; }));
    // The log said once that no reader was found, naming the ports tried.
    clock.advance(TcuLink::kReplyMs + 1);
    link->runStep();
    clock.advance(TcuLink::kRescanMs);
    link->runStep();
    int notFound = 0;
    for (const auto& m : messages) {
        if (m.first().toString().startsWith(QStringLiteral("Nenhum leitor TCU encontrado nas portas "))) {
            ++notFound;
            EXPECT_TRUE(m.first().toString().contains(reader.path()));
        }
    }
    EXPECT_EQ(notFound, 1);
}

TEST_F(TcuLinkTest, SkipsTheConcentratorsPortAndCyclesThroughPorts)
{
    sim::TcuReader other; // a port with something that never answers
    ASSERT_FALSE(other.open().isEmpty());
    other.setAnswering(false);
    // hw is made to look as if the concentrator is open on the first listed port. The link must
    // pass over it, so "Tentando na " is logged only for the other two ports.
    hw.transport = Transport::Serial;
    hw.serialOpen = true;
    hw.serialName = QStringLiteral("/dev/qln-concentrator");
    ports.set({{hw.serialName, QStringLiteral("pty")},
               {other.path(), QStringLiteral("pty")},
               {reader.path(), QStringLiteral("pty")}});
    QSignalSpy messages(link.get(), &TcuLink::message);
    link->start();
    ASSERT_TRUE(waitUntil([&] { return other.identifies() == 1; }));
    // The port that never answers is left only once the reply timeout passes. Then the link moves
    // to the real reader.
    clock.advance(TcuLink::kReplyMs + 1);
    link->runStep();
    ASSERT_TRUE(exchange([&] { return link->found(); }));
    QStringList tried;
    for (const auto& m : messages)
        if (m.first().toString().startsWith("Tentando na "))
            tried << m.first().toString().mid(12);
    EXPECT_EQ(tried, QStringList({other.path(), reader.path()}));
}

TEST_F(TcuLinkTest, ReaderUnpluggedIsLookedForAgain)
{
    link->start();
    ASSERT_TRUE(exchange([&] { return link->found(); }));
    QSignalSpy lost(link.get(), &TcuLink::readerLost);
    reader.close();
    // Only events are processed here, with no receive call. Losing the reader must close the port,
    // emit readerLost once and keep the link enabled so it looks again.
    ASSERT_TRUE(waitUntil([&] { return !link->isOpen(); }));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(link->enabled());
    EXPECT_NE(link->step(), TcuLink::kReading);
}

TEST(TcuRecording, RequestCarriesTagAndFunction)
{
    const UserRequest u = TcuLink::recordingRequest("0000000000001234", QLatin1Char('2'), QLatin1Char('7'));
    EXPECT_EQ(u.code, 0x0D);
    // The args are the 16-digit tag followed by the permission and type characters, 16 + 2 = 18.
    EXPECT_EQ(u.sentArgs(), "000000000000123427");
    EXPECT_EQ(u.argLength, 18);
    EXPECT_EQ(u.label, "Gravação TCU [0000000000001234]");
}

} // namespace
} // namespace qln
