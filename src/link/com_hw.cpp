/*
 * Builds each request frame in the LinkBuffer of the current transport and writes it to the link.
 * beginFrame() writes the opening of the device mode's framing; the append calls add bytes while
 * summing a one-byte checksum; closeFrame() adds the trailer and calls sendFrame(). No append
 * writes past LinkBuffer::kArea: a byte that does not fit sets txOverflow instead, and
 * closeFrame() then refuses to send. Over TCP, sendFrame() first drains any bytes already waiting
 * on the socket into early_, which takeEarlyBytes() hands over to be parsed ahead of the reply.
 */
#include "link/com_hw.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qln {

namespace {
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr int kDrainReads = 101;
constexpr int kDrainChunk = 1000;
} // namespace

LinkBuffer* ComHw::activeLinkBuffer()
{
    // With no transport there is no buffer, so every builder call below does nothing and
    // closeFrame() returns false.
    switch (transport) {
    case Transport::Serial: return &serial;
    case Transport::Tcp: return &tcp;
    default: return nullptr;
    }
}

const LinkBuffer* ComHw::activeLinkBuffer() const
{
    // The const overload reuses the non-const one; selecting a buffer changes nothing.
    return const_cast<ComHw*>(this)->activeLinkBuffer();
}

bool ComHw::isLinkUp() const
{
    switch (transport) {
    case Transport::Serial: return serialOpen;
    case Transport::Tcp: return socket_ && socket_->isConnected();
    default: return false;
    }
}

std::int32_t ComHw::txFreeSpace() const
{
    const LinkBuffer* b = activeLinkBuffer();
    // A missing buffer reports no room, so any caller that checks space also stops.
    return b ? LinkBuffer::kArea - b->txLength : 0;
}

void ComHw::resetTx()
{
    if (LinkBuffer* b = activeLinkBuffer()) {
        b->txLength = 0;
        // headerMark is cleared as well, because it only has meaning inside the frame being built.
        b->headerMark = 0;
        b->txOverflow = false;
    }
}

void ComHw::resetRx(LinkBuffer& b)
{
    b.rxCount = 0;
    b.parsePos = 0;
    // A frame cut by the new request belongs to the old exchange: its tail
    // must not be parsed as if its head still lay in the emptied area.
    b.parseState = 0;
    b.decodedCount = 0;
    b.staleBefore = 0;
    b.setFlag(LinkBuffer::kReplyComplete, false);
    // rxGeneration goes up on each reset, so each reset of the RX area can be told apart.
    ++b.rxGeneration;
}

void ComHw::resetRx()
{
    if (LinkBuffer* b = activeLinkBuffer())
        resetRx(*b);
}

void ComHw::noteOverflow()
{
    if (LinkBuffer* b = activeLinkBuffer())
        b->txOverflow = true;
}

void ComHw::appendByte(std::uint8_t v)
{
    LinkBuffer* b = activeLinkBuffer();
    if (!b)
        return;
    // A byte that does not fit is dropped and flagged, and it leaves the checksum unchanged.
    if (b->txLength >= LinkBuffer::kArea) {
        b->txOverflow = true;
        return;
    }
    b->tx[static_cast<std::size_t>(b->txLength++)] = v;
    // The checksum wraps modulo 256: 0xF0 plus 0x20 gives 0x10.
    b->txChecksum = static_cast<std::uint8_t>(b->txChecksum + v);
}

void ComHw::appendBytes(const std::uint8_t* p, int n)
{
    if (!activeLinkBuffer() || !p || n <= 0)
        return;
    const int room = txFreeSpace();
    // Only the bytes that fit are written, and the overflow flag then keeps closeFrame() from
    // sending the cut frame.
    if (n > room)
        noteOverflow();
    n = std::min(n, room);
    for (int i = 0; i < n; ++i)
        appendByte(p[i]);
}

void ComHw::appendText(QByteArrayView text)
{
    if (!activeLinkBuffer())
        return;
    for (char c : text) {
        // Stopping at the first NUL lets a view over a terminated C string be passed as it is.
        if (c == '\0')
            break;
        if (txFreeSpace() <= 0) {
            noteOverflow();
            break;
        }
        appendByte(static_cast<std::uint8_t>(c));
    }
}

void ComHw::appendHexByte(std::uint8_t v)
{
    if (!activeLinkBuffer())
        return;
    // Both digits are written, high nibble first, or neither, so a hex byte is never split by a
    // full buffer.
    if (txFreeSpace() < 2) {
        noteOverflow();
        return;
    }
    appendByte(static_cast<std::uint8_t>(hexDigit(v >> 4)));
    appendByte(static_cast<std::uint8_t>(hexDigit(v)));
}

void ComHw::appendHexBytes(const std::uint8_t* p, int n)
{
    for (int i = 0; p && i < n; ++i)
        appendHexByte(p[i]);
}

void ComHw::appendDecimal(std::uint16_t value, int width)
{
    if (!activeLinkBuffer())
        return;
    // The width is clamped to 1..5 because a 16-bit value never has more than five digits.
    width = std::clamp(width, 1, 5);
    char digits[6];
    int n = 0;
    unsigned v = value;
    // Digits are collected least significant first and written in reverse. The do-while makes a
    // value of 0 produce one "0".
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    const int total = std::max(n, width);
    if (txFreeSpace() < total) {
        noteOverflow();
        return;
    }
    // Zero padding fills up to the width and never truncates: 42 at width 4 gives "0042", and
    // 12345 at width 2 gives all five digits.
    for (int i = n; i < width; ++i)
        appendByte('0');
    while (n > 0)
        appendByte(static_cast<std::uint8_t>(digits[--n]));
}

void ComHw::beginFrame()
{
    LinkBuffer* b = activeLinkBuffer();
    if (!b)
        return;
    switch (deviceMode) {
    // The checksum restarts after '>', so it covers '?' and everything after it. headerMark
    // records where four zero placeholders for the length begin; closeFrame() overwrites them
    // later.
    case DeviceMode::Concentrator:
        resetTx();
        resetRx(*b);
        appendByte('>');
        b->txChecksum = 0;
        appendByte('?');
        b->headerMark = b->txLength;
        for (int i = 0; i < 4; ++i)
            appendByte(0);
        break;
    case DeviceMode::ParenCommand:
    case DeviceMode::ParenQuery:
        resetTx();
        resetRx(*b);
        appendByte('(');
        b->txChecksum = 0;
        appendByte(deviceMode == DeviceMode::ParenCommand ? '&' : '?');
        break;
    // In this mode the TX and RX areas are not reset, and STX is appended to whatever they hold;
    // the checksum starts after STX.
    case DeviceMode::WirelessServer:
        appendByte(kStx);
        b->txChecksum = 0;
        break;
    default: break;
    }
}

bool ComHw::closeFrame()
{
    LinkBuffer* b = activeLinkBuffer();
    if (!b)
        return false;
    switch (deviceMode) {
    case DeviceMode::Concentrator: {
        // The payload is what follows '>', '?' and the four length places. ">?" plus four places
        // plus "ABCDEF" gives txLength 12, so the payload is 6 and the length field is "0006". A
        // negative payload means no concentrator header was begun, and the method returns without
        // flagging overflow.
        const int payload = b->txLength - 6;
        if (payload < 0)
            return false;
        if (b->txOverflow || txFreeSpace() < 2) {
            b->txOverflow = true;
            return false;
        }
        const char len[4] = {hexDigit(unsigned(payload) >> 12), hexDigit(unsigned(payload) >> 8),
                             hexDigit(unsigned(payload) >> 4), hexDigit(unsigned(payload))};
        // The placeholders were zeros and added nothing to the checksum, so the length digits are
        // added to it here as they are written.
        for (char c : len) {
            b->tx[static_cast<std::size_t>(b->headerMark++)] = static_cast<std::uint8_t>(c);
            b->txChecksum = static_cast<std::uint8_t>(b->txChecksum + static_cast<std::uint8_t>(c));
        }
        const std::uint8_t sum = b->txChecksum;
        appendByte(static_cast<std::uint8_t>(hexDigit(sum >> 4)));
        appendByte(static_cast<std::uint8_t>(hexDigit(sum)));
        // When the payload begins with either of these two four-character codes, the tunnel
        // buffer's reply-complete flag is cleared.
        if (payload >= 4) {
            const char* p = reinterpret_cast<const char*>(b->tx.data() + 6);
            if (std::memcmp(p, "235C", 4) == 0 || std::memcmp(p, "1B5F", 4) == 0)
                tunnel.setFlag(LinkBuffer::kReplyComplete, false);
        }
        break;
    }
    case DeviceMode::ParenCommand:
    case DeviceMode::ParenQuery:
        // This framing needs three bytes: two hex checksum digits and ')'. The checksum skips '('
        // but covers the '&' or '?'.
        if (b->txOverflow || txFreeSpace() < 3) {
            b->txOverflow = true;
            return false;
        }
        appendHexByte(b->txChecksum);
        appendByte(')');
        b->txChecksum = 0;
        break;
    case DeviceMode::WirelessServer: {
        if (b->txOverflow || txFreeSpace() < 2) {
            b->txOverflow = true;
            return false;
        }
        // Here the checksum goes out as one raw byte, not as hex, followed by ETX.
        const std::uint8_t sum = b->txChecksum;
        appendByte(sum);
        appendByte(kEtx);
        b->txChecksum = 0;
        break;
    }
    // Any other mode adds no trailer, and the TX area is sent as it stands.
    default: break;
    }
    sendFrame();
    return true;
}

QByteArray ComHw::takeEarlyBytes(bool* stale)
{
    // The stale mark is handed out together with the bytes and cleared with them, so the next
    // batch starts fresh.
    if (stale)
        *stale = earlyStale_;
    earlyStale_ = false;
    return std::exchange(early_, QByteArray());
}

void ComHw::sendFrame()
{
    LinkBuffer* b = activeLinkBuffer();
    // Nothing is written, and framesSent does not change, when there is no buffer, no link, or an
    // empty frame.
    if (!b || !isLinkUp() || b->txLength == 0)
        return;
    if (transport == Transport::Serial) {
        if (serialWrite_)
            serialWrite_(b->tx.data(), b->txLength);
    } else {
        // Whatever is still waiting on the socket arrived before this frame:
        // it is read now, so that it cannot pass for the answer to it, and
        // kept to be parsed first (never thrown away).
        char chunk[kDrainChunk];
        bool any = false;
        // The drain is bounded to kDrainReads reads of kDrainChunk bytes. It stops once early_
        // reaches kArea, which it can pass by less than one chunk.
        for (int i = 0; i < kDrainReads && early_.size() < LinkBuffer::kArea; ++i) {
            if (socket_->bytesAvailable() <= 0)
                break;
            const std::int64_t n = socket_->read(chunk, kDrainChunk);
            if (n <= 0)
                break;
            early_.append(chunk, static_cast<qsizetype>(n));
            any = true;
        }
        if (any) {
            // Bytes read before a request answer nothing; before an
            // acknowledgement they may still answer the request awaited.
            earlyStale_ = !acknowledging || earlyStale_;
            // The hook lets the owner arrange for the drained bytes to be read.
            if (earlyHook_)
                earlyHook_();
        }
        socket_->write(reinterpret_cast<const char*>(b->tx.data()), b->txLength);
    }
    // framesSent counts frames handed to the writer or the socket; the result of the write is not
    // checked.
    ++framesSent;
    if (traffic_)
        traffic_->frameSent(*this, *b);
}

} // namespace qln
