/*
 * Parses the tunnel byte stream one byte at a time with an eight-state machine. The state, running
 * sum, remaining length and message all survive between feed calls. Only when the byte after the
 * checksum arrives is the message passed to the sink, and only if it came from the server, that
 * byte is ETX and the sum cancels.
 */
#include "wireless/tunnel_decoder.h"

namespace qln {

void TunnelDecoder::reset()
{
    // Drops any half-read frame; bytes are then ignored until the next STX.
    state_ = kWaitStx;
    sum_ = 0;
    source_ = 0;
    length_ = 0;
    message_ = {};
}

int TunnelDecoder::feed(const std::uint8_t* bytes, int count, const Sink& sink)
{
    if (!bytes || count <= 0)
        return 0;
    // Bytes beyond kMaxBytesPerCall are left to the caller, who learns from the return value how
    // many were taken. For example, 25000 bytes need three calls.
    const int n = count < kMaxBytesPerCall ? count : kMaxBytesPerCall;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t c = bytes[i];
        switch (state_) {
        case kWaitStx:
            if (c == kStx)
                state_ = kSource;
            break;
        case kSource:
            source_ = c;
            sum_ = c;
            // Each frame starts from an empty message, so a rejected earlier frame leaves nothing
            // behind.
            message_ = {};
            state_ = kKind;
            break;
        case kKind:
            message_.kind = c;
            sum_ = static_cast<std::uint8_t>(sum_ + c);
            state_ = kCommand;
            break;
        case kCommand:
            message_.command = c;
            sum_ = static_cast<std::uint8_t>(sum_ + c);
            state_ = kLength;
            break;
        case kLength:
            length_ = c;
            sum_ = static_cast<std::uint8_t>(sum_ + c);
            // Data from other sources is still summed and counted, but not stored.
            if (source_ == kServerSource)
                message_.data.reserve(length_);
            // A zero length goes straight to the checksum byte.
            state_ = length_ == 0 ? kChecksum : kData;
            break;
        case kData:
            sum_ = static_cast<std::uint8_t>(sum_ + c);
            if (source_ == kServerSource)
                message_.data.append(static_cast<char>(c));
            if (--length_ == 0)
                state_ = kChecksum;
            break;
        case kChecksum:
            // XOR with the running sum gives zero only when the checksum equals the sum. For
            // example, sum 0x35 and checksum 0x35 leave 0.
            sum_ ^= c;
            state_ = kEnd;
            break;
        case kEnd:
            // Any byte here ends the frame; an STX in this place is not taken as the start of the
            // next frame.
            state_ = kWaitStx;
            if (source_ == kServerSource && c == kEtx && sum_ == 0 && sink)
                sink(message_);
            break;
        }
    }
    return n;
}

} // namespace qln
