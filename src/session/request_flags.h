#pragma once
// The session's own state bits (its requests are intents: session/intents.h).

#include <array>
#include <cstdint>

namespace qln {

struct RequestBit {
    std::uint8_t byte;
    std::uint8_t mask;
};

namespace req {
constexpr RequestBit kSession{0, 0x01};          // a connection is wanted
constexpr RequestBit kCertificateValid{0, 0x10}; // the device holds an installer certificate
constexpr RequestBit kDeviceLocked{0, 0x20};     // the device is locked to one certificate
constexpr RequestBit kNewIpSent{3, 0x01};        // the identification verifies the new address
constexpr RequestBit kIpChanging{3, 0x02};       // DHCP was switched off: the new address follows
constexpr RequestBit kManualSerial{3, 0x04};     // the serial port was chosen by hand
constexpr RequestBit kCloudKnown{3, 0x20};       // the cloud-service state was read
} // namespace req

struct RequestFlags {
    std::array<std::uint8_t, 5> bytes{};

    bool test(RequestBit b) const { return (bytes[b.byte] & b.mask) != 0; }
    void set(RequestBit b, bool on = true)
    {
        bytes[b.byte] =
            on ? static_cast<std::uint8_t>(bytes[b.byte] | b.mask) : static_cast<std::uint8_t>(bytes[b.byte] & ~b.mask);
    }
    void clear(RequestBit b) { set(b, false); }
    void clearAll() { bytes.fill(0); }
};

} // namespace qln
