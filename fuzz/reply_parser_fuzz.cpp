// The reply parser over a link buffer, fed the way the links feed it: reads of
// any size into the RX area, room made once it is half full. Every reply it
// dispatches is read through ReplyView, every accessor of it, and checked
// against the frame rules; the buffer is checked between reads.
//
// Input: [options] [read sizes] [more] then the bytes as they arrive on the
// line.
//   options bit 0     traffic log on
//           bit 1     advanced mode (tunnel replies are logged too)
//           bit 2     the first reply is the answer nobody waits for
//           bit 3     every ordinary reply is followed by a new request, as a
//                     session step does (it empties the RX area mid-read)
//           bit 4     serial transport (TCP otherwise)
//           bit 5     room is made before every read, not only at half full
//           bits 6-7  the line bytes arrive 1, 2, 4 or 8 times over (fills the area)
//   more    bit 7     a record file is asked for (and the record stream
//                     switched on) before the first byte when bits 0-2 are 0,
//                     else after that many ordinary replies; the stream hands
//                     its bytes to a line reader until the reader saw the end
//                     line ('#' ... LF) or a pause longer than the stream's
//                     wait passed; then frames are parsed again
//           bit 3     with bit 7: pauses between reads are now and then
//                     longer than that wait
//           bit 4     no traffic log attached
//           bit 5     no reply handler attached
//
// Unless the run sent requests, had to empty a full area or streamed, the
// same bytes read in pieces as large as the room allows must give the same
// replies: neither read boundaries nor making room may change what is
// dispatched. While the stream is on, every byte that arrives goes to the
// line reader, once and in order, and the stream's wait is set anew.

#include "fuzz_support.h"

#include "link/com_hw.h"
#include "link/link_buffer.h"
#include "link/record_stream.h"
#include "link/reply_parser.h"
#include "link/reply_view.h"
#include "platform/clock.h"
#include "platform/text_rules.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>
#include <vector>

using namespace qln;
using qln::fuzz::keep;

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;

int hexAt(QByteArrayView f, int i)
{
    return hexValue(f[i]);
}

// A dispatched reply: '>' '!' four length digits, that many payload
// characters, a checksum pair equal to the sum of everything after '>'.
void checkEnvelope(QByteArrayView f)
{
    QLN_FUZZ_CHECK(f.size() >= 8);
    QLN_FUZZ_CHECK(f[0] == '>' && f[1] == '!');
    int len = 0;
    for (int i = 2; i < 6; ++i) {
        QLN_FUZZ_CHECK(hexAt(f, i) >= 0);
        len = len * 16 + hexAt(f, i);
    }
    QLN_FUZZ_CHECK(f.size() == 8 + len);
    unsigned sum = 0;
    for (qsizetype i = 1; i < f.size() - 2; ++i)
        sum += static_cast<std::uint8_t>(f[i]);
    const int hi = hexAt(f, static_cast<int>(f.size()) - 2), lo = hexAt(f, static_cast<int>(f.size()) - 1);
    QLN_FUZZ_CHECK(hi >= 0 && lo >= 0);
    QLN_FUZZ_CHECK((sum & 0xFF) == static_cast<unsigned>(hi * 16 + lo));
}

// Every accessor of the view, with its promise: nothing past the payload.
void readAll(const ReplyView& r)
{
    const int size = r.size();
    const int end = r.payloadEnd();
    QLN_FUZZ_CHECK(end >= 0 && end <= size);
    QLN_FUZZ_CHECK(r.frame().size() == size);
    const auto room = [end](int pos) { return pos >= 0 && pos < end ? end - pos : 0; };
    const auto checkMid = [&r, &room](int pos, int len) {
        const QByteArray m = r.mid(pos, len);
        QLN_FUZZ_CHECK(m.size() <= room(pos));
        QLN_FUZZ_CHECK(m.isEmpty() || m == r.frame().sliced(pos, m.size()));
    };
    unsigned sum = static_cast<unsigned>(r.valid() + r.payloadLength() + r.code());
    for (int pos = -2; pos <= size + 2; ++pos) {
        const char c = r.at(pos);
        QLN_FUZZ_CHECK(r.has(pos) == (pos >= 0 && pos < end));
        QLN_FUZZ_CHECK(c == (r.has(pos) ? r.frame()[pos] : '\0'));
        for (int len : {1, 2, 4, 7})
            sum += static_cast<unsigned>(r.hexNumber(pos, len, -1));
        for (int len : {0, 1, 2, 3, 6, 18})
            sum += static_cast<unsigned>(r.decimalNumber(pos, len));
        for (int len : {-1, 0, 1, 5})
            checkMid(pos, len);
    }
    // The long reads, from the places replies are read from.
    for (int pos : {-1, 0, 6, 8, end - 1, end, size}) {
        checkMid(pos, size);
        QLN_FUZZ_CHECK(r.payloadFrom(pos).size() == room(pos));
    }
    for (int k = -1; k <= r.decodedCount() + 1; ++k) {
        if (k < 0 || k >= r.decodedCount())
            QLN_FUZZ_CHECK(r.byte(k) == 0);
        sum += r.byte(k);
    }
    keep(sum);
}

// The pair at 6+2k, 7+2k as the parser decodes it (a non-digit counts as 0).
std::uint8_t pairAt(QByteArrayView f, int k)
{
    const int h = hexAt(f, 6 + 2 * k), l = hexAt(f, 7 + 2 * k);
    return static_cast<std::uint8_t>(((h < 0 ? 0 : h) << 4) | (l < 0 ? 0 : l));
}

// What the link buffer promises between reads.
void checkBuffer(const LinkBuffer& b)
{
    QLN_FUZZ_CHECK(b.rxCount >= 0 && b.rxCount <= LinkBuffer::kArea);
    QLN_FUZZ_CHECK(b.parsePos >= 0 && b.parsePos <= b.rxCount);
    QLN_FUZZ_CHECK(b.decodedCount >= 0 && b.decodedCount <= LinkBuffer::kArea);
    if (b.parseState != ReplyParser::kStart) {
        // A frame being parsed still has its start marker in the area.
        QLN_FUZZ_CHECK(b.frameStart >= 0 && b.frameStart < b.parsePos);
        QLN_FUZZ_CHECK(b.rx[static_cast<std::size_t>(b.frameStart)] == '>');
    }
    if (b.replyComplete()) {
        // The last good reply is kept whole while the session may read it.
        QLN_FUZZ_CHECK(b.replyStart >= 0 && b.replyStart < b.replyEnd && b.replyEnd <= b.rxCount);
        const ReplyView r(b);
        QLN_FUZZ_CHECK(r.valid());
        checkEnvelope(r.frame());
    }
}

// A record file's line reader as far as the link sees it: it takes every
// byte, asks for the long wait at a heading ('H') and says the file ended
// at the line feed after a '#'.
class LineReader final : public RecordLineReader {
public:
    QByteArray got;
    bool askedLong = false;

    void parseRecordBytes(const std::uint8_t* data, int count, RecordTransfer& transfer) override
    {
        QLN_FUZZ_CHECK(count > 0 && transfer.active);
        for (int i = 0; i < count; ++i) {
            const char c = static_cast<char>(data[i]);
            got += c;
            if (c == 'H' && !transfer.done) {
                transfer.longWait = true;
                askedLong = true;
            }
            hash_ = hash_ || c == '#';
            if (hash_ && c == '\n')
                transfer.done = true;
        }
    }

private:
    bool hash_ = false;
};

class Probe final : public ReplyHandler, public TrafficSink {
public:
    Probe(ComHw& hw, bool answer, RecordTransfer& transfer, int streamAfter, const Clock& clock)
        : hw_(hw), answer_(answer), transfer_(transfer), streamAfter_(streamAfter), clock_(clock)
    { }

    std::vector<QByteArray> events;
    bool sent = false;
    int progressCalls = 0;

    // The record file is asked for: the stream owns the bytes that follow.
    void startStream()
    {
        transfer_.done = false;
        transfer_.longWait = false;
        transfer_.active = true;
        transfer_.deadline = clock_.nowMs() + 3000;
        streamAfter_ = -1;
    }

    void ordinaryReply(LinkBuffer& b) override
    {
        QLN_FUZZ_CHECK(!transfer_.active);
        if (streamAfter_ > 0 && --streamAfter_ == 0) {
            hw_.beginFrame();
            hw_.appendHexByte(0x1F);
            hw_.appendHexByte(0x01);
            hw_.closeFrame();
            sent = true;
            startStream();
            return;
        }
        QLN_FUZZ_CHECK(b.replyComplete());
        const ReplyView r(b);
        QLN_FUZZ_CHECK(r.valid());
        const QByteArrayView f = r.frame();
        checkEnvelope(f);
        QLN_FUZZ_CHECK(r.payloadEnd() == f.size() - 2);
        QLN_FUZZ_CHECK(r.decodedCount() == (f.size() - 8) / 2);
        for (int k = 0; k < r.decodedCount(); ++k)
            QLN_FUZZ_CHECK(r.byte(k) == pairAt(f, k));
        readAll(r);
        events.push_back("reply " + f.toByteArray());
        if (answer_) {
            hw_.beginFrame();
            hw_.appendText("01");
            hw_.closeFrame();
            sent = true;
        }
    }

    void tunnelMessage(LinkBuffer& t) override
    {
        // STX, the payload bytes after the two tunnel bytes, ETX.
        QLN_FUZZ_CHECK(t.replyComplete());
        QLN_FUZZ_CHECK(t.rxCount >= 3 && t.rxCount <= LinkBuffer::kArea);
        QLN_FUZZ_CHECK(t.decodedCount == t.rxCount - 2);
        QLN_FUZZ_CHECK(t.rx[0] == kStx && t.rx[static_cast<std::size_t>(t.rxCount - 1)] == kEtx);
        const LinkBuffer* carrier = hw_.activeLinkBuffer();
        QLN_FUZZ_CHECK(carrier && carrier->replyComplete());
        const ReplyView outer(*carrier);
        checkEnvelope(outer.frame());
        QLN_FUZZ_CHECK(outer.decodedCount() == t.rxCount);
        for (int i = 0; i < t.decodedCount; ++i)
            QLN_FUZZ_CHECK(t.decoded[static_cast<std::size_t>(i)] == outer.byte(i + 2));
        readAll(ReplyView(t));
        events.push_back("tunnel " + QByteArray(reinterpret_cast<const char*>(t.rx.data()), t.rxCount));
    }

    void frameSent(const ComHw&, const LinkBuffer&) override { }
    void replyReceived(QByteArrayView frame) override
    {
        checkEnvelope(frame);
        events.push_back("log " + frame.toByteArray());
    }
    void tunnelSeparator() override { events.push_back("separator"); }
    void streamProgress() override
    {
        QLN_FUZZ_CHECK(transfer_.active);
        ++progressCalls;
    }

private:
    ComHw& hw_;
    bool answer_;
    RecordTransfer& transfer_;
    int streamAfter_;
    const Clock& clock_;
};

struct Outcome {
    std::vector<QByteArray> events;
    bool emptied = false; // a request emptied the RX area (bytes were lost)
};

Outcome run(QByteArrayView line, int times, std::uint8_t options, std::uint8_t more, fuzz::Reads reads,
            bool roomEveryRead)
{
    const std::uint8_t stream = (more & 0x80) ? (more & 0x0F) | 0x80 : 0;
    ComHw hw;
    const bool serial = options & 0x10;
    hw.transport = serial ? Transport::Serial : Transport::Tcp;
    hw.deviceMode = DeviceMode::Concentrator;
    hw.serialOpen = serial;
    hw.setSerialWriter([](const std::uint8_t*, int n) { return std::int64_t{n}; });
    hw.setLogFlag(ComHw::kLogEnabled, options & 0x01);
    hw.setLogFlag(ComHw::kAdvancedMode, options & 0x02);
    hw.setLogFlag(ComHw::kSkipNextReply, options & 0x04);

    ManualClock clock;
    ReplyParser parser(hw, clock);
    RecordTransfer transfer;
    LineReader reader;
    Probe probe(hw, options & 0x08, transfer, stream == 0 ? -1 : stream & 7, clock);
    parser.setHandler((more & 0x20) ? nullptr : &probe);
    hw.setTrafficSink((more & 0x10) ? nullptr : &probe);
    if (stream != 0) {
        parser.setRecordStream(&transfer, &reader);
        if ((stream & 7) == 0) {
            probe.startStream();
            probe.sent = true;
        }
    }
    LinkBuffer& b = *hw.activeLinkBuffer();
    QByteArray streamed; // the bytes that arrived while the stream was on
    int handOvers = 0;

    Outcome out;
    for (int t = 0; t < times; ++t) {
        qsizetype at = 0;
        while (at < line.size()) {
            if (stream != 0)
                clock.advance(static_cast<Ms>(reads.pause(2000, (stream & 8) ? 6 : 0)));
            if (transfer.active && msAfter(clock.nowMs(), transfer.deadline)) {
                // Silence past the stream's wait: the transfer ends and the
                // area is emptied, as the session's step does.
                transfer.active = false;
                b.rxCount = 0;
                b.parsePos = 0;
                b.parseState = ReplyParser::kStart;
            }
            if (roomEveryRead || b.rxCount >= LinkBuffer::kArea / 2)
                ReplyParser::makeRoom(b);
            checkBuffer(b);
            const qsizetype room = LinkBuffer::kArea - b.rxCount;
            if (room <= 0) {
                // The link stops reading; the session's next request empties
                // the area when the reply it waits for does not come.
                hw.beginFrame();
                hw.appendText("01");
                hw.closeFrame();
                out.emptied = true;
                continue;
            }
            const qsizetype n = std::min<qsizetype>(
                static_cast<qsizetype>(reads.next(static_cast<std::size_t>(line.size() - at))), room);
            std::memcpy(b.rx.data() + b.rxCount, line.data() + at, static_cast<std::size_t>(n));
            b.rxCount += static_cast<std::int32_t>(n);
            const bool streaming = transfer.active;
            if (streaming)
                streamed += QByteArrayView(line.data() + at, n);
            at += n;
            reader.askedLong = false;
            parser.parse(b);
            if (streaming) {
                // Every byte went to the line reader, and the wait starts anew.
                ++handOvers;
                QLN_FUZZ_CHECK(reader.got == streamed);
                QLN_FUZZ_CHECK(b.rxCount == 0 && b.parsePos == 0);
                QLN_FUZZ_CHECK(!transfer.longWait);
                QLN_FUZZ_CHECK(transfer.deadline == clock.nowMs() + (reader.askedLong ? 10000u : 2000u));
                QLN_FUZZ_CHECK(probe.progressCalls == ((more & 0x20) ? 0 : handOvers));
                if (transfer.done) {
                    // The end line came: the session ends the transfer.
                    transfer.active = false;
                    b.parseState = ReplyParser::kStart;
                }
            }
            checkBuffer(b);
        }
    }
    out.events = std::move(probe.events);
    out.emptied = out.emptied || probe.sent;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t options = data[0];
    const std::uint8_t more = data[2];
    const QByteArrayView line(data + 3, static_cast<qsizetype>(size - 3));
    const int times = 1 << (options >> 6);

    const Outcome pieces = run(line, times, options, more, fuzz::Reads(data[1]), options & 0x20);
    const Outcome whole = run(line, times, options, more, fuzz::Reads(0), false);
    if (!pieces.emptied && !whole.emptied)
        QLN_FUZZ_CHECK(pieces.events == whole.events);
    return 0;
}
