#pragma once
// The session's pending requests and state bits: five bytes of flags.

#include <array>
#include <cstdint>

namespace qln {

struct RequestBit {
    std::uint8_t byte;
    std::uint8_t mask;
};

namespace req {
constexpr RequestBit kSession{0, 0x01};          // a connection is wanted
constexpr RequestBit kCertificate{0, 0x04};      // upload the certificate blocks
constexpr RequestBit kCertificateText{0, 0x08};  // upload the certificate as text
constexpr RequestBit kCertificateValid{0, 0x10}; // the device holds an installer certificate
constexpr RequestBit kDeviceLocked{0, 0x20};     // the device is locked to one certificate
constexpr RequestBit kWritePosition{0, 0x40};
constexpr RequestBit kRemovePosition{0, 0x80};
constexpr RequestBit kLogoff{1, 0x02};
constexpr RequestBit kNetworkId{1, 0x04};
constexpr RequestBit kFirmware{1, 0x08};
constexpr RequestBit kFirmwareErase{1, 0x10};
constexpr RequestBit kRecordFile{1, 0x20};
constexpr RequestBit kUserRequest{1, 0x40}; // requestReady
constexpr RequestBit kChangeIp{1, 0x80};
constexpr RequestBit kSetTankServer{2, 0x02};
constexpr RequestBit kReadCloud{2, 0x04};
constexpr RequestBit kReadVantorell{2, 0x08};
constexpr RequestBit kReadDelmaravic{2, 0x10};
constexpr RequestBit kSetDelmaravic{2, 0x20};
constexpr RequestBit kSetVantorell{2, 0x40};
constexpr RequestBit kSetMqtt{2, 0x80};
constexpr RequestBit kNewIpSent{3, 0x01}; // state 4 verifies the new address
constexpr RequestBit kIpChanging{3, 0x02};
constexpr RequestBit kManualSerial{3, 0x04}; // the serial port was chosen by hand
constexpr RequestBit kImport{3, 0x10};
constexpr RequestBit kCloudKnown{3, 0x20};
constexpr RequestBit kChangePointer{3, 0x40};
constexpr RequestBit kReadPointer{3, 0x80};
constexpr RequestBit kParenDiagnostics{4, 0x01};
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
