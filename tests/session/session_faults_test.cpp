// The exchange pattern and the faults a real line brings: wrong codes, lost
// and late replies, lost links, and the fuelling read that must never skip
// or repeat a record.
#include "session/procedures/fuelling_read.h"
#include "session/procedures/user_request.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <set>

using namespace qln;
using namespace qln::test;

namespace {

int countOf(const SessionHarness& h, std::size_t from, const char* cmd)
{
    return static_cast<int>(h.commandsSince(from).count(QString::fromLatin1(cmd)));
}

// Writes answer with their code and "00" unless a test says otherwise.
std::optional<QByteArray> acceptWrites(const QByteArray& r)
{
    for (const char* code : {"13", "21", "22", "0C", "18", "20"}) {
        if (r.startsWith(code))
            return QByteArray(code) + "00";
    }
    return std::nullopt;
}

std::set<QString> recordNumbers(const SessionHarness& h, int* rows)
{
    std::set<QString> seen;
    *rows = static_cast<int>(h.fuellings.rows().size());
    for (const LiveFuelling& f : h.fuellings.rows())
        seen.insert(f.record);
    return seen;
}

} // namespace

TEST(Exchange, RepliesWrongCodesAndTimeOuts)
{
    // What the device does at each attempt of the clock request: 'o' answers
    // right, 'w' with another code, 's' stays silent.
    struct Case {
        const char* what;
        const char* answers;
        int sends;
        bool givesUp;
        bool silentLast;
    };
    const Case cases[] = {
        {"reply", "o", 1, false, false},
        {"wrong code, then the reply", "wo", 2, false, false},
        {"time-out, then the reply", "so", 2, false, false},
        {"three failures, then the reply", "wswo", 4, false, false},
        {"fourth time-out", "ssss", 4, true, true},
        {"fourth wrong code", "wwsw", 4, true, false},
    };
    for (const Case& c : cases) {
        SessionHarness h;
        int attempt = 0;
        h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
            if (r != "0B")
                return std::nullopt;
            const char a = c.answers[std::min<std::size_t>(attempt++, std::strlen(c.answers) - 1)];
            if (a == 's')
                return QByteArray();
            if (a == 'w')
                return QByteArray("0C0000");
            return std::nullopt;
        };
        h.connect();
        const std::size_t from = 0;
        ASSERT_TRUE(h.runUntil([&] {
            return h.session.state() == sm::kPause || h.commandsSince(from).contains(QStringLiteral("01"));
        })) << c.what;

        EXPECT_EQ(countOf(h, from, "0B"), c.sends) << c.what;
        if (!c.givesUp) {
            EXPECT_TRUE(h.messages.texts.isEmpty()) << c.what << h.messages.texts.join('|').toStdString();
            continue;
        }
        const CommandTexts& t = commandTexts(Command::Clock);
        EXPECT_EQ(h.messages.texts, QStringList{c.silentLast ? t.noReply : t.headerError}) << c.what;
        EXPECT_EQ(h.session.nextState(), sm::kConnect) << c.what << ": the machine reconnects after the pause";
    }
}

TEST(Exchange, ALateAnswerToARequestGivenUpIsDropped)
{
    // The status reply comes too late: its request was sent again and the
    // session moved on. The late copy is not the diagnostics' answer, and no
    // header error is shown for it.
    SessionHarness h;
    int statusAsked = 0;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "01" && ++statusAsked == 1)
            return QByteArray(); // the first answer is late
        if (r == "1B5A") {
            h.deliver(replyFrame("01" + h.device.status)); // ...and arrives now
            return std::nullopt;
        }
        return std::nullopt;
    };
    h.connect();
    const std::size_t from = 0;
    ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(from).contains(QStringLiteral("28")); }));
    EXPECT_EQ(countOf(h, from, "01"), 2);
    EXPECT_EQ(countOf(h, from, "1B5A"), 1) << "the late reply did not make the diagnostics fail";
    EXPECT_TRUE(h.messages.texts.isEmpty()) << h.messages.texts.join('|').toStdString();
}

TEST(Exchange, HostileBytesNeverHoldAReplyPastItsBound)
{
    // A line that keeps the parser inside a frame: a run of '>' (every one
    // starts a frame again) or a length of FFFF followed by endless
    // characters. The clock request is resent at the latest at its bound.
    struct Case {
        const char* what;
        Transport transport;
        QByteArray head; // sent once, then `fill` for ever
        char fill;
        int bytesPer10Ms;
    };
    const Case cases[] = {
        {"'>' over TCP", Transport::Tcp, "", '>', 100},
        {"FFFF over TCP", Transport::Tcp, ">!FFFF", '7', 100},
        {"'>' on a serial line", Transport::Serial, "", '>', 10},
        {"FFFF on a serial line", Transport::Serial, ">!FFFF", '7', 10},
    };
    for (const Case& c : cases) {
        SessionHarness h(c.transport);
        h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
            if (r == "0B")
                return QByteArray(); // never answered
            return std::nullopt;
        };
        h.connect();
        ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(0).contains(QStringLiteral("0B")); })) << c.what;
        const std::size_t sentAt = h.requests.size();
        const Ms start = h.clock.nowMs();
        LinkBuffer* b = h.hw.activeLinkBuffer();
        QByteArray bytes = c.head;
        bool resent = false;
        for (int i = 0; i < 2000 && !resent; ++i) {
            bytes += QByteArray(c.bytesPer10Ms, c.fill);
            if (b->rxCount >= LinkBuffer::kArea / 2)
                ReplyParser::makeRoom(*b);
            h.deliver(bytes);
            bytes.clear();
            h.session.step();
            resent = h.requests.size() > sentAt;
            if (!resent)
                h.clock.advance(10);
        }
        ASSERT_TRUE(resent) << c.what;
        EXPECT_EQ(h.requests.back(), "0B") << c.what;
        const Ms waited = h.clock.nowMs() - start;
        const Ms bound = h.session.replyTimeout() + Exchange::replyAllowance(c.transport);
        EXPECT_LE(waited, bound + 10) << c.what;
        EXPECT_GT(waited, h.session.replyTimeout()) << c.what;
        if (c.transport == Transport::Tcp) {
            EXPECT_LT(waited, 2000u) << c.what << ": the first resend leaves well within the device's patience";
        }
    }
}

TEST(SessionFaults, AnOperatorRequestNeverOutlivesItsLink)
{
    // Disconnected by the operator while the request waits for its reply,
    // and lost with the link before it was sent: both end with a message and
    // leave nothing pending.
    for (const bool operatorDisconnects : {true, false}) {
        SessionHarness h;
        h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
            if (r.startsWith("13"))
                return QByteArray(); // never answered
            return std::nullopt;
        };
        h.connect();
        ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
        UserRequest u;
        u.code = opcode::kNozzleSwitch;
        u.args = "0703";
        u.argLength = 4;
        u.label = QStringLiteral("Modo Bloqueado");
        int finished = 0;
        QObject::connect(&h.session.userRequest(), &UserRequestProcedure::finished, [&] { ++finished; });
        if (operatorDisconnects) {
            h.session.submit(u, QStringLiteral("teste"));
            ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kUserRequestReply; }));
            h.session.disconnect();
        } else {
            h.session.submit(u, QStringLiteral("teste"));
            h.channel.connected = false;
            h.runUntil([&] { return h.session.state() == sm::kConnect; }, 3000);
        }
        EXPECT_TRUE(h.session.intents().idle());
        EXPECT_TRUE(h.session.userInFlight().code == 0);
        EXPECT_EQ(finished, 1);
        ASSERT_FALSE(h.messages.texts.isEmpty());
        EXPECT_TRUE(h.messages.texts.last().contains(QStringLiteral("'Modo Bloqueado'")))
            << h.messages.texts.last().toStdString();
    }
}

TEST(SessionFaults, ALogoffAnsweredWithAWrongCodeIsRetriedAsALogoff)
{
    SessionHarness h;
    int logoffs = 0;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "215D" && ++logoffs == 1)
            return QByteArray("0B0000");
        return acceptWrites(r);
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    const std::size_t from = h.requests.size();
    h.session.submit(makeIntent(IntentKind::Logoff, {}, QStringLiteral("Logoff"), QStringLiteral("teste")));
    ASSERT_TRUE(h.runUntil([&] { return h.messages.texts.contains(QStringLiteral("Logoff executado.")); }));
    QByteArrayList logins;
    for (std::size_t i = from; i < h.requests.size(); ++i) {
        if (h.requests[i].startsWith("21"))
            logins << h.requests[i];
    }
    EXPECT_EQ(logins, (QByteArrayList{"215D", "215D"}));
    EXPECT_EQ(countOf(h, from, "22"), 2) << "a logoff sends only the first two blocks";
}

TEST(SessionFaults, NoFuellingIsSkippedOrReadTwiceWhenAnIncrementIsLost)
{
    // The increment's reply lost after the device moved its pointer, and the
    // increment itself lost before it arrived: either way every record is
    // stored once.
    for (const bool deviceMoved : {true, false}) {
        SessionHarness h;
        h.device.fuellingsWaiting = 5;
        int increments = 0;
        h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
            if (r == "06" && ++increments == 2) {
                if (deviceMoved) {
                    --h.device.fuellingsWaiting;
                    ++h.device.nextRecord;
                }
                return QByteArray();
            }
            return std::nullopt;
        };
        h.fuellings.setReadingEnabled(true);
        h.connect();
        ASSERT_TRUE(h.runUntil([&] { return h.device.fuellingsWaiting == 0; })) << deviceMoved;
        h.runUntil([] { return false; }, 3000); // a few more cycles read nothing more
        int rows = 0;
        const std::set<QString> seen = recordNumbers(h, &rows);
        EXPECT_EQ(rows, 5) << deviceMoved;
        EXPECT_EQ(seen.size(), 5u) << deviceMoved;
        EXPECT_EQ(*seen.begin(), QStringLiteral("000041"));
        EXPECT_EQ(*seen.rbegin(), QStringLiteral("000045"));
        EXPECT_TRUE(h.messages.texts.filter(QStringLiteral("Ponteiros")).isEmpty())
            << h.messages.texts.join('|').toStdString();
    }
}

TEST(SessionFaults, ABacklogDrainsAtTheLinksPaceWhileTheStatusIsPolled)
{
    // Each record takes the device 2 ms to send: a visit reads for its time
    // budget, then the cycle polls the nozzles again at once (no pause while
    // a backlog waits).
    SessionHarness h;
    h.device.fuellingsWaiting = 2000;
    std::vector<Ms> statusAt;
    int reads = 0;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r.startsWith("02")) {
            ++reads;
            h.clock.advance(2);
        }
        if (r == "01")
            statusAt.push_back(h.clock.nowMs());
        return std::nullopt;
    };
    h.fuellings.setReadingEnabled(true);
    h.connect();
    const Ms start = h.clock.nowMs();
    ASSERT_TRUE(h.runUntil([&] { return h.device.fuellingsWaiting == 0; }, 60000, 1));
    const Ms took = h.clock.nowMs() - start;
    EXPECT_LT(took, 20000u) << "at least 100 fuellings a second";
    int rows = 0;
    EXPECT_EQ(recordNumbers(h, &rows).size(), 2000u);
    EXPECT_EQ(rows, 2000);
    Ms longest = 0;
    for (std::size_t i = 1; i < statusAt.size(); ++i)
        longest = std::max(longest, statusAt[i] - statusAt[i - 1]);
    EXPECT_LT(longest, 1000u) << "the nozzles are read at least once a second";
    EXPECT_GT(statusAt.size(), 5u);
}

TEST(SessionFaults, AnUnconfirmedIncrementHasABoundedLifePerCycle)
{
    // The device never confirms "Incremento": silent, or answering with
    // another code. Each cycle tries it a bounded number of times, says so,
    // and goes on: the status is polled, an intent leaves, the connection
    // stays, and the record read again and again is stored once.
    struct Case {
        const char* what;
        QByteArray answer; // empty: silence
    };
    for (const Case& c : {Case{"silence", QByteArray()}, Case{"another code", QByteArray("07000000")}}) {
        SessionHarness h;
        h.device.fuellingsWaiting = 3;
        h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
            if (r == "06")
                return c.answer;
            if (r == "130703")
                return QByteArray("1300");
            return std::nullopt;
        };
        h.fuellings.setReadingEnabled(true);
        h.connect();
        ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(0).count(QStringLiteral("06")) >= 4; })) << c.what;
        std::vector<IntentResult> results;
        UserRequest u;
        u.code = 0x13;
        u.args = "0703";
        u.argLength = 4;
        u.label = QStringLiteral("Modo Bloqueado");
        h.session.submit(u, QStringLiteral("teste"), [&results](const IntentResult& r) { results.push_back(r); });
        h.runUntil([] { return false; }, 20000);

        const QStringList cmds = h.commandsSince(0);
        int increments = 0, worst = 0, cycles = 0;
        for (const QString& cmd : cmds) {
            if (cmd == QStringLiteral("01")) {
                ++cycles;
                increments = 0;
            } else if (cmd == QStringLiteral("06")) {
                worst = std::max(worst, ++increments);
            }
        }
        EXPECT_EQ(worst, 4) << c.what << ": four attempts in a cycle, never more";
        EXPECT_GE(cycles, 5) << c.what << ": the status is still polled";
        EXPECT_LT(cmds.count(QStringLiteral("06")), cycles * 4 + 1) << c.what;
        EXPECT_TRUE(h.messages.has(QStringLiteral("Erro: Quillonex não respondeu ao comando 'Incremento'.")))
            << c.what << ": " << h.messages.texts.join('|').toStdString();
        ASSERT_EQ(results.size(), 1u) << c.what << ": the intent left";
        EXPECT_EQ(results[0].end, IntentEnd::Accepted) << c.what;
        EXPECT_EQ(h.link.closes, 0) << c.what << ": the connection stays";
        EXPECT_EQ(h.fuellings.rows().size(), 1u) << c.what << ": stored once, however often it is read";
    }
}

namespace {

// A sink that answers when the test says so, as a database on its own
// thread does.
struct LaterSink : FuellingSink {
    LiveFuellings* list = nullptr;
    std::vector<std::pair<QByteArray, StoreDone>> waiting;
    std::set<QByteArray> offered;
    int offers = 0;
    bool readingEnabled() const override { return true; }
    void offer(const QByteArray& record, FuellingLayout, StoreDone done) override
    {
        ++offers;
        offered.insert(record);
        waiting.emplace_back(record, std::move(done));
    }
    void answerAll(bool stored)
    {
        auto w = std::move(waiting);
        waiting.clear();
        for (auto& [record, done] : w)
            done({stored, stored ? QString() : QStringLiteral("Abastecimento não armazenado: teste")});
    }
};

} // namespace

TEST(SessionFaults, AStoreThatAnswersLaterNeverHoldsTheCycle)
{
    SessionHarness h;
    LaterSink sink;
    h.session.setFuellingSink(&sink);
    h.device.fuellingsWaiting = 2;
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return sink.offers == 1; }));
    const std::size_t from = h.requests.size();
    // While the store waits the cycle goes on: the nozzles are read, the
    // record waits on the device, nothing else is offered.
    ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(from).count(QStringLiteral("01")) >= 3; }));
    EXPECT_EQ(h.commandsSince(from).count(QStringLiteral("06")), 0) << "no increment before the store answered";
    EXPECT_EQ(sink.offers, 1) << "the same record is not offered twice while its store waits";
    // Stored at last, while the session is elsewhere: the next visit reads
    // the same record and increments it without offering it again.
    sink.answerAll(true);
    ASSERT_TRUE(h.runUntil([&] { return h.device.fuellingsWaiting == 1; }));
    ASSERT_TRUE(h.runUntil([&] { return sink.offers == 2; }));
    EXPECT_EQ(sink.offered.size(), 2u) << "each record offered once";
    // A store that answers in time lets the increment go at once.
    const std::size_t before = h.requests.size();
    sink.answerAll(true);
    ASSERT_TRUE(h.runUntil([&] { return h.device.fuellingsWaiting == 0; }, 200));
    EXPECT_EQ(h.commandsSince(before).first(), QStringLiteral("06"));
    // A refusal leaves the record on the device, said in words.
    h.device.fuellingsWaiting = 1;
    ASSERT_TRUE(h.runUntil([&] { return sink.offers == 3; }));
    sink.answerAll(false);
    h.runUntil([] { return false; }, 100);
    EXPECT_EQ(h.device.fuellingsWaiting, 1);
    EXPECT_TRUE(h.messages.has(QStringLiteral("Abastecimento não armazenado: teste")));
}

TEST(SessionFaults, RecordsAnotherReaderTookAreNamed)
{
    // Another reader on the channel moved the pointer past 43 and 44: the
    // increment's pointer shows the jump, and the numbers are said.
    SessionHarness h;
    h.device.fuellingsWaiting = 5;
    int increments = 0;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "06" && ++increments == 2) {
            h.device.fuellingsWaiting -= 3;
            h.device.nextRecord += 3;
            return "06" + QByteArray::number(h.device.nextRecord).rightJustified(6, '0');
        }
        return std::nullopt;
    };
    std::vector<std::pair<int, int>> skipped;
    QObject::connect(&h.session.fuellingRead(), &FuellingRead::recordsSkipped,
                     [&skipped](int first, int last, const QString&) { skipped.emplace_back(first, last); });
    h.fuellings.setReadingEnabled(true);
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.device.fuellingsWaiting <= 0; }));
    h.runUntil([] { return false; }, 2000);
    ASSERT_EQ(skipped.size(), 1u) << h.messages.texts.join('|').toStdString();
    EXPECT_EQ(skipped[0], std::make_pair(43, 44));
    EXPECT_TRUE(h.messages.has(
        QStringLiteral("Aviso: os abastecimentos 43 a 44 foram lidos por outro leitor deste canal e não passaram por "
                       "este console.")));
}

TEST(SessionFaults, CardReadingLoop)
{
    SessionHarness h;
    int reads = 0;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "0C")
            return ++reads == 1 ? QByteArray("0C00000000000000"
                                             "1234567890ABCDEF")
                                : QByteArray("0C00");
        return acceptWrites(r);
    };
    QStringList cards;
    QObject::connect(&h.session, &Session::cardRead, [&](const QString& c) { cards << c; });
    h.session.setCardReading(true);
    h.connect();
    const std::size_t from = 0;
    ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(from).contains(QStringLiteral("1B5A")); }));
    EXPECT_EQ(cards, QStringList{QStringLiteral("Cartão Lido: 1234567890ABCDEF")});
    const QStringList cmds = h.commandsSince(from);
    const qsizetype status = cmds.indexOf(QStringLiteral("01"));
    ASSERT_GE(status, 0);
    EXPECT_EQ(cmds.mid(status + 1, 3), (QStringList{"0C", "18", "0C"}));
    EXPECT_EQ(cmds.count(QStringLiteral("0C")), 10) << "ten reads per cycle, then the diagnostics";
}

TEST(SessionFaults, WirelessProbeWhenNoPositionTalksWireless)
{
    struct Case {
        int firmware;
        QByteArrayList frames;
    };
    for (const Case& c : {Case{604, {"1CAD"}}, Case{603, {"04010102D4233A0990000", "139911"}}}) {
        SessionHarness h;
        h.device.ident.firmware = c.firmware;
        h.device.diagnostics = "1B5A"
                               "R0001"
                               "R0001";
        h.device.override = acceptWrites;
        h.connect();
        ASSERT_TRUE(h.runUntil([&] { return h.commandsSince(0).count(QStringLiteral("1B5A")) >= 2; }));
        QByteArrayList probe;
        for (const QByteArray& r : h.requests) {
            if (r == "1CAD" || r.startsWith("04") || r.startsWith("1399"))
                probe << r;
        }
        EXPECT_EQ(probe, c.frames) << c.firmware << ": once per connection";
        if (c.firmware < 604) {
            EXPECT_TRUE(h.requests.end() != std::find(h.requests.begin(), h.requests.end(), QByteArray("20099")))
                << "the dummy nozzle is unconfigured again";
        }
    }
}
