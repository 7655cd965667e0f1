// Operator intents: every kind of operator command against every situation
// the session can be in when it is chosen (idle, another waiting, another in
// flight, disconnected, reconnected to the same device, connected to another
// device): what is sent, to which device, and what the submitter is told.

#include "session/procedures/user_request.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <vector>

namespace qln::test {
namespace {

struct Kind {
    const char* name;
    std::uint8_t code;
    QByteArray args;
    const char* label;
    QByteArray accept; // the device's accepting answer
    QByteArray refuse; // its refusal ("Erro Certificado inválido")
    QByteArray payload() const { return QByteArray::number(code, 16).rightJustified(2, '0').toUpper() + args; }
    UserRequest request() const
    {
        UserRequest u;
        u.code = code;
        u.args = args;
        u.argLength = static_cast<int>(args.size());
        u.label = QString::fromUtf8(label);
        return u;
    }
};

const Kind kKinds[] = {
    {"nozzle", 0x13, "0703", "Modo Bloqueado", "1300", "130D"},
    {"identifierWrite", 0x0D, "0123456789ABCDEF;1;00;NOME;0001", "Gravação manual de tga", "0D00", "0D1D"},
    {"identifierEraseAll", 0x17, "5C00", "Limpar TODOS Cartões", "1700", "171D"},
    {"equipment", 0x1C, "5A", "Desligar", "1C00", "1C1D"},
};

// The other operator's command that is already there.
Kind other()
{
    return {"other", 0x13, "0801", "Modo Livre", "1300", "130D"};
}

class Intents : public ::testing::TestWithParam<Kind> {
protected:
    SessionHarness h;
    std::vector<IntentResult> ours, theirs;
    int sentOfOurs = 0;

    void SetUp() override
    {
        const Kind k = GetParam();
        h.device.override = [this, k](const QByteArray& r) -> std::optional<QByteArray> {
            if (r == k.payload()) {
                ++sentOfOurs;
                return k.accept;
            }
            if (r == other().payload())
                return other().refuse;
            return std::nullopt;
        };
        h.connect();
        ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    }
    Submitted submitOurs()
    {
        return h.session.submit(GetParam().request(), QStringLiteral("teste"),
                                [this](const IntentResult& r) { ours.push_back(r); });
    }
    Submitted submitTheirs()
    {
        return h.session.submit(other().request(), QStringLiteral("outro"),
                                [this](const IntentResult& r) { theirs.push_back(r); });
    }
    std::size_t sentCount(const QByteArray& payload) const
    {
        return static_cast<std::size_t>(std::count(h.requests.begin(), h.requests.end(), payload));
    }
    // A whole poll cycle after the reconnection, so that anything carried
    // over would have been sent.
    void reconnectAndPoll()
    {
        const std::size_t before = h.requests.size();
        ASSERT_TRUE(h.runUntil([&] {
            return h.session.connected() && h.session.state() == sm::kPause
                   && h.commandsSince(before).contains(QStringLiteral("12"));
        }));
        ASSERT_TRUE(h.runRequests(12));
    }
};

TEST_P(Intents, IdleIsSentAtOnceAndGetsItsOwnAnswer)
{
    EXPECT_EQ(submitOurs(), Submitted::Next);
    ASSERT_TRUE(h.runUntil([&] { return !ours.empty(); }));
    EXPECT_EQ(sentOfOurs, 1);
    EXPECT_EQ(ours.front().end, IntentEnd::Accepted);
    EXPECT_TRUE(h.session.intents().idle());
}

TEST_P(Intents, RefusalIsNeverReportedAsAcceptance)
{
    const Kind k = GetParam();
    h.device.override = [k](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == k.payload())
            return k.refuse;
        return std::nullopt;
    };
    submitOurs();
    ASSERT_TRUE(h.runUntil([&] { return !ours.empty(); }));
    EXPECT_EQ(ours.front().end, IntentEnd::Refused);
    EXPECT_FALSE(ours.front().text.isEmpty());
}

TEST_P(Intents, AnotherWaitingQueuesBehindItAndEachGetsItsOwnAnswer)
{
    EXPECT_EQ(submitTheirs(), Submitted::Next);
    EXPECT_EQ(submitOurs(), Submitted::Queued);
    EXPECT_TRUE(h.messages.texts.last().contains(QStringLiteral("na fila"))) << h.messages.texts.last().toStdString();
    ASSERT_TRUE(h.runUntil([&] { return !ours.empty() && !theirs.empty(); }));
    // In arrival order, each with its own answer under its own label.
    const auto theirsAt = std::find(h.requests.begin(), h.requests.end(), other().payload());
    const auto oursAt = std::find(h.requests.begin(), h.requests.end(), GetParam().payload());
    ASSERT_NE(oursAt, h.requests.end());
    EXPECT_LT(theirsAt, oursAt);
    EXPECT_EQ(theirs.front().end, IntentEnd::Refused);
    EXPECT_EQ(ours.front().end, IntentEnd::Accepted);
    EXPECT_EQ(sentOfOurs, 1);
    const QString theirLine = QStringLiteral("Configuração do usuário 'Modo Livre': ") + resultText('D'); // refused
    EXPECT_EQ(h.messages.colourOf(theirLine), rgb::kRed);
}

TEST_P(Intents, AnotherInFlightIsNeitherOverwrittenNorAnsweredForIt)
{
    int theirSends = 0;
    const Kind k = GetParam();
    h.device.override = [&, k](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == k.payload()) {
            ++sentOfOurs;
            return k.accept;
        }
        if (r == other().payload())
            return ++theirSends == 1 ? QByteArray() : other().accept; // the first send is lost
        return std::nullopt;
    };
    submitTheirs();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kUserRequestReply; }));
    EXPECT_EQ(submitOurs(), Submitted::Queued);
    EXPECT_EQ(h.session.requests().user.sentArgs(), other().args) << "the request in flight is untouched";
    ASSERT_TRUE(h.runUntil([&] { return !ours.empty() && !theirs.empty(); }));
    EXPECT_EQ(theirs.front().end, IntentEnd::Accepted);
    EXPECT_EQ(ours.front().end, IntentEnd::Accepted);
    EXPECT_EQ(theirSends, 2);
    // With the same reply code, the first answer after theirs may be the one
    // their lost first send was owed: ours is sent again rather than
    // credited with it.
    EXPECT_EQ(sentOfOurs, k.code == other().code ? 2 : 1);
}

TEST_P(Intents, DisconnectedIsRefusedAtOnceAndNeverSentLater)
{
    h.session.disconnect();
    EXPECT_EQ(submitOurs(), Submitted::NoConnection);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours.front().end, IntentEnd::NotSent);
    EXPECT_EQ(ours.front().text, QStringLiteral("Não há conexão com o concentrador !"));
    EXPECT_TRUE(h.messages.has(QStringLiteral("Não há conexão com o concentrador !")));
    h.connect();
    reconnectAndPoll();
    EXPECT_EQ(sentOfOurs, 0);
}

TEST_P(Intents, WaitingWhenTheLinkIsLostIsNeverSentToTheSameDeviceAgain)
{
    EXPECT_EQ(submitOurs(), Submitted::Next);
    h.link.closeLink(); // before the picker took it
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours.front().end, IntentEnd::NotSent);
    EXPECT_TRUE(ours.front().text.endsWith(QStringLiteral(" não foi enviado."))) << ours.front().text.toStdString();
    EXPECT_TRUE(ours.front().text.contains(QString::fromUtf8(GetParam().label)));
    reconnectAndPoll();
    EXPECT_EQ(sentOfOurs, 0);
}

TEST_P(Intents, InFlightWhenTheLinkIsLostEndsUnconfirmedAndIsNotResent)
{
    const Kind k = GetParam();
    h.device.override = [this, k](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == k.payload()) {
            ++sentOfOurs;
            return QByteArray(); // sent, never answered
        }
        return std::nullopt;
    };
    submitOurs();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kUserRequestReply; }));
    h.link.closeLink();
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours.front().end, IntentEnd::NotConfirmed);
    EXPECT_TRUE(ours.front().text.endsWith(QStringLiteral(" foi enviado e não foi confirmado.")));
    reconnectAndPoll();
    EXPECT_EQ(sentOfOurs, 1);
}

TEST_P(Intents, ChosenForOneDeviceNeverReachesAnother)
{
    submitTheirs();
    submitOurs();
    h.link.closeLink();
    h.device.ident.serial = "QLN7654321"; // another concentrator answers the reconnection
    reconnectAndPoll();
    EXPECT_EQ(sentOfOurs, 0);
    EXPECT_EQ(sentCount(other().payload()), 0u);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours.front().end, IntentEnd::NotSent);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs.front().end, IntentEnd::NotSent);
    // Chosen now, on the new connection, it goes to the new device.
    submitOurs();
    ASSERT_TRUE(h.runUntil([&] { return ours.size() == 2; }));
    EXPECT_EQ(ours.back().end, IntentEnd::Accepted);
    EXPECT_EQ(sentOfOurs, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Intents, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

TEST(IntentQueue, IsBoundedAndSaysSo)
{
    SessionHarness h;
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    std::vector<IntentResult> refused;
    UserRequest u = kKinds[0].request();
    for (std::size_t i = 0; i < IntentQueue::kCapacity; ++i)
        h.session.submit(u, QStringLiteral("teste"));
    EXPECT_EQ(h.session.submit(u, QStringLiteral("teste"), [&](const IntentResult& r) { refused.push_back(r); }),
              Submitted::Full);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.front().end, IntentEnd::NotSent);
    EXPECT_EQ(h.session.intents().waitingCount(), IntentQueue::kCapacity);
}

TEST(IntentQueue, ACompletionIsNotCalledOnceItsOwnerIsGone)
{
    SessionHarness h;
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    int calls = 0;
    {
        QObject owner;
        h.session.submit(
            kKinds[0].request(), QStringLiteral("teste"), [&](const IntentResult&) { ++calls; }, &owner);
    }
    h.session.disconnect();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace qln::test
