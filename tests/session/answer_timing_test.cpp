// Answers credited by transmission: two requests with the same reply code,
// one after the other, against a device that answers at once, late on the
// first transmission only (so that the request was resent and two answers
// come back), late on every transmission, or twice. Whatever the timing,
// each submitter is told the device's answer to its own request, and a
// refused request is never reported accepted.

#include "session/procedures/config_import.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace qln::test {
namespace {

struct Write {
    std::uint8_t code;
    QByteArray args; // raw arguments (or the text of 0x32)
    const char* label;
    bool textArgs = false;
    QByteArray payload() const { return QByteArray::number(code, 16).rightJustified(2, '0').toUpper() + args; }
    UserRequest request() const
    {
        UserRequest u;
        u.code = code;
        if (textArgs) {
            u.text1 = QString::fromLatin1(args);
        } else {
            u.args = args;
            u.argLength = static_cast<int>(args.size());
        }
        u.label = QString::fromUtf8(label);
        return u;
    }
};

// Two writes with the same reply code and the device's two answers to them.
struct Sequence {
    const char* name;
    Write first, second;
    QByteArray accept, refuse;
};

const Sequence kSequences[] = {
    {"nozzleModes", {0x13, "0703", "Modo Bloqueado"}, {0x13, "0801", "Modo Livre"}, "1300", "130D"},
    {"prices", {0x32, "01005499", "Novo preço", true}, {0x32, "02006199", "Novo preço", true}, "3200", "320D"},
    {"identifierWrites",
     {0x0D, "00000000000BEEF1;27", "Gravação manual de tga"},
     {0x0D, "00000000000BEEF2;2D", "Gravação manual de tga"},
     "0D00",
     "0D1D"},
    {"configurationWrites",
     {0x1D, "1A1E011", "Configurar Identificador"},
     {0x1D, "1A2E011", "Configurar Identificador"},
     "1D00",
     "1D0D"},
};

enum class Timing { Prompt, LateFirstTransmission, LateEveryTransmission, Duplicated };
const char* timingName(Timing t)
{
    switch (t) {
    case Timing::Prompt: return "prompt";
    case Timing::LateFirstTransmission: return "lateFirstTransmission";
    case Timing::LateEveryTransmission: return "lateEveryTransmission";
    case Timing::Duplicated: return "duplicated";
    }
    return "";
}

// Later than the reply time-out (500 ms on TCP), well within four of them.
constexpr Ms kLateMs = 700;

struct Case {
    Sequence sequence;
    Timing timing;
    bool firstAccepted; // the device accepts the first and refuses the second, or the other way round
};

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const Sequence& s : kSequences)
        for (Timing t :
             {Timing::Prompt, Timing::LateFirstTransmission, Timing::LateEveryTransmission, Timing::Duplicated})
            for (bool firstAccepted : {true, false})
                out.push_back({s, t, firstAccepted});
    return out;
}

class AnswerTiming : public ::testing::TestWithParam<Case> { };

TEST_P(AnswerTiming, EachSubmitterIsToldItsOwnAnswer)
{
    const Case c = GetParam();
    const Sequence& s = c.sequence;
    SessionHarness h;
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == s.first.payload())
            return c.firstAccepted ? s.accept : s.refuse;
        if (r == s.second.payload())
            return c.firstAccepted ? s.refuse : s.accept;
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    const QByteArray codePrefix = s.first.payload().left(2);
    h.answerTimes = [&](const QByteArray& payload, int transmission) -> std::vector<Ms> {
        if (!payload.startsWith(codePrefix))
            return {0};
        switch (c.timing) {
        case Timing::Prompt: return {0};
        case Timing::LateFirstTransmission: return {transmission == 1 ? kLateMs : 0};
        case Timing::LateEveryTransmission: return {kLateMs};
        case Timing::Duplicated: return {0, 0};
        }
        return {0};
    };

    std::vector<IntentResult> first, second;
    h.session.submit(s.first.request(), QStringLiteral("primeiro"), [&](const IntentResult& r) { first.push_back(r); });
    h.session.submit(s.second.request(), QStringLiteral("segundo"),
                     [&](const IntentResult& r) { second.push_back(r); });
    ASSERT_TRUE(h.runUntil([&] { return !first.empty() && !second.empty(); }, 30000));
    // The answers still under way come in and the cycle goes on.
    h.runUntil([] { return false; }, 5000);

    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first.front().end, c.firstAccepted ? IntentEnd::Accepted : IntentEnd::Refused)
        << first.front().text.toStdString();
    EXPECT_EQ(second.front().end, c.firstAccepted ? IntentEnd::Refused : IntentEnd::Accepted)
        << second.front().text.toStdString();
    // Nothing went to a fourth failure, and the session still polls.
    EXPECT_LE(std::count(h.requests.begin(), h.requests.end(), s.first.payload()), 4);
    EXPECT_LE(std::count(h.requests.begin(), h.requests.end(), s.second.payload()), 4);
    EXPECT_TRUE(h.session.connected());
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.sequence.name) + "_" + timingName(info.param.timing) + "_"
           + (info.param.firstAccepted ? "acceptedThenRefused" : "refusedThenAccepted");
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerTiming, ::testing::ValuesIn(allCases()), caseName);

// The case that was seen: a nozzle block refused by the device, queued behind
// a request with the same code whose answer came late, was reported as done.
TEST(AnswerTiming, ALateAnswerToAResendIsNeverTheNextRequestsAnswer)
{
    SessionHarness h;
    const Write freeMode{0x13, "0801", "Modo Livre"};
    const Write blocked{0x13, "0703", "Modo Bloqueado"};
    h.device.override = [&](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == freeMode.payload())
            return QByteArray("1300");
        if (r == blocked.payload())
            return QByteArray("130D");
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    // The first answer to the first request comes after its resend, and the
    // answer to the resend comes while the second request waits.
    h.answerTimes = [&](const QByteArray& payload, int transmission) -> std::vector<Ms> {
        if (payload == freeMode.payload())
            return {transmission == 1 ? Ms{600} : Ms{400}};
        if (payload == blocked.payload())
            return {Ms{400}};
        return {0};
    };
    std::vector<IntentResult> a, b;
    h.session.submit(freeMode.request(), QStringLiteral("a"), [&](const IntentResult& r) { a.push_back(r); });
    h.session.submit(blocked.request(), QStringLiteral("b"), [&](const IntentResult& r) { b.push_back(r); });
    ASSERT_TRUE(h.runUntil([&] { return !a.empty() && !b.empty(); }, 30000));
    EXPECT_EQ(a.front().end, IntentEnd::Accepted);
    EXPECT_EQ(b.front().end, IntentEnd::Refused) << b.front().text.toStdString();
    EXPECT_FALSE(h.messages.has(QStringLiteral("Configuração do usuário 'Modo Bloqueado': Sucesso na execução do "
                                               "comando!")));
    EXPECT_EQ(h.session.exchange().owed(0x13), 0);
}

// Configuration writes in a row: an imported configuration of two positions,
// each a pump configuration (0x04) and a price (0x07), under the same
// answer timings; the device accepts everything, or refuses the second
// position's pump configuration (a refusal is sent again, as a silence is,
// and the fourth ends the import).
struct TwoPositions : ImportSource {
    ImportConfiguration cfg;
    TwoPositions()
    {
        for (int i : {0, 1}) {
            ImportPosition& p = cfg[static_cast<std::size_t>(i)];
            p.used = true;
            p.protocol = "01";
            p.hardwareText = "1";
            p.icomText = "01";
            p.connectorText = "A";
            p.addressText = QByteArray::number(i + 1);
            p.nozzle[0] = QByteArray::number(i + 1).rightJustified(3, '0');
            p.price[0] = "005499";
            p.decimalsTotal = 2;
            p.decimalsVolume = 3;
            p.decimalsPrice = 3;
        }
    }
    bool usable() const override { return true; }
    char kind() const override { return 'C'; }
    const ImportConfiguration* configuration() const override { return &cfg; }
};

class ConfigurationWrites : public ::testing::TestWithParam<std::tuple<Timing, bool>> { };

TEST_P(ConfigurationWrites, EachStepIsCreditedWithItsOwnAnswer)
{
    const auto [timing, secondRefused] = GetParam();
    SessionHarness h;
    h.device.override = [&, refuse = secondRefused](const QByteArray& r) -> std::optional<QByteArray> {
        if (r == "16")
            return QByteArray("1600");
        if (r.startsWith("04"))
            return QByteArray(refuse && r.mid(8, 2) == "A2" ? "041D" : "0400");
        if (r.startsWith("07"))
            return QByteArray("0700");
        return std::nullopt;
    };
    h.connect();
    ASSERT_TRUE(h.runUntil([&] { return h.session.state() == sm::kPause; }));
    h.answerTimes = [&, t = timing](const QByteArray& payload, int transmission) -> std::vector<Ms> {
        if (!payload.startsWith("04") && !payload.startsWith("07"))
            return {0};
        switch (t) {
        case Timing::Prompt: return {0};
        case Timing::LateFirstTransmission: return {transmission == 1 ? kLateMs : 0};
        case Timing::LateEveryTransmission: return {kLateMs};
        case Timing::Duplicated: return {0, 0};
        }
        return {0};
    };
    TwoPositions source;
    int written = -1;
    bool complete = false;
    QObject::connect(&h.session.configImport(), &ConfigImport::finished, [&](int w, bool c) {
        written = w;
        complete = c;
    });
    h.session.submit(
        makeIntent(IntentKind::Import, ImportRequest{&source}, QStringLiteral("Importação"), QStringLiteral("teste")));
    ASSERT_TRUE(h.runUntil([&] { return written >= 0; }, 60000));
    const auto sent = [&](const QByteArray& prefix) {
        return std::count_if(h.requests.begin(), h.requests.end(),
                             [&](const QByteArray& r) { return r.startsWith(prefix); });
    };
    if (secondRefused) {
        EXPECT_EQ(written, 1);
        EXPECT_FALSE(complete);
        // The refused pump configuration went out four times, never more,
        // and its price never left.
        EXPECT_EQ(sent("04010101A2"), 4);
        EXPECT_EQ(sent("0702"), 0);
    } else {
        EXPECT_EQ(written, 2);
        EXPECT_TRUE(complete);
    }
    EXPECT_LE(sent("04010101A1"), 4);
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigurationWrites,
                         ::testing::Combine(::testing::Values(Timing::Prompt, Timing::LateFirstTransmission,
                                                              Timing::LateEveryTransmission, Timing::Duplicated),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Timing, bool>>& i) {
                             return std::string(timingName(std::get<0>(i.param)))
                                    + (std::get<1>(i.param) ? "_secondRefused" : "_allAccepted");
                         });

} // namespace
} // namespace qln::test
