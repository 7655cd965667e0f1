#include "link/reply_parser.h"

#include <algorithm>
#include <cstring>

namespace qln {

namespace {
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;

inline std::uint8_t add(std::uint8_t sum, std::uint8_t c)
{
    return static_cast<std::uint8_t>(sum + c);
}

// A payload pair becomes one byte; a character that is no hexadecimal digit
// counts as 0 (reply payloads also carry plain text, which the session reads
// from the raw characters).
inline std::uint8_t pairValue(std::uint8_t hi, std::uint8_t lo)
{
    const int h = hexValue(hi), l = hexValue(lo);
    return static_cast<std::uint8_t>(((h < 0 ? 0 : h) << 4) | (l < 0 ? 0 : l));
}
} // namespace

void ReplyParser::parse(LinkBuffer& b)
{
    if (transfer_ && transfer_->active) {
        if (reader_ && b.parsePos < b.rxCount)
            reader_->parseRecordBytes(b.rx.data() + b.parsePos, b.rxCount - b.parsePos, *transfer_);
        b.rxCount = 0;
        b.parsePos = 0;
        transfer_->deadline = clock_.nowMs() + (transfer_->longWait ? 10000u : 2000u);
        transfer_->longWait = false;
        if (handler_)
            handler_->streamProgress();
        return;
    }
    int examined = 0;
    while (b.parsePos < b.rxCount && b.parsePos >= 0 && examined < kMaxBytesPerCall) {
        const std::uint8_t c = b.rx[static_cast<std::size_t>(b.parsePos)];
        if (feed(b, c)) {
            // A frame went out from inside a dispatch and emptied the RX area.
            // The bytes that followed the dispatched frame were put back at
            // the start (unless a record file now takes them): go on with them.
            if (!resume_)
                return;
            resume_ = false;
            ++examined;
            continue;
        }
        ++b.parsePos;
        ++examined;
    }
}

void ReplyParser::makeRoom(LinkBuffer& b)
{
    // Keep the last good reply while the session may still read it, a frame
    // being parsed from its '>', and whatever the parser has not seen yet.
    // A frame that fills the whole area can never be complete: it goes.
    if (b.parseState != kStart && b.frameStart == 0 && b.rxCount >= LinkBuffer::kArea && !b.replyComplete())
        b.parseState = kStart;
    std::int32_t keep = b.parsePos;
    if (b.parseState != kStart)
        keep = std::min(keep, b.frameStart);
    if (b.replyComplete())
        keep = std::min(keep, b.replyStart);
    if (keep <= 0 || keep > b.rxCount)
        return;
    const std::int32_t n = b.rxCount - keep;
    if (n > 0)
        std::memmove(b.rx.data(), b.rx.data() + keep, static_cast<std::size_t>(n));
    b.rxCount = n;
    b.parsePos -= keep;
    b.frameStart = std::max(0, b.frameStart - keep);
    b.staleBefore = std::max(0, b.staleBefore - keep);
    if (b.replyComplete()) {
        b.replyStart -= keep;
        b.replyEnd -= keep;
    }
}

void ReplyParser::startFrame(LinkBuffer& b, std::uint8_t c)
{
    b.parseState = kStart;
    if (c == '>') {
        b.frameStart = b.parsePos;
        b.frameBad = false;
        b.parseState = kMarker;
    }
}

bool ReplyParser::feed(LinkBuffer& b, std::uint8_t c)
{
    switch (b.parseState) {
    case kStart: startFrame(b, c); break;
    case kMarker:
        if (c == '!') {
            b.rxChecksum = '!';
            b.parseState = kLen1;
        } else {
            startFrame(b, c);
        }
        break;
    case kLen1:
    case kLen2:
    case kLen3:
        if (hexValue(c) < 0) { // not a length: look for the next start marker
            startFrame(b, c);
            break;
        }
        b.rxChecksum = add(b.rxChecksum, c);
        b.scratch[static_cast<std::size_t>(b.parseState - kLen1)] = static_cast<char>(c);
        ++b.parseState;
        break;
    case kLen4: {
        if (hexValue(c) < 0) {
            startFrame(b, c);
            break;
        }
        b.rxChecksum = add(b.rxChecksum, c);
        b.scratch[3] = static_cast<char>(c);
        unsigned len = 0;
        for (int i = 0; i < 4; ++i)
            len = (len << 4)
                  | static_cast<unsigned>(hexValue(static_cast<std::uint8_t>(b.scratch[static_cast<std::size_t>(i)])));
        b.payloadLength = static_cast<std::uint16_t>(len);
        b.payloadSeen = 0;
        b.decodedCount = 0;
        b.parseState = b.payloadLength == 0 ? kSum1 : kPayloadHigh;
        break;
    }
    case kPayloadHigh:
        b.rxChecksum = add(b.rxChecksum, c);
        b.scratch[0] = static_cast<char>(c);
        ++b.payloadSeen;
        b.parseState = b.payloadSeen < b.payloadLength ? kPayloadLow : kSum1;
        break;
    case kPayloadLow:
        b.rxChecksum = add(b.rxChecksum, c);
        if (b.decodedCount < LinkBuffer::kArea)
            b.decoded[static_cast<std::size_t>(b.decodedCount++)] =
                pairValue(static_cast<std::uint8_t>(b.scratch[0]), c);
        else
            b.frameBad = true; // longer than any reply the console can hold
        ++b.payloadSeen;
        b.parseState = b.payloadSeen < b.payloadLength ? kPayloadHigh : kSum1;
        break;
    case kSum1:
        if (hexValue(c) < 0) {
            startFrame(b, c);
            break;
        }
        b.scratch[0] = static_cast<char>(c);
        b.parseState = kSum2;
        break;
    case kSum2:
        if (hexValue(c) < 0) {
            startFrame(b, c);
            break;
        }
        b.rxChecksum ^= pairValue(static_cast<std::uint8_t>(b.scratch[0]), c);
        b.parseState = kEnd;
        break;
    case kEnd:
        if (c == kCr && b.rxChecksum == 0 && !b.frameBad) {
            b.parseState = kStart;
            const std::uint32_t gen = b.rxGeneration;
            // What followed the reply in the same read. A frame sent during
            // the dispatch (the next request, an acknowledgement) empties the
            // RX area; these bytes are parsed all the same.
            // Emptying the area only resets its counts: the bytes are still
            // there to be moved to its start.
            const std::int32_t from = b.parsePos + 1;
            const std::int32_t end = b.rxCount;
            const std::int32_t staleAfter = std::max(0, b.staleBefore - from);
            const bool notification = dispatch(b);
            if (b.rxGeneration == gen)
                return false;
            // After a notification's acknowledgement the request awaited is
            // still the same: what followed may be its reply. After a reply
            // the session has sent its next request: nothing that arrived
            // before it can be that request's answer.
            restoreTail(b, from, end, notification ? staleAfter : end - from);
            return true;
        }
        b.payloadLength = 0;
        startFrame(b, c); // a '>' here already starts the next reply
        break;
    default: b.parseState = kStart; break;
    }
    return false;
}

bool ReplyParser::dispatch(LinkBuffer& b)
{
    b.setFlag(LinkBuffer::kReplyComplete, true);
    b.replyStart = b.frameStart;
    b.replyEnd = b.parsePos;
    const QByteArrayView frame(reinterpret_cast<const char*>(b.rx.data() + b.replyStart), b.replyEnd - b.replyStart);
    const std::uint8_t* d = b.decoded.data();
    const int n = b.decodedCount;
    TrafficSink* log = hw_.trafficSink();

    // Boot-transfer answers (B1 other than 04 05) travel in the same envelope
    // but belong to the session.
    const bool bootAnswer = n > 4 && d[4] == 0xB1 && !(n > 6 && d[5] == 0x04 && d[6] == 0x05);
    const bool tunnelReply = n > 2 && d[0] == 0x1B && d[1] == 0x5F && !bootAnswer;

    if (tunnelReply) {
        const bool notification = n > 5 && d[3] == 0x20 && d[4] == 0xFE && d[5] >= 2;
        if (notification) {
            if (log)
                log->replyReceived(frame);
            acknowledgeNotification();
            return true;
        }
        if (log && hw_.hasLogFlag(ComHw::kLogEnabled) && hw_.hasLogFlag(ComHw::kAdvancedMode))
            log->replyReceived(frame);
        if (log && n > 4 && d[4] == 0x6B) {
            log->tunnelSeparator();
            log->tunnelSeparator();
        }
        LinkBuffer& t = hw_.tunnel;
        t.rx[0] = kStx;
        for (int i = 2; i < n; ++i) {
            t.rx[static_cast<std::size_t>(i - 1)] = d[i];
            t.decoded[static_cast<std::size_t>(i - 2)] = d[i];
        }
        t.rx[static_cast<std::size_t>(n - 1)] = kEtx;
        t.rxCount = n;
        t.parsePos = 0;
        t.decodedCount = n - 2;
        t.replyStart = 0;
        t.replyEnd = n;
        t.setFlag(LinkBuffer::kReplyComplete, true);
        if (handler_)
            handler_->tunnelMessage(t);
        return false;
    }

    if (b.frameStart < b.staleBefore) {
        // It came before the request now awaited went out: an answer to
        // nothing the session still waits for.
        if (handler_)
            handler_->staleReply(b);
        b.setFlag(LinkBuffer::kReplyComplete, false);
        return false;
    }

    if (hw_.hasLogFlag(ComHw::kSkipNextReply)) {
        // The answer to a frame whose reply nobody waits for: swallow it, and
        // do not let it pass for the answer to the request that follows.
        hw_.setLogFlag(ComHw::kSkipNextReply, false);
        b.setFlag(LinkBuffer::kReplyComplete, false);
        return false;
    }
    if (log && hw_.hasLogFlag(ComHw::kLogEnabled))
        log->replyReceived(frame);
    if (handler_)
        handler_->ordinaryReply(b);
    return false;
}

void ReplyParser::acknowledgeNotification()
{
    // The acknowledgement is not logged; logging is back as it was afterwards.
    const bool wasEnabled = hw_.hasLogFlag(ComHw::kLogEnabled);
    hw_.setLogFlag(ComHw::kLogEnabled, false);
    hw_.acknowledging = true;
    hw_.beginFrame();
    for (std::uint8_t v : {0x23, 0x5C, 0x10, 0xFE, 0x01, 0xAA})
        hw_.appendHexByte(v);
    hw_.closeFrame();
    hw_.acknowledging = false;
    hw_.setLogFlag(ComHw::kLogEnabled, wasEnabled);
}

void ReplyParser::restoreTail(LinkBuffer& b, std::int32_t from, std::int32_t end, std::int32_t staleCount)
{
    // Only into the emptied area of the buffer that is still the link's.
    // A record file that started streaming owns the bytes from now on.
    if (from >= end || from < 0 || end > LinkBuffer::kArea || &b != hw_.activeLinkBuffer() || b.rxCount != 0
        || (transfer_ && transfer_->active))
        return;
    const std::int32_t n = end - from;
    std::memmove(b.rx.data(), b.rx.data() + from, static_cast<std::size_t>(n));
    b.rxCount = n;
    b.parsePos = 0;
    b.parseState = kStart;
    b.staleBefore = std::clamp(staleCount, 0, n);
    resume_ = true;
}

} // namespace qln
