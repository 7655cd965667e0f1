#pragma once
// The exchange pattern, written once for the poll cycle and every request
// procedure: a request leaves from a send state and its reply state waits
// for the answer. The right code (and sub-code for 0x1B) ends the wait; a
// silence past the deadline or an answer with another code is a failure:
// three resends, and on the fourth failure the command's message, a pause and
// the state the reply state names (a reconnection unless it says otherwise).
//
// Answers are credited by transmission. The exchange counts the frames of
// the current request that went out and the answers that came back; when the
// request ends (answered, given up or abandoned), the answers it is still
// owed are remembered by their reply code for a bounded time and dropped as
// they arrive, before anything is matched: a resend's answer is never taken
// for the answer to the next request with the same code. The protocol cannot
// tell an owed answer from the new request's own: the first one is taken as
// the owed one, and the new request is resent when its own never comes.
//
// A reply reaches the exchange as a value (code, sub-code, the frame and its
// decoded bytes copied out when it completed), never read back from the link
// buffer afterwards. The time-out measures silence:
// while a reply is still arriving the deadline moves on with it, but never
// past the reply's bound (the time-out plus the time the longest reply the
// console can hold takes on the line), so that no stream of bytes (a run of
// '>', a length of FFFF followed by endless characters) keeps the exchange
// waiting: at the bound it counts as a time-out and the request is resent.

#include "link/com_hw.h"
#include "link/reply_view.h"
#include "platform/clock.h"
#include "session/catalogue.h"
#include "session/session_state.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace qln {

class Session;

// What a reply state waits for and what its failures do.
struct Expect {
    Command command;                            // whose messages are shown
    int code = -1;                              // the reply code; -1 takes any
    int subCode = -1;                           // 0x1B: also characters 8-9
    std::uint8_t sendState = sm::kIdle;         // a resend goes back here
    std::uint8_t afterWrongCode = sm::kConnect; // after a fourth failure ending in a wrong code
    std::uint8_t afterSilence = sm::kConnect;   // after the fourth time-out
    bool talk = true;                           // false: no messages
    bool giveUpHere = true;                     // false: the caller handles the fourth failure
    // true: a matched reply leaves the failure count alone, for a caller that
    // takes any reply and then judges it (a refusal counts toward the same
    // resend limit as a silence); the caller resets it on acceptance.
    bool keepCountOnMatch = false;
};

// A reply as it completed: the frame from its '>' up to, not including, the
// carriage return, and its decoded payload bytes.
struct Reply {
    QByteArray frame;
    QByteArray decoded;
    int code = -1;
    int subCode = -1;
    bool valid() const { return !frame.isEmpty(); }
    ReplyView view() const
    {
        return ReplyView(QByteArrayView(frame), reinterpret_cast<const std::uint8_t*>(decoded.constData()),
                         static_cast<int>(decoded.size()));
    }
    static Reply of(const LinkBuffer& b);
};

class Exchange {
public:
    static constexpr int kMaxResends = 3;
    enum class Result { Waiting, Matched, Resent, GaveUp };

    Exchange(Session& session, ComHw& hw, const Clock& clock);

    // A request has left: its reply is awaited in `replyState` until the
    // reply time-out (or `timeoutMs`) has passed.
    void sent(std::uint8_t replyState, Ms timeoutMs = 0);
    // One step of a reply state.
    Result await(const Expect& e);
    // The reply of the last Matched await.
    ReplyView reply() const { return last_.view(); }
    const Reply& lastReply() const { return last_; }
    // A good ordinary reply completed on the link. An answer still owed to
    // an earlier request is dropped here; anything else waits for await().
    void arrived(const Reply& r);
    // A reply the parser dropped as older than the request awaited (it came
    // in the same read as the one before): an owed answer is settled by it.
    void arrivedStale(const Reply& r);

    // Failures of the current request so far.
    int retries() const { return retryCount_; }
    void resetRetries() { retryCount_ = 0; }
    // Whether the last failure was a silence (else a wrong code).
    bool lastFailureSilent() const { return lastSilent_; }
    // Counts one failure of the current request by hand; true while resends
    // are left (the count is reset when none are).
    bool countFailure(bool silent);

    // How much longer than its time-out a reply that keeps arriving may
    // take: the longest reply the RX area holds at 9600 baud on a serial
    // line (ten bits a byte), about a second over TCP.
    static constexpr Ms kSerialAllowanceMs = (LinkBuffer::kArea * 10 * 1000 + 9599) / 9600;
    static constexpr Ms kTcpAllowanceMs = 1000;
    static Ms replyAllowance(Transport t) { return t == Transport::Serial ? kSerialAllowanceMs : kTcpAllowanceMs; }

    bool awaiting() const { return awaiting_; }
    Ms deadline() const { return deadline_; }
    // The latest the current reply may complete, however its bytes arrive.
    Ms bound() const { return bound_; }
    void setDeadline(Ms t)
    {
        deadline_ = t;
        if (msAfter(t, bound_))
            bound_ = t;
    }
    // The request is no longer awaited (the link went, the session stopped):
    // its late answer will be dropped.
    void abandon();
    // Whether a reply with this code is an answer still owed to an earlier
    // request (one that ended before all its transmissions were answered).
    bool isStale(int code, int subCode) const;
    // A new connection: answers owed on the one before never come.
    void forgetOwed() { owed_ = {}; }
    // Answers with this code still owed to earlier requests.
    int owed(int code, int subCode = -1) const;
    // Frames of the current request sent, and its answers so far.
    int transmissions() const { return transmissions_; }
    int answers() const { return answers_; }
    // How long after its last transmission an answer is still expected:
    // four time-outs and the reply allowance (a device that answers late
    // answers every transmission late, one after the other).
    Ms owedWindow(Ms timeout) const { return 4 * timeout + replyAllowance(hw_.transport); }
    // A reply has arrived or may still be arriving: move the deadline on.
    void noteArrival();

private:
    struct Owed {
        int code = -1;
        int subCode = -1;
        int count = 0;
        Ms until = 0;
    };
    // The current request ended: its unanswered transmissions are owed.
    void close(Ms window);
    bool consumeOwed(int code, int subCode);
    void giveUp(const Expect& e);

    Session& session_;
    ComHw& hw_;
    const Clock& clock_;
    int retryCount_ = 0;
    bool lastSilent_ = false;
    bool awaiting_ = false;
    Ms deadline_ = 0;
    Ms bound_ = 0;
    std::int32_t lastRxCount_ = 0;
    int expectedCode_ = -1;
    int expectedSubCode_ = -1;
    Ms timeout_ = 0;
    Ms lastSend_ = 0;
    // The current request: its last frame, whether it is still open (not
    // yet answered or given up), its transmissions and answers.
    QByteArray frame_;
    std::uint32_t framesSeen_ = 0;
    bool open_ = false;
    int transmissions_ = 0;
    int answers_ = 0;
    int answeredCode_ = -1;
    int answeredSubCode_ = -1;
    std::optional<Reply> pending_;
    Reply last_;
    std::array<Owed, 8> owed_{};
};

} // namespace qln
