#pragma once
// Operator intents: one per operator or job action that sends a command to
// the concentrator (a nozzle or equipment command, an identifier command, a
// server switch, a panel action, a terminal line, a TCU recording). The
// session keeps them in one bounded queue, in arrival order; the picker
// takes the first one when the operator's commands have their turn, and the
// procedure that sends it hands that request's own evaluated answer to the
// intent's completion. Nothing overwrites an intent, and no intent outlives
// the connection (and the device) it was chosen for.

#include "session/requests.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace qln {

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
    NoConnection, // refused: no concentrator is connected
    Full,         // refused: the queue is full
};

struct Intent {
    UserRequest request;
    QString requester;            // the window or command-line job that asked
    QString deviceSerial;         // the device it was chosen for
    std::uint64_t connection = 0; // the connection it was chosen on
    IntentDone done;
    // When given, the completion is called only while this object lives.
    QPointer<QObject> context;
    bool hasContext = false;
    bool internal = false; // the session's own (no messages of its end)

    QString quotedLabel() const
    {
        return request.label.isEmpty() ? QStringLiteral("solicitado") : QLatin1Char('\'') + request.label + '\'';
    }
    void complete(const IntentResult& r) const
    {
        if (done && (!hasContext || context))
            done(r);
    }
};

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

    void push(Intent i) { waiting_.push_back(std::move(i)); }
    std::optional<Intent> takeNext()
    {
        if (waiting_.empty())
            return std::nullopt;
        Intent i = std::move(waiting_.front());
        waiting_.pop_front();
        return i;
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
    std::deque<Intent> takeAllWaiting()
    {
        std::deque<Intent> all;
        all.swap(waiting_);
        return all;
    }

private:
    std::deque<Intent> waiting_;
    std::optional<Intent> current_;
    bool sent_ = false;
};

} // namespace qln
