#include "session/exchange.h"

#include "session/session.h"

namespace qln {

namespace {
// How long the code of a request given up stays known as stale.
constexpr Ms kStaleMs = 15000;
} // namespace

Exchange::Exchange(Session& session, ComHw& hw, const Clock& clock) : session_(session), hw_(hw), clock_(clock)
{ }

void Exchange::sent(std::uint8_t replyState, Ms timeoutMs)
{
    const Ms timeout = timeoutMs ? timeoutMs : session_.replyTimeout();
    deadline_ = clock_.nowMs() + timeout;
    bound_ = deadline_ + replyAllowance(hw_.transport);
    lastRxCount_ = 0;
    awaiting_ = true;
    expectedCode_ = -1;
    expectedSubCode_ = -1;
    session_.setState(replyState);
}

ReplyView Exchange::reply() const
{
    const LinkBuffer* b = hw_.activeLinkBuffer();
    return b ? ReplyView(*b) : ReplyView();
}

void Exchange::noteArrival()
{
    // The time-out measures silence: a long reply that is still arriving (a
    // slow serial line, a big listing) is not cut off and resent.
    const LinkBuffer* b = hw_.activeLinkBuffer();
    if (!awaiting_ || !b || b->parseState == 0 || b->rxCount == lastRxCount_)
        return;
    lastRxCount_ = b->rxCount;
    Ms later = clock_.nowMs() + session_.replyTimeout();
    if (msAfter(later, bound_))
        later = bound_;
    if (msAfter(later, deadline_))
        deadline_ = later;
}

bool Exchange::isStale(int code, int subCode) const
{
    const Ms now = clock_.nowMs();
    for (const Stale& s : stale_) {
        if (s.code < 0 || s.code != code || msAfter(now, s.until))
            continue;
        if (s.subCode < 0 || s.subCode == subCode)
            return true;
    }
    return false;
}

void Exchange::rememberStale()
{
    if (expectedCode_ < 0)
        return;
    stale_[staleNext_] = {expectedCode_, expectedSubCode_, clock_.nowMs() + kStaleMs};
    staleNext_ = (staleNext_ + 1) % stale_.size();
}

void Exchange::abandon()
{
    if (awaiting_)
        rememberStale();
    awaiting_ = false;
    retryCount_ = 0;
}

bool Exchange::countFailure(bool silent)
{
    lastSilent_ = silent;
    if (retryCount_++ < kMaxResends)
        return true;
    retryCount_ = 0;
    return false;
}

Exchange::Result Exchange::await(const Expect& e)
{
    expectedCode_ = e.code;
    expectedSubCode_ = e.subCode;
    noteArrival();
    LinkBuffer* b = hw_.activeLinkBuffer();
    if (b && b->replyComplete()) {
        const ReplyView r(*b);
        const int code = r.code();
        const int subCode = r.hexNumber(8, 2, -1);
        if (e.code < 0 || (code == e.code && (e.subCode < 0 || subCode == e.subCode))) {
            if (!e.keepCountOnMatch)
                retryCount_ = 0;
            awaiting_ = false;
            return Result::Matched;
        }
        b->setFlag(LinkBuffer::kReplyComplete, false);
        // The late answer to a request given up earlier: not this request's
        // answer, and no fault of it. Keep waiting.
        if (isStale(code, subCode))
            return Result::Waiting;
        awaiting_ = false;
        if (countFailure(false)) {
            session_.setState(e.sendState);
            return Result::Resent;
        }
        if (e.giveUpHere)
            giveUp(e);
        return Result::GaveUp;
    }
    if (!msAfter(clock_.nowMs(), deadline_))
        return Result::Waiting;
    rememberStale();
    awaiting_ = false;
    if (countFailure(true)) {
        session_.setState(e.sendState);
        return Result::Resent;
    }
    if (e.giveUpHere)
        giveUp(e);
    return Result::GaveUp;
}

void Exchange::giveUp(const Expect& e)
{
    if (lastSilent_) {
        if (e.talk)
            session_.noReply(e.command);
        session_.pause(e.afterSilence);
    } else {
        if (e.talk)
            session_.headerError(e.command);
        session_.pause(e.afterWrongCode);
    }
}

} // namespace qln
