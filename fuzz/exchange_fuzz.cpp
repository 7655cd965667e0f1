// The exchange helper over the reply parser, driven by bytes and by the
// clock together: requests leave, bytes of the line arrive in any pieces,
// time passes, requests are abandoned. Whatever the order, the helper keeps
// its promises: a match is the awaited code (and sub-code), a failure is
// resent three times and the fourth gives up with the pause the reply state
// names, the time-out is a silence past the deadline, a reply still arriving
// moves the deadline on and never back.
//
// Input: [options] then operations, one byte each (high three bits the
// operation, low five its argument), some followed by bytes of their own.
//   options bit 0  serial transport (longer reply time-out)
//           bit 1  a session step follows every good reply (as the session's
//                  reply handler does); otherwise only the clock steps await
//   op 0  send the request of expectation `arg % 8` (its time-out is the
//         transport's, or 2 s when arg bit 3 is set)
//   op 1  the next `arg + 1` input bytes arrive on the line
//   op 2  a well-formed reply arrives: code and sub-code from the next two
//         input bytes, arg picks the awaited code, a stale one, the bytes'
//         code, or the reply cut short (its tail comes with a later op)
//   op 3  time passes: arg * 7 ms, from 16 on (arg - 15) * 300 ms; then a step
//   op 4  a step of the reply state (await)
//   op 5  the request is abandoned (the link went)
//   op 6  noteArrival, as the link does after a read
//   op 7  the count is reset (a procedure starts afresh)

#include "fuzz_support.h"

#include "link/com_hw.h"
#include "link/link.h"
#include "link/link_buffer.h"
#include "link/reply_parser.h"
#include "link/reply_view.h"
#include "platform/clock.h"
#include "platform/text_rules.h"
#include "session/exchange.h"
#include "session/session.h"

#include <QByteArray>

#include <array>
#include <cstring>
#include <optional>

using namespace qln;

namespace {

class QuietLink final : public LinkControl {
public:
    explicit QuietLink(ReplyParser& p) : parser_(p) { }
    bool connectStep() override { return true; }
    void resetConnect() override { }
    void closeLink() override { }
    ReplyParser& parser() override { return parser_; }
    void setSessionHooks(LinkSessionHooks*) override { }

private:
    ReplyParser& parser_;
};

// What the reply states of the session wait for, in their shapes.
struct Awaited {
    std::uint8_t code;
    Expect expect;
    std::uint8_t replyState;
};

const std::array<Awaited, 8>& awaitedTable()
{
    static const std::array<Awaited, 8> table = {{
        {0x0B, {Command::Clock, 0x0B, -1, sm::kClock}, sm::kClockReply},
        {0x01, {Command::Status, 0x01, -1, sm::kStatus}, sm::kStatusReply},
        {0x1B, {Command::Diagnostics, 0x1B, 0x5A, sm::kDiagnostics}, sm::kDiagnosticsReply},
        {0x1B,
         {Command::WirelessDiagnostics, 0x1B, 0x5D, sm::kWirelessDiag, sm::kStatus, sm::kStatus},
         sm::kWirelessDiagReply},
        {0x0C, {Command::CardRead, 0x0C, -1, sm::kCardRead, sm::kConnect, sm::kConnect, false}, sm::kCardReadReply},
        {0x13, {Command::UserRequest, 0x13, -1, sm::kIdle, sm::kConnect, sm::kConnect, true, false}, sm::kIdle},
        {0x00, {Command::Identify, -1, -1, sm::kIdentify}, sm::kIdentifyReply},
        {0x21, {Command::Login, 0x21, 0x5B, sm::kClock, sm::kSettle, sm::kConnect}, sm::kClockReply},
    }};
    return table;
}

// A reply frame as a concentrator writes it: '>' '!' length payload sum CR.
QByteArray replyFrame(QByteArrayView payload)
{
    QByteArray f = "!";
    for (int shift : {12, 8, 4, 0})
        f += hexDigit(static_cast<unsigned>(payload.size()) >> shift);
    f += payload;
    std::uint8_t sum = 0;
    for (char c : f)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    f += hexDigit(sum >> 4);
    f += hexDigit(sum);
    return QByteArray(1, '>') + f + '\r';
}

QByteArray hexByte(std::uint8_t v)
{
    QByteArray t;
    t += hexDigit(v >> 4u);
    t += hexDigit(v);
    return t;
}

class Harness final : public ReplyHandler {
public:
    explicit Harness(bool serial, bool stepOnReply) : stepOnReply_(stepOnReply)
    {
        hw.transport = serial ? Transport::Serial : Transport::Tcp;
        hw.deviceMode = DeviceMode::Concentrator;
        hw.serialOpen = serial;
        hw.setSerialWriter([](const std::uint8_t*, int n) { return std::int64_t{n}; });
        parser.setHandler(this); // in place of the session: the steps are ours
    }

    ManualClock clock{0xFFFF0000u}; // the 32-bit clock wraps during a run
    ComHw hw;
    ReplyParser parser{hw, clock};
    QuietLink link{parser};
    SessionModels models;
    Session session{hw, link, clock, models};
    Exchange exchange{session, hw, clock};

    void send(unsigned arg)
    {
        current_ = &awaitedTable()[arg % 8];
        hw.beginFrame();
        hw.appendHexByte(current_->code);
        hw.closeFrame();
        exchange.sent(current_->replyState, (arg & 8) ? 2000 : 0);
        framesSent();
        QLN_FUZZ_CHECK(exchange.awaiting() && session.state() == current_->replyState);
        const Ms timeout = (arg & 8) ? 2000 : session.replyTimeout();
        QLN_FUZZ_CHECK(exchange.deadline() == clock.nowMs() + timeout);
        awaitedCode_ = current_->expect.code;
        awaitedSub_ = current_->expect.subCode;
    }

    void arrive(QByteArrayView bytes)
    {
        LinkBuffer& b = *hw.activeLinkBuffer();
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (b.rxCount >= LinkBuffer::kArea / 2)
                ReplyParser::makeRoom(b);
            const qsizetype room = LinkBuffer::kArea - b.rxCount;
            if (room <= 0) {
                hw.resetRx(); // the link drops what no reply can hold
                continue;
            }
            const qsizetype n = std::min(room, bytes.size() - at);
            std::memcpy(b.rx.data() + b.rxCount, bytes.data() + at, static_cast<std::size_t>(n));
            b.rxCount += static_cast<std::int32_t>(n);
            at += n;
            parser.parse(b);
            noteArrival();
        }
    }

    void noteArrival()
    {
        const Ms before = exchange.deadline();
        exchange.noteArrival();
        // The deadline only ever moves on.
        QLN_FUZZ_CHECK(msReached(exchange.deadline(), before));
    }

    // One step of the reply state, as the session runs it.
    void step()
    {
        if (!current_ || !exchange.awaiting())
            return;
        const Expect& e = current_->expect;
        const int before = exchange.retries();

        const Exchange::Result r = exchange.await(e);
        pending_.reset(); // judged once, whatever the result
        QLN_FUZZ_CHECK(exchange.retries() >= 0 && exchange.retries() <= Exchange::kMaxResends);
        switch (r) {
        case Exchange::Result::Matched: {
            const ReplyView v = exchange.reply();
            QLN_FUZZ_CHECK(v.valid());
            QLN_FUZZ_CHECK(e.code < 0 || v.code() == e.code);
            QLN_FUZZ_CHECK(!exchange.awaiting() && exchange.retries() == 0);
            break;
        }
        case Exchange::Result::Waiting:
            // Nothing came (an answer owed to an earlier request was dropped
            // on arrival) and the deadline is still ahead.
            QLN_FUZZ_CHECK(exchange.awaiting());
            QLN_FUZZ_CHECK(exchange.retries() == before);
            break;
        case Exchange::Result::Resent:
            QLN_FUZZ_CHECK(exchange.retries() == before + 1 && !exchange.awaiting());
            QLN_FUZZ_CHECK(session.state() == e.sendState);
            break;
        case Exchange::Result::GaveUp:
            // The fourth failure in a row.
            QLN_FUZZ_CHECK(before == Exchange::kMaxResends && exchange.retries() == 0);
            if (e.giveUpHere) {
                QLN_FUZZ_CHECK(session.state() == sm::kPause);
                QLN_FUZZ_CHECK(session.nextState()
                               == (exchange.lastFailureSilent() ? e.afterSilence : e.afterWrongCode));
            }
            break;
        }
        if (r != Exchange::Result::Waiting && r != Exchange::Result::Matched) {
            // A resend goes out from the send state; the next request is ours too.
            hw.beginFrame();
            hw.appendHexByte(current_->code);
            hw.closeFrame();
            exchange.sent(current_->replyState, 0);
            framesSent();
        }
    }

    // As the exchange does: once a frame went out, nothing that came before
    // it answers the request awaited.
    void framesSent()
    {
        if (hw.framesSent != seenFrames_) {
            seenFrames_ = hw.framesSent;
            pending_.reset();
        }
    }

    const Awaited* current() const { return current_; }
    int awaitedCode() const { return awaitedCode_; }
    int awaitedSub() const { return awaitedSub_; }

    // ReplyHandler
    void ordinaryReply(LinkBuffer& b) override
    {
        // As the session does: the reply as a value to the exchange, which
        // drops an answer still owed to an earlier request.
        const Reply r = Reply::of(b);
        QLN_FUZZ_CHECK(r.valid());
        const int owedBefore = exchange.owed(r.code, r.subCode);
        exchange.arrived(r);
        const bool dropped = exchange.owed(r.code, r.subCode) < owedBefore;
        QLN_FUZZ_CHECK(!dropped || owedBefore > 0);
        if (!dropped && exchange.awaiting())
            pending_ = r; // the newest one is judged
        if (stepOnReply_)
            step();
    }
    void staleReply(const LinkBuffer& b) override { exchange.arrivedStale(Reply::of(b)); }
    void tunnelMessage(LinkBuffer&) override { }

private:
    bool stepOnReply_;
    std::optional<Reply> pending_;
    std::uint32_t seenFrames_ = 0;
    const Awaited* current_ = nullptr;
    int awaitedCode_ = -1;
    int awaitedSub_ = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    Harness h(data[0] & 1, data[0] & 2);
    std::size_t at = 1;
    const auto take = [&](std::size_t n) {
        n = std::min(n, size - at);
        const QByteArrayView v(data + at, static_cast<qsizetype>(n));
        at += n;
        return v;
    };
    QByteArray held; // the tail of a reply cut short
    int previousCode = -1;
    while (at < size) {
        const std::uint8_t op = data[at] >> 5;
        const unsigned arg = data[at] & 0x1F;
        ++at;
        switch (op) {
        case 0:
            previousCode = h.awaitedCode();
            h.send(arg);
            break;
        case 1: h.arrive(take(arg + 1)); break;
        case 2: {
            const QByteArrayView two = take(2);
            int code = two.size() > 0 ? static_cast<std::uint8_t>(two[0]) : 0;
            int sub = two.size() > 1 ? static_cast<std::uint8_t>(two[1]) : 0;
            switch (arg & 3) {
            case 0: // the awaited answer
                if (h.awaitedCode() >= 0)
                    code = h.awaitedCode();
                if (h.awaitedSub() >= 0)
                    sub = h.awaitedSub();
                break;
            case 1: // the answer to the request before
                if (previousCode >= 0)
                    code = previousCode;
                break;
            default: break;
            }
            QByteArray payload = hexByte(static_cast<std::uint8_t>(code)) + hexByte(static_cast<std::uint8_t>(sub));
            payload += QByteArray(static_cast<qsizetype>(arg >> 2), '0');
            QByteArray frame = held + replyFrame(payload);
            held.clear();
            if (arg & 0x10) {
                // Cut short: the rest comes with the next reply.
                held = frame.sliced(frame.size() / 2);
                frame.truncate(frame.size() / 2);
            }
            h.arrive(frame);
            break;
        }
        case 3:
            h.clock.advance(arg < 16 ? arg * 7 : (arg - 15) * 300);
            h.step();
            break;
        case 4: h.step(); break;
        case 5: h.exchange.abandon(); break;
        case 6: h.noteArrival(); break;
        case 7: h.exchange.resetRetries(); break;
        }
    }
    return 0;
}
