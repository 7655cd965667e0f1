// Operator intents: every kind of operator command against every situation
// the session can be in when it is chosen (idle, another waiting, another in
// flight, disconnected, reconnected to the same device, connected to another
// device): what is sent, to which device, and what the submitter is told.

#include "session/procedure.h"
#include "session/procedures/user_request.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <vector>

namespace qln::test {
namespace {

// One operator command kind: its code and arguments, the submitter's label, and the two replies
// the fake device can give.
struct Kind {
    const char* name;
    std::uint8_t code;
    QByteArray args;
    const char* label;
    QByteArray accept; // the device's accepting answer
    QByteArray refuse; // its refusal ("Erro Certificado inválido")
    // The code as two upper-case hex digits, then the arguments. For example, 0x0D gives "0D", and
    // 0x13 with "0703" gives "130703". The device overrides match requests against this exactly.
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

// Every Intents test runs once per entry; each reply begins with its kind's code in hex.
const Kind kKinds[] = {
    {"nozzle", 0x13, "0703", "Modo Bloqueado", "1300", "130D"},
    {"identifierWrite", 0x0D, "0123456789ABCDEF;1;00;NOME;0001", "Gravação manual de tga", "0D00", "0D1D"},
    {"identifierEraseAll", 0x17, "5C00", "Limpar TODOS Cartões", "1700", "171D"},
    {"equipment", 0x1C, "5A", "Desligar", "1C00", "1C1D"},
};

// The other operator's command that is already there.
Kind other()
{
    // Shares code 0x13 with the first kind but not its arguments. Its payload "130801" therefore
    // differs from "130703", while its replies carry the same code, which the in-flight test
    // relies on.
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
        // Counts and accepts each send of our payload and refuses the other's; any other request
        // gets nullopt and is left to the harness device.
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
        // Each test starts connected, with the session in kPause.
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
    // Counts exact matches among every request the harness recorded.
    std::size_t sentCount(const QByteArray& payload) const
    {
        return static_cast<std::size_t>(std::count(h.requests.begin(), h.requests.end(), payload));
    }
    // A whole poll cycle after the reconnection, so that anything carried
    // over would have been sent.
    void reconnectAndPoll()
    {
        // Only commands after this point count. The wait needs a "12" among them, then twelve more
        // requests pass, so anything carried over the reconnection had its chance to be sent.
        const std::size_t before = h.requests.size();
        ASSERT_TRUE(h.runUntil([&] {
            return h.session.connected() && h.session.state() == sm::kPause
                   && h.commandsSince(before).contains(QStringLiteral("12"));
        }));
        ASSERT_TRUE(h.runRequests(12));
    }
};

// With nothing else queued the request is Next, goes out once and ends Accepted, leaving the queue
// idle.
TEST_P(Intents, IdleIsSentAtOnceAndGetsItsOwnAnswer)
{
    EXPECT_EQ(submitOurs(), Submitted::Next);
    ASSERT_TRUE(h.runUntil([&] { return !ours.empty(); }));
    EXPECT_EQ(sentOfOurs, 1);
    EXPECT_EQ(ours.front().end, IntentEnd::Accepted);
    EXPECT_TRUE(h.session.intents().idle());
}

// The override now refuses our payload, so the end must be Refused with a non-empty text.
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

// The other's request arrives first and is Next; ours is Queued and the session says so. Both go
// in arrival order, each end matches its own reply, and the other's refusal line is red.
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

// The other's first send gets an empty reply, keeping it in kUserRequestReply. Ours queues
// meanwhile without touching the arguments in flight, and both end Accepted after the other's
// second send.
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
    EXPECT_EQ(h.session.userInFlight().sentArgs(), other().args) << "the request in flight is untouched";
    ASSERT_TRUE(h.runUntil([&] { return !ours.empty() && !theirs.empty(); }));
    EXPECT_EQ(theirs.front().end, IntentEnd::Accepted);
    EXPECT_EQ(ours.front().end, IntentEnd::Accepted);
    EXPECT_EQ(theirSends, 2);
    // With the same reply code, the first answer after theirs may be the one
    // their lost first send was owed: ours is sent again rather than
    // credited with it.
    EXPECT_EQ(sentOfOurs, k.code == other().code ? 2 : 1);
}

// Without a connection, submit refuses at once: the completion has already run with NotSent and
// the message. Reconnecting later sends nothing.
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

// The link closes before the picker takes the request, which ends NotSent at once with a text
// naming its label. It is still unsent after a full cycle on the restored link.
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

// Sent but never answered, then the link closes: the end is NotConfirmed at once, and the single
// send is all the device gets.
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

// Both requests wait as the link closes and a device with another serial answers. Neither reaches
// it and both end NotSent, while one submitted on the new connection goes once and is accepted.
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

// Each instantiated test is named after its kind.
INSTANTIATE_TEST_SUITE_P(Kinds, Intents, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

// The kCapacity submissions fill the queue within one turn, with nothing run between them. The
// next returns Full, its completion gets NotSent, and the count stays at kCapacity.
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

// The owner given with the completion is destroyed before disconnect ends the intent, so the
// completion must not run.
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

// Requests bound to their device across a change of device. The firmware
// transfer is a stand-in that sends one frame (the real one has its own
// tests): what matters here is where the session lets it go.
class FakeTransfer : public Procedure, public FirmwareJob {
public:
    // Registers as a procedure and as the session's firmware job; the destructor clears the job so
    // the session keeps no pointer to it.
    explicit FakeTransfer(Session& s) : Procedure(s)
    {
        s.addProcedure(*this);
        s.setFirmwareJob(this);
    }
    ~FakeTransfer() override { s_.setFirmwareJob(nullptr); }
    // The two states this procedure steps; the array is static so the returned span stays valid.
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kFirmwareStart, sm::kFirmwareStartReply};
        return list;
    }
    // In kFirmwareStart it sends one request with code 0x1C and 0xBE, the "1CBE" frame the
    // firmware kind counts. In the reply state it returns until await reports Matched, then ends
    // the intent Accepted and rejoins the cycle.
    void step(std::uint8_t state) override
    {
        if (state == sm::kFirmwareStart) {
            s_.request(sm::kFirmwareStartReply, 0x1C, 0xBE);
            return;
        }
        if (s_.exchange().await(procedureExpect(Command::UserRequest, 0x1C, sm::kFirmwareStart))
            != Exchange::Result::Matched)
            return;
        s_.finishIntent({IntentEnd::Accepted, QString()});
        s_.backToCycle();
    }
    bool bootFileOpen() const override { return true; }
};

// An intent bound to its connection or to its device, with the prefix of the first frame it would
// send.
struct BoundKind {
    const char* name;
    IntentKind kind;
    IntentArgs args;
    Binding binding;
    QByteArray sent; // the first frame of its own that would reach the device
};

// Certificate and logoff both open with "2200"; "1CBE" is the frame FakeTransfer sends.
const BoundKind kBoundKinds[] = {
    {"certificate", IntentKind::Certificate, CertificateUpload{QByteArray(256, 'C'), 256}, Binding::Connection, "2200"},
    {"certificateText", IntentKind::CertificateText, CertificateUpload{"texto do certificado", 20}, Binding::Connection,
     "35"},
    {"logoff", IntentKind::Logoff, {}, Binding::Connection, "2200"},
    {"ipChange", IntentKind::ChangeIp, IpChangeRequest{{10, 0, 0, 7}, QString()}, Binding::Device, "1CD0"},
    {"firmware", IntentKind::Firmware, {}, Binding::Device, "1CBE"},
};

// transfer is declared after h, so it is built once the session exists and destroyed before it,
// letting its destructor reach the session.
class BoundToTheDevice : public ::testing::TestWithParam<BoundKind> {
protected:
    SessionHarness h;
    FakeTransfer transfer{h.session};
    std::vector<IntentResult> ends;

    void SetUp() override
    {
        // Any request beginning with one of these codes is accepted with that code followed by
        // "00".
        h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
            for (const char* code : {"22", "35", "21", "1C"}) {
                if (r.startsWith(code))
                    return QByteArray(code) + "00";
            }
            return std::nullopt;
        };
        h.connect();
        ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    }
    Submitted submitIt()
    {
        const BoundKind& k = GetParam();
        // The kind's name becomes the label, so a NotSent text can be checked for it.
        Intent i = makeIntent(k.kind, k.args, QString::fromLatin1(k.name), QStringLiteral("teste"),
                              [this](const IntentResult& r) { ends.push_back(r); });
        i.binding = k.binding;
        return h.session.submit(std::move(i));
    }
    std::size_t sentCount() const
    {
        return static_cast<std::size_t>(std::count_if(
            h.requests.begin(), h.requests.end(), [](const QByteArray& r) { return r.startsWith(GetParam().sent); }));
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

// Queued, then the link closes before the picker takes it and another serial answers. Whatever the
// binding, nothing is sent and it ends NotSent, naming its label.
TEST_P(BoundToTheDevice, ChosenForOneDeviceIsNeverSentToAnother)
{
    EXPECT_EQ(submitIt(), Submitted::Next);
    h.link.closeLink();                   // before the picker took it
    h.device.ident.serial = "QLN7654321"; // another concentrator answers the reconnection
    reconnectAndPoll();
    EXPECT_EQ(sentCount(), 0u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.front().end, IntentEnd::NotSent);
    EXPECT_TRUE(ends.front().text.contains(QString::fromLatin1(GetParam().name))) << ends.front().text.toStdString();
}

// On reconnecting to the same serial, a device-bound intent goes out once, while a
// connection-bound one ends NotSent without being sent.
TEST_P(BoundToTheDevice, AReconnectionOfTheSameDeviceKeepsOnlyWhatIsBoundToIt)
{
    EXPECT_EQ(submitIt(), Submitted::Next);
    h.link.closeLink();
    reconnectAndPoll();
    if (GetParam().binding == Binding::Device) {
        // The firmware transfer survives the boot monitor's restart; an IP
        // change goes on with the same device.
        EXPECT_EQ(sentCount(), 1u);
    } else {
        EXPECT_EQ(sentCount(), 0u);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends.front().end, IntentEnd::NotSent);
    }
}

// The first frame reaches the device unanswered with the channel marked down, then another serial
// answers. The intent must not end Accepted, and no request with the four codes may follow.
TEST_P(BoundToTheDevice, InFlightWhenAnotherDeviceAnswersEndsThereAndNothingMoreGoes)
{
    // The device takes the request's first frame, then the link goes and
    // another device answers the reconnection.
    bool first = true;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r.startsWith(GetParam().sent) && first) {
            first = false;
            h.channel.connected = false;
            return QByteArray(); // no answer
        }
        for (const char* code : {"22", "35", "21", "1C"}) {
            if (r.startsWith(code))
                return QByteArray(code) + "00";
        }
        return std::nullopt;
    };
    submitIt();
    ASSERT_TRUE(h.runUntil([&] { return sentCount() == 1; }));
    h.link.closeLink();
    h.channel.connected = true;
    h.device.ident.serial = "QLN7654321";
    const std::size_t from = h.requests.size();
    reconnectAndPoll();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends.front().end, IntentEnd::Accepted);
    for (std::size_t i = from; i < h.requests.size(); ++i) {
        for (const char* own : {"22", "35", "21", "1C"})
            EXPECT_FALSE(h.requests[i].startsWith(own)) << h.requests[i].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoundToTheDevice, ::testing::ValuesIn(kBoundKinds),
                         [](const ::testing::TestParamInfo<BoundKind>& i) { return std::string(i.param.name); });

// Answering "1CD0" turns the fake device's DHCP off and changes its serial, so the reconnection
// meets another device. The change must not end Accepted, exactly one "1C" command follows, none
// is "(&", and nothing stays pending.
TEST(IntentDoor, AnIpChangeUnderWayNeverGoesOnWithAnotherDevice)
{
    SessionHarness h;
    h.device.override = [&h](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "1CD0") {
            // DHCP is switched off; the reconnection reaches another device.
            h.device.ident.dhcp = false;
            h.device.ident.serial = "QLN7654321";
        }
        if (r.startsWith("1C"))
            return QByteArray("1C00");
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    std::vector<IntentResult> ends;
    Intent change =
        makeIntent(IntentKind::ChangeIp, IpChangeRequest{{10, 0, 0, 7}, QString()}, QStringLiteral("Alterar Ip"),
                   QStringLiteral("teste"), [&](const IntentResult& r) { ends.push_back(r); });
    change.binding = Binding::Device;
    h.session.submit(std::move(change));
    const std::size_t from = h.requests.size();
    ASSERT_TRUE(h.runUntil([&] { return !ends.empty(); }));
    EXPECT_NE(ends.front().end, IntentEnd::Accepted);
    ASSERT_TRUE(h.runRequests(12));
    const QStringList cmds = h.commandsSince(from);
    EXPECT_EQ(cmds.count(QStringLiteral("1C")), 1) << cmds.join(' ').toStdString();
    EXPECT_FALSE(cmds.contains(QStringLiteral("(&"))) << "the new address never reaches the other device";
    EXPECT_FALSE(h.session.ipChangePending());
}

// A request with no code is Invalid at submit, its completion gets NotSent and the queue stays
// idle, so the next request is picked and accepted.
TEST(IntentDoor, ARequestWithoutACodeIsRefusedAndNeverQueued)
{
    SessionHarness h;
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    std::vector<IntentResult> ends;
    UserRequest none;
    none.label = QStringLiteral("Nada");
    EXPECT_EQ(h.session.submit(none, QStringLiteral("teste"), [&](const IntentResult& r) { ends.push_back(r); }),
              Submitted::Invalid);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.front().end, IntentEnd::NotSent);
    EXPECT_TRUE(h.session.intents().idle());
    // The next request is not held up behind it.
    UserRequest u = kKinds[0].request();
    h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
        return r.startsWith("13") ? std::optional<QByteArray>("1300") : std::nullopt;
    };
    h.session.submit(u, QStringLiteral("teste"), [&](const IntentResult& r) { ends.push_back(r); });
    ASSERT_TRUE(h.runUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends.back().end, IntentEnd::Accepted);
}

// Before identification, a window's request is refused with notIdentifiedText, while jobs waiting
// for a device are held. Once a device identifies, the unbound job goes once and is accepted. The
// job naming another serial ends NotSent, and no "22" is ever sent.
TEST(IntentDoor, BeforeAnyIdentificationAWindowIsRefusedAndAJobWaitsForTheFirstDevice)
{
    SessionHarness h;
    std::vector<IntentResult> window, job, otherJob;
    const UserRequest u = kKinds[0].request();
    EXPECT_EQ(h.session.submit(u, QStringLiteral("janela"), [&](const IntentResult& r) { window.push_back(r); }),
              Submitted::NoConnection);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window.front().end, IntentEnd::NotSent);
    const QString said = Session::notIdentifiedText(QStringLiteral("'Modo Bloqueado'"));
    EXPECT_EQ(window.front().text, said);
    EXPECT_TRUE(h.messages.has(said));

    Intent waiting = makeIntent(IntentKind::User, u, u.label, QStringLiteral("tarefa"),
                                [&](const IntentResult& r) { job.push_back(r); });
    waiting.waitsForDevice = true;
    EXPECT_EQ(h.session.submit(std::move(waiting)), Submitted::Waiting);
    // A job chosen for another device never takes this one.
    Intent elsewhere = makeIntent(IntentKind::Logoff, {}, QStringLiteral("Logoff"), QStringLiteral("tarefa"),
                                  [&](const IntentResult& r) { otherJob.push_back(r); });
    elsewhere.waitsForDevice = true;
    elsewhere.deviceSerial = QStringLiteral("QLN7654321");
    EXPECT_EQ(h.session.submit(std::move(elsewhere)), Submitted::Waiting);
    EXPECT_TRUE(job.empty());

    int sent = 0;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == kKinds[0].payload()) {
            ++sent;
            return kKinds[0].accept;
        }
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return !job.empty(); }));
    EXPECT_EQ(job.front().end, IntentEnd::Accepted);
    EXPECT_EQ(sent, 1);
    ASSERT_EQ(otherJob.size(), 1u);
    EXPECT_EQ(otherJob.front().end, IntentEnd::NotSent);
    EXPECT_EQ(
        std::count_if(h.requests.begin(), h.requests.end(), [](const QByteArray& r) { return r.startsWith("22"); }), 0);
    EXPECT_TRUE(h.session.intents().idle());
}

// Submitted as user "1307", pointer change, user "1308", certificate. On release the certificate's
// "2200" leads, the user requests follow in arrival order, and "1CD3" comes last.
TEST(IntentDoor, ThePickerServesKindsInTheirOrderAndArrivalWithinAKind)
{
    SessionHarness h;
    h.device.override = [](const QByteArray& r) -> std::optional<QByteArray> {
        for (const char* code : {"13", "1C", "22", "21"}) {
            if (r.startsWith(code))
                return QByteArray(code) + "00";
        }
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    // Holding keeps the picker idle until all four are queued, so the order sent comes from the
    // picker alone.
    h.session.setHeld(true);
    UserRequest first = kKinds[0].request();
    UserRequest second = other().request();
    h.session.submit(first, QStringLiteral("teste"));
    h.session.submit(makeIntent(IntentKind::ChangePointer, PointerRequest{"01", "12"}, QStringLiteral("Ponteiro"),
                                QStringLiteral("teste")));
    h.session.submit(second, QStringLiteral("teste"));
    h.session.submit(makeIntent(IntentKind::Certificate, CertificateUpload{QByteArray(16, 'C'), 16},
                                QStringLiteral("Login"), QStringLiteral("teste")));
    // Only requests sent after the release are examined.
    const std::size_t from = h.requests.size();
    h.session.setHeld(false);
    ASSERT_TRUE(h.runUntil([&] { return h.session.intents().idle(); }));
    QByteArrayList order;
    for (std::size_t i = from; i < h.requests.size(); ++i) {
        const QByteArray& r = h.requests[i];
        if (r.startsWith("2200") || r.startsWith("13") || r.startsWith("1CD3"))
            order << r.left(4);
    }
    EXPECT_EQ(order, (QByteArrayList{"2200", "1307", "1308", "1CD3"}));
}

} // namespace
} // namespace qln::test
