#pragma once
// Intents: one for every request the session sends on behalf of a window, a
// command-line job or the console itself (nozzle and equipment commands,
// position writes, record files, imports, server settings, the firmware
// transfer, an IP change, the certificate upload, login and logoff...). Each
// carries its arguments as a value, its label, who asked, the device it was
// chosen for and its completion. The session keeps them in one bounded
// queue; the picker takes the first waiting intent of the most urgent kind
// (arrival order within a kind), never two at once, and the procedure that
// sends it reads its arguments from it and hands it that request's own
// evaluated answer. Nothing overwrites an intent, and no intent reaches a
// device it was not chosen for.

#include "session/requests.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

namespace qln {

// The kinds of work, in the order the picker serves them.
enum class IntentKind : std::uint8_t {
    Certificate,     // upload the certificate's blocks, then log in
    CertificateText, // upload the certificate as text, then log in
    WritePosition,   // write a pump position group
    RemovePosition,  // remove a pump position group's addresses
    Logoff,
    NetworkId,     // the wireless network's id
    Firmware,      // the firmware transfer
    FirmwareErase, // the erase that precedes a transfer again
    RecordFile,    // download a record file
    Import,        // import an identifier or configuration file
    User,          // an operator's command (UserRequest)
    ChangeIp,
    SetTankServer,
    SetDelmaravic,
    SetMqtt,
    SetVantorell,
    ReadCloud,
    ReadVantorell,
    ReadDelmaravic,
    ChangePointer,
    ReadPointer,
    ParenDiagnostics, // a diagnostics command in parenthesis framing
};
inline constexpr int kIntentKinds = static_cast<int>(IntentKind::ParenDiagnostics) + 1;

// How an intent ended.
enum class IntentEnd {
    Accepted,     // the device accepted that very request
    Refused,      // the device answered with a refusal (its words in text)
    NotSent,      // it never left: no connection, another device, consult mode...
    NotConfirmed, // it left, but no answer of the device confirmed it
};

struct IntentResult {
    IntentEnd end = IntentEnd::NotSent;
    QString text; // the device's words, or why it was not sent or confirmed
    bool accepted() const { return end == IntentEnd::Accepted; }
};

using IntentDone = std::function<void(const IntentResult&)>;

// What became of a submission at once.
enum class Submitted {
    Next,         // nothing ahead of it: it leaves at the next picker call
    Queued,       // it waits behind others (and the operator was told)
    NoConnection, // refused: no concentrator is connected (or none identified itself yet)
    Full,         // refused: the queue is full
    Invalid,      // refused: nothing to send (a request without a code)
    Waiting,      // a job's request: it waits for the first device that identifies itself
};

// How an intent is tied to the device it was chosen for.
enum class Binding {
    Connection, // the device and the connection: it ends with the connection
    Device,     // the device alone (its serial number): it survives a reconnection
                // to the same device (the boot monitor's restart, a new address)
};

using IntentArgs = std::variant<std::monostate, UserRequest, PumpSetup, ServerTarget, RecordFileRequest, PointerRequest,
                                ParenRequest, IpChangeRequest, CertificateUpload, ImportRequest, NetworkIdRequest>;

struct Intent {
    IntentKind kind = IntentKind::User;
    IntentArgs args;
    QString label;                // the name the operator knows it by (may be empty)
    QString requester;            // the window or command-line job that asked
    QString deviceSerial;         // the device it was chosen for
    std::uint64_t connection = 0; // the connection it was chosen on (0: not bound yet)
    Binding binding = Binding::Connection;
    // A command-line job's request made before any device identified itself:
    // it binds to the first one that does, and to no other.
    bool waitsForDevice = false;
    IntentDone done;
    // When given, the completion is called only while this object lives.
    QPointer<QObject> context;
    bool hasContext = false;
    bool internal = false; // the session's own (no messages of its end)

    bool bound() const { return connection != 0; }
    template <class T> const T* get() const { return std::get_if<T>(&args); }
    // The operator's command, or an empty one for another kind.
    const UserRequest& user() const
    {
        static const UserRequest none;
        const UserRequest* u = get<UserRequest>();
        return u ? *u : none;
    }
    QString quotedLabel() const
    {
        return label.isEmpty() ? QStringLiteral("solicitado") : QLatin1Char('\'') + label + '\'';
    }
    void complete(const IntentResult& r) const
    {
        if (done && (!hasContext || context))
            done(r);
    }
};

inline Intent makeIntent(IntentKind kind, IntentArgs args, const QString& label, const QString& requester,
                         IntentDone done = {}, QObject* context = nullptr)
{
    Intent i;
    i.kind = kind;
    i.args = std::move(args);
    i.label = label;
    i.requester = requester;
    i.done = std::move(done);
    i.context = context;
    i.hasContext = context != nullptr;
    return i;
}

// The queue itself: waiting intents in arrival order and the one in flight.
class IntentQueue {
public:
    static constexpr std::size_t kCapacity = 32;

    bool full() const { return waiting_.size() >= kCapacity; }
    // Nothing waits and nothing is in flight.
    bool idle() const { return waiting_.empty() && !current_; }
    std::size_t waitingCount() const { return waiting_.size(); }
    const std::deque<Intent>& waiting() const { return waiting_; }
    // The intent being sent or answered, if any.
    const Intent* inFlight() const { return current_ ? &*current_ : nullptr; }
    bool sent() const { return sent_; }
    // Whether an intent of this kind waits or is in flight.
    bool holds(IntentKind k) const
    {
        if (current_ && current_->kind == k)
            return true;
        for (const Intent& i : waiting_)
            if (i.kind == k)
                return true;
        return false;
    }

    void push(Intent i) { waiting_.push_back(std::move(i)); }
    // The first waiting intent of the most urgent kind among those `ready`
    // lets through (arrival order within a kind).
    template <class Ready> std::optional<Intent> takeNext(Ready ready)
    {
        auto best = waiting_.end();
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (ready(*it) && (best == waiting_.end() || it->kind < best->kind))
                best = it;
        }
        if (best == waiting_.end())
            return std::nullopt;
        Intent i = std::move(*best);
        waiting_.erase(best);
        return i;
    }
    std::optional<Intent> takeNext()
    {
        return takeNext([](const Intent&) { return true; });
    }
    // Removes and returns the waiting intents `which` selects.
    template <class Which> std::deque<Intent> takeWaiting(Which which)
    {
        std::deque<Intent> out, keep;
        for (Intent& i : waiting_)
            (which(i) ? out : keep).push_back(std::move(i));
        waiting_.swap(keep);
        return out;
    }
    std::deque<Intent> takeAllWaiting()
    {
        std::deque<Intent> all;
        all.swap(waiting_);
        return all;
    }
    // Runs `fn` on every waiting intent (to bind those not bound yet).
    template <class Fn> void forEachWaiting(Fn fn)
    {
        for (Intent& i : waiting_)
            fn(i);
    }
    void setInFlight(Intent i)
    {
        current_ = std::move(i);
        sent_ = false;
    }
    void markSent() { sent_ = true; }
    std::optional<Intent> finishInFlight()
    {
        std::optional<Intent> i = std::move(current_);
        current_.reset();
        sent_ = false;
        return i;
    }

private:
    std::deque<Intent> waiting_;
    std::optional<Intent> current_;
    bool sent_ = false;
};

} // namespace qln
