#pragma once
// One transport's buffers: the frame being sent (TX area with its running
// checksum) and the bytes received with the reply parser's state.

#include <array>
#include <cstdint>

namespace qln {

enum class Transport : std::int32_t { None = 0, Serial = 1, Tcp = 2 };

enum class DeviceMode : std::int32_t {
    None = 0,
    WirelessServer = 1, // STX frames
    Concentrator = 2,   // angle frames
    Passive = 4,
    ParenCommand = 5, // '(' '&' frame, set for a single frame
    ParenQuery = 6,   // '(' '?' frame, set for a single frame
};

struct LinkBuffer {
    static constexpr int kArea = 5000;

    // flags
    static constexpr std::uint8_t kSocketError = 0x01;
    static constexpr std::uint8_t kReplyComplete = 0x02;

    std::uint8_t flags = 0;
    std::int32_t headerMark = 0;
    std::int32_t txLength = 0;
    std::uint8_t txChecksum = 0;
    // The builder sets this when an append did not fit; the frame is then not sent.
    bool txOverflow = false;
    std::array<std::uint8_t, kArea + 1> tx{};

    std::int32_t parseState = 0;
    std::int32_t rxCount = 0;
    std::int32_t parsePos = 0;
    std::int32_t frameStart = 0;
    std::uint8_t rxChecksum = 0;
    std::uint16_t payloadLength = 0;
    std::uint16_t payloadSeen = 0;
    // The frame being parsed cannot be accepted (decoded area full, bad digits).
    bool frameBad = false;
    std::array<std::uint8_t, kArea> rx{};

    std::int32_t decodedCount = 0;
    std::array<std::uint8_t, kArea> decoded{};
    std::array<char, 5> scratch{};

    // Where the last good reply lies in the RX area: from its '>' to, not
    // including, its carriage return. Set when the reply is dispatched.
    std::int32_t replyStart = 0;
    std::int32_t replyEnd = 0;
    // The bytes before this index arrived before the request now awaited
    // went out (they followed an earlier reply in the same read): an
    // ordinary reply among them answers nothing and is dropped.
    std::int32_t staleBefore = 0;
    // Counts every emptying of the RX area, so that a parse loop notices when
    // a frame was sent from inside a dispatch.
    std::uint32_t rxGeneration = 0;

    bool replyComplete() const { return (flags & kReplyComplete) != 0; }
    bool socketError() const { return (flags & kSocketError) != 0; }
    void setFlag(std::uint8_t f, bool on) { flags = on ? (flags | f) : (flags & ~f); }

    void clear() { *this = LinkBuffer{}; }
};

} // namespace qln
