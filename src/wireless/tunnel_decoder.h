#pragma once
// The wireless server's messages as they come out of the tunnel: STX, source,
// kind, command, length, data, checksum, ETX. The checksum is the sum of
// source, kind, command, length and data modulo 256. Only messages from the
// server (source 0x11) with a right checksum and an ETX are taken; anything
// else is dropped without a word. The decoder keeps its state between calls,
// so a message may arrive in any number of pieces.

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace qln {

struct TunnelMessage {
    std::uint8_t kind = 0;
    std::uint8_t command = 0;
    QByteArray data;
};

class TunnelDecoder {
public:
    static constexpr std::uint8_t kStx = 0x02;
    static constexpr std::uint8_t kEtx = 0x03;
    static constexpr std::uint8_t kServerSource = 0x11;
    // Bytes looked at per call at most.
    static constexpr int kMaxBytesPerCall = 10000;

    using Sink = std::function<void(const TunnelMessage&)>;

    // Decodes up to kMaxBytesPerCall bytes; every message taken goes to
    // `sink` in order. Returns the number of bytes looked at.
    int feed(const std::uint8_t* bytes, int count, const Sink& sink);
    void reset();

private:
    enum State { kWaitStx, kSource, kKind, kCommand, kLength, kData, kChecksum, kEnd };
    State state_ = kWaitStx;
    std::uint8_t sum_ = 0;
    std::uint8_t source_ = 0;
    int length_ = 0;
    TunnelMessage message_;
};

} // namespace qln
