#pragma once
// A request procedure: the short chain of states that the request picker
// starts for one kind of request (a certificate upload, a position write, a
// record download...). It owns the states it runs and the variables only it
// needs; the session runs the current state's owner on every step.

#include "session/catalogue.h"
#include "session/exchange.h"
#include "session/session_state.h"

#include <QObject>

#include <cstdint>
#include <span>

namespace qln {

class Session;
class ReplyView;

// The reply states of request procedures: a wrong code counts as a failure,
// and the fourth failure pauses and identifies the device again (a silence
// reconnects, as everywhere).
inline Expect procedureExpect(Command c, int code, std::uint8_t sendState, int subCode = -1)
{
    Expect e{c, code, subCode, sendState};
    e.afterWrongCode = sm::kSettle;
    return e;
}

// A write's result line ("<prefix><result text>"); `ok` when both result
// characters are '0'.
QString resultLine(const QString& prefix, const ReplyView& r, bool* ok);

class Procedure : public QObject {
    Q_OBJECT
public:
    explicit Procedure(Session& session) : QObject(nullptr), s_(session) { }
    ~Procedure() override = default;

    // wakeIn() of a procedure whose waits are its exchanges' deadlines.
    static constexpr int kFollowExchange = -2;

    // The states this procedure runs.
    virtual std::span<const std::uint8_t> states() const = 0;
    // Runs the state the session is in (one of states()).
    virtual void step(std::uint8_t state) = 0;
    // The session stopped while this procedure ran (disconnection, a link
    // that went down): whatever it holds for the operator ends here.
    virtual void abort() { }
    // Milliseconds until the current state wants its next step, when the
    // procedure waits for something else than its exchange.
    virtual int wakeIn() const { return kFollowExchange; }

protected:
    Session& s_;
};

} // namespace qln
