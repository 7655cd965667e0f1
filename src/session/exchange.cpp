#include "session/exchange.h"

#include "session/session.h"

#include <algorithm>

namespace qln {

namespace {
// How long the answers owed to a request abandoned with its link stay known.
constexpr Ms kAbandonedMs = 15000;
} // namespace

Reply Reply::of(const LinkBuffer& b)
{
    Reply r;
    if (b.replyStart < 0 || b.replyEnd > b.rxCount || b.replyStart >= b.replyEnd)
        return r;
    r.frame = QByteArray(reinterpret_cast<const char*>(b.rx.data() + b.replyStart), b.replyEnd - b.replyStart);
    r.decoded = QByteArray(reinterpret_cast<const char*>(b.decoded.data()), std::max(0, b.decodedCount));
    const ReplyView v = r.view();
    r.code = v.code();
    r.subCode = v.hexNumber(8, 2, -1);
    return r;
}

Exchange::Exchange(Session& session, ComHw& hw, const Clock& clock) : session_(session), hw_(hw), clock_(clock)
{ }

void Exchange::sent(std::uint8_t replyState, Ms timeoutMs)
{
    const Ms now = clock_.nowMs();
    const Ms timeout = timeoutMs ? timeoutMs : session_.replyTimeout();
    if (hw_.framesSent != framesSeen_) {
        // A frame went out. The same frame while the request is open is a
        // resend of it; anything else is a new request, and whatever the one
        // before is still owed stays owed.
        framesSeen_ = hw_.framesSent;
        const LinkBuffer* b = hw_.activeLinkBuffer();
        const QByteArray frame =
            b ? QByteArray(reinterpret_cast<const char*>(b->tx.data()), b->txLength) : QByteArray();
        if (!open_ || frame != frame_) {
            if (open_)
                close(owedWindow(timeout_));
            frame_ = frame;
            open_ = true;
            transmissions_ = 0;
            answers_ = 0;
        }
        ++transmissions_;
        lastSend_ = now;
        // Nothing that came before this frame answers it.
        pending_.reset();
    }
    timeout_ = timeout;
    deadline_ = now + timeout;
    bound_ = deadline_ + replyAllowance(hw_.transport);
    lastRxCount_ = 0;
    awaiting_ = true;
    expectedCode_ = -1;
    expectedSubCode_ = -1;
    session_.setState(replyState);
}

void Exchange::arrived(const Reply& r)
{
    if (consumeOwed(r.code, r.subCode))
        return;
    if (awaiting_)
        pending_ = r;
}

void Exchange::arrivedStale(const Reply& r)
{
    consumeOwed(r.code, r.subCode);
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
    return owed(code, subCode) > 0;
}

int Exchange::owed(int code, int subCode) const
{
    const Ms now = clock_.nowMs();
    int n = 0;
    for (const Owed& o : owed_) {
        if (o.count <= 0 || o.code != code || msAfter(now, o.until))
            continue;
        if (o.subCode < 0 || subCode < 0 || o.subCode == subCode)
            n += o.count;
    }
    return n;
}

bool Exchange::consumeOwed(int code, int subCode)
{
    const Ms now = clock_.nowMs();
    Owed* oldest = nullptr;
    for (Owed& o : owed_) {
        if (o.count > 0 && msAfter(now, o.until))
            o.count = 0;
        if (o.count <= 0 || o.code != code || (o.subCode >= 0 && o.subCode != subCode))
            continue;
        if (!oldest || msAfter(oldest->until, o.until))
            oldest = &o;
    }
    if (!oldest)
        return false;
    --oldest->count;
    return true;
}

void Exchange::close(Ms window)
{
    // The answers this request is still owed: by the code that answered it,
    // else by the code it waited for. A request that takes any answer and
    // got none leaves nothing to recognise its late ones by.
    const int code = answeredCode_ >= 0 ? answeredCode_ : expectedCode_;
    const int subCode = answeredCode_ >= 0 ? (expectedSubCode_ >= 0 ? answeredSubCode_ : -1) : expectedSubCode_;
    const int owedCount = transmissions_ - answers_;
    open_ = false;
    answeredCode_ = -1;
    answeredSubCode_ = -1;
    if (owedCount <= 0 || code < 0)
        return;
    const Ms until = lastSend_ + window;
    // Added to the entry of the same code, else in a free slot (or in place
    // of the one that ends first).
    const Ms now = clock_.nowMs();
    Owed* slot = &owed_[0];
    for (Owed& o : owed_) {
        const bool live = o.count > 0 && !msAfter(now, o.until);
        if (live && o.code == code && o.subCode == subCode) {
            o.count += owedCount;
            if (msAfter(until, o.until))
                o.until = until;
            return;
        }
        const bool slotLive = slot->count > 0 && !msAfter(now, slot->until);
        if (!live ? slotLive : (slotLive && msAfter(slot->until, o.until)))
            slot = &o;
    }
    *slot = {code, subCode, owedCount, until};
}

void Exchange::abandon()
{
    if (open_)
        close(std::max(owedWindow(timeout_), kAbandonedMs));
    pending_.reset();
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
    if (pending_) {
        const Reply r = std::move(*pending_);
        pending_.reset();
        ++answers_;
        if (e.code < 0 || (r.code == e.code && (e.subCode < 0 || r.subCode == e.subCode))) {
            last_ = r;
            answeredCode_ = r.code;
            answeredSubCode_ = r.subCode;
            awaiting_ = false;
            if (!e.keepCountOnMatch) {
                retryCount_ = 0;
                close(owedWindow(timeout_));
            }
            return Result::Matched;
        }
        // An answer with another code: a failure of this request, which is
        // resent (its own answer, if it comes, is owed from then on).
        awaiting_ = false;
        --answers_;
        if (countFailure(false)) {
            session_.setState(e.sendState);
            return Result::Resent;
        }
        close(owedWindow(timeout_));
        if (e.giveUpHere)
            giveUp(e);
        return Result::GaveUp;
    }
    if (!msAfter(clock_.nowMs(), deadline_))
        return Result::Waiting;
    awaiting_ = false;
    if (countFailure(true)) {
        session_.setState(e.sendState);
        return Result::Resent;
    }
    close(owedWindow(timeout_));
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
