#pragma once
// A session wired to a scripted device: every frame the session sends is
// captured, and the device's answer (a function of the request payload) is
// fed back through the reply parser, all on a hand-driven clock.

#include "link/link.h"
#include "link/reply_parser.h"
#include "records/live_fuellings.h"
#include "session/session.h"
#include "support/test_util.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qln::test {

// The layout of a concentrator's identification reply, by raw position.
struct IdentificationSpec {
    int firmware = 809; // 809 is "08.09"
    char family = 'Q';
    QByteArray certificate = "15/06/27";
    bool dhcp = true;
    char emulated = 'M';
    char lock = 'N';
    QByteArray ip = "192.168.000.010";
    QByteArray serial = "QLN1234567";
};
QByteArray identificationPayload(const IdentificationSpec& s);

class FakeChannel : public StreamChannel {
public:
    std::function<void(const QByteArray&)> onWrite;
    bool connected = true;
    bool isConnected() const override { return connected; }
    std::int64_t bytesAvailable() const override { return 0; }
    std::int64_t read(char*, std::int64_t) override { return 0; }
    std::int64_t write(const char* d, std::int64_t n) override
    {
        if (onWrite)
            onWrite(QByteArray(d, static_cast<int>(n)));
        return n;
    }
};

class FakeLink : public LinkControl {
public:
    explicit FakeLink(ReplyParser& p) : parser_(p) { }
    bool connectStep() override
    {
        ++connectCalls;
        return connectOk;
    }
    void closeLink() override
    {
        ++closes;
        if (hooks_)
            hooks_->linkClosed();
    }
    ReplyParser& parser() override { return parser_; }
    void setSessionHooks(LinkSessionHooks* h) override { hooks_ = h; }
    void resetConnect() override { ++connectResets; }
    int connectResets = 0;
    int connectCalls = 0;
    int closes = 0;
    bool connectOk = true;

private:
    ReplyParser& parser_;
    LinkSessionHooks* hooks_ = nullptr;
};

// The status-line messages of a session (or a link), as they were emitted.
struct Messages {
    QStringList texts;
    std::vector<std::uint32_t> colours;
    template <class Source> void listen(Source& source)
    {
        QObject::connect(&source, &Source::statusMessage, [this](const QString& t, quint32 rgb, int, int) {
            texts << t;
            colours.push_back(rgb);
        });
    }
    bool has(const QString& t) const { return texts.contains(t); }
    std::uint32_t colourOf(const QString& t) const
    {
        const auto i = texts.lastIndexOf(t);
        return i < 0 ? 0xFFFFFFFF : colours[static_cast<std::size_t>(i)];
    }
};

// A device that answers like a small station unless told otherwise.
struct ScriptedDevice {
    IdentificationSpec ident;
    QByteArray status = "LLLLBAPFCE#NLLLL"; // 16 nozzles
    QByteArray diagnostics = "1B5A"
                             "R0001"
                             "R0001"
                             "!0000"
                             "r0201";
    int fuellingsWaiting = 0;
    int nextRecord = 41;
    bool silent = false;
    // Return a payload to answer, std::nullopt to fall back to the default,
    // or an empty array to stay silent for this request.
    std::function<std::optional<QByteArray>(const QByteArray& request)> override;

    std::optional<QByteArray> answer(const QByteArray& request);
};

class SessionHarness {
public:
    explicit SessionHarness(Transport transport = Transport::Tcp);

    ManualClock clock{100000};
    ComHw hw;
    ReplyParser parser{hw, clock};
    FakeLink link{parser};
    SessionModels models;
    LiveFuellings fuellings;
    Session session{hw, link, clock, models};
    FakeChannel channel;
    Messages messages;
    ScriptedDevice device;

    std::vector<QByteArray> requests; // payloads sent, in order
    std::vector<QByteArray> frames;   // whole frames sent

    // When set: how late (ms after the request) each copy of the device's
    // answer to this transmission arrives; `transmission` counts the times
    // this same payload was sent in a row (1 for the first). Copies due at
    // the same time arrive in one read. Unset: one answer, at once.
    std::function<std::vector<Ms>(const QByteArray& payload, int transmission)> answerTimes;

    // Starts a connection as the dialog does and runs until the first
    // identification request went out.
    void connect();
    // Steps, answers and advances the clock by `stepMs` until `done` holds
    // or `maxMs` pass. Returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, Ms maxMs = 60000, Ms stepMs = 10);
    // Runs until `count` more requests went out.
    bool runRequests(std::size_t count, Ms maxMs = 60000);
    // Payloads sent since index `from`, with the command part only
    // (code, and sub-code for 0x1B).
    QStringList commandsSince(std::size_t from) const;
    void deliver(const QByteArray& bytes);

private:
    void captured(const QByteArray& frame);
    void pump();
    struct Pending {
        Ms due = 0;
        QByteArray bytes;
    };
    std::deque<Pending> pending_;
    QByteArray lastPayload_;
    int repeats_ = 0;
};

} // namespace qln::test
