// The exchange pattern and the faults a real line brings: wrong codes, lost
// and late replies, lost links, and the fuelling read that must never skip
// or repeat a record.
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

TEST(SessionFaults, TheTenthFuellingReadIsResentNotCounted)
{
    SessionHarness h;
    h.device.fuellingsWaiting = 12;
    int reads = 0;
    int rowsAtCycleEnd = -1, readsAtCycleEnd = -1;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "12" && reads > 0 && rowsAtCycleEnd < 0) {
            rowsAtCycleEnd = static_cast<int>(h.fuellings.rows().size());
            readsAtCycleEnd = reads;
        }
        if (r.startsWith("02") && ++reads == 10)
            return QByteArray(); // the tenth read's reply is lost
        return std::nullopt;
    };
    h.fuellings.setReadingEnabled(true);
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return rowsAtCycleEnd >= 0; }));
    EXPECT_EQ(rowsAtCycleEnd, 10) << "ten records in the cycle, whatever the resends";
    EXPECT_EQ(readsAtCycleEnd, 11);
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
