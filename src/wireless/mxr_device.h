#pragma once
// The wireless network's devices as the server lists them: one entry per
// socket, the table of 100 entries indexed by the socket index the server
// reports, the socket record that fills an entry, and the texts every window
// shows of a device (kind, version, MAC, channel, lock state).

#include "platform/clock.h"
#include "session/name_tables.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>

namespace qln {

// Kind bits of a device.
namespace kind {
constexpr std::uint8_t kRepeater = 0x04;
constexpr std::uint8_t kClassMask = 0x70; // bits 4-6
constexpr std::uint8_t kTerminal = 0x10;
constexpr std::uint8_t kTcu = 0x20;
} // namespace kind

struct MxrDevice {
    std::uint8_t kind = 0; // 0: the entry is free
    std::uint8_t signalRaw = 0;
    int signalPercent = 0;
    std::uint16_t address = 0;
    std::uint16_t previousAddress = 0; // the address the last refresh drew
    std::uint16_t parentAddress = 0;
    bool fresh = false;
    std::array<std::uint8_t, 8> mac{};
    QString macText;
    std::uint8_t lock = 0; // 0 unlocked, 1 locked, 2 semi-locked
    std::uint8_t version = 0;
    QString versionText;
    std::uint8_t pump = 0;
    std::array<std::uint8_t, 4> nozzleFlags{};
    std::array<std::uint8_t, 4> nozzleVersions{};
    std::uint8_t detectorVersion = 0;
    Ms expiresAt = 0;

    bool occupied() const { return kind != 0; }
    bool repeater() const { return (kind & kind::kRepeater) != 0; }
    bool terminal() const { return !repeater() && (kind & kind::kClassMask) == kind::kTerminal; }
    bool tcu() const { return !repeater() && (kind & kind::kClassMask) == kind::kTcu; }
    // Any other client that is no pump board.
    bool client() const { return !repeater() && (kind & kind::kClassMask) != 0 && !terminal() && !tcu(); }
    // A pump-side CPU board: none of the repeater or class bits.
    bool cpuBoard() const { return occupied() && (kind & (kind::kRepeater | kind::kClassMask)) == 0; }
    // The force and quality nibbles of the signal byte (0..15 each).
    int force() const { return signalRaw >> 4; }
    int quality() const { return signalRaw & 0x0F; }
    // Nozzle slot 0..3 is served over the wireless network.
    bool nozzleWireless(int slot) const { return (nozzleFlags[static_cast<std::size_t>(slot)] & 0x0F) == 1; }
};

// ceil(h * 100 / 15) of the signal byte's high nibble.
int signalPercentOf(std::uint8_t signalRaw);
// A version byte as its two nibbles joined by a dot ("1.7"); "1.0" for 0.
QString versionText(std::uint8_t version);
// Eight groups of two upper-case hexadecimal digits joined by ':'.
QString macText(const std::array<std::uint8_t, 8>& mac);
// Four upper-case hexadecimal digits.
QString addressText(std::uint16_t address);
// The grid's kind text: "Repetidor", "Terminal", "TCU", "Cliente", "KTB CPU"
// or "KTB CPU MASTER" (boards from version 1.6 on).
QString deviceKindText(const MxrDevice& d);
// The operating frequency of a radio channel as the windows show it
// ("2,405 GHz" for channel 11); channels outside 11..26 show "2,480 GHz".
QString frequencyText(int channel);

// ChannelText and LockText are shared with the event descriptions
// (session/name_tables.h).

// A socket record's data (kind 0x20, command 0x03). Fields that the record
// is too short to hold read as absent; nothing past its end is read.
struct SocketRecord {
    // The 2-byte form with a zero second byte: the socket is empty.
    static bool isEmptySocket(QByteArrayView data);
    // The record holds at least the fields up to the MAC and version.
    static bool complete(QByteArrayView data);
    // Writes the record into `d` (not `fresh` nor `expiresAt`).
    static void decode(QByteArrayView data, MxrDevice& d);
    static constexpr int kMinimumSize = 16;
};

class DeviceTable {
public:
    static constexpr int kDevices = 100;
    static constexpr std::uint8_t kNotFound = 255;

    MxrDevice& operator[](int i) { return devices_[static_cast<std::size_t>(i)]; }
    const MxrDevice& operator[](int i) const { return devices_[static_cast<std::size_t>(i)]; }
    static bool valid(int i) { return i >= 0 && i < kDevices; }

    // The first listed device whose MAC text equals `mac` (either case), or
    // 255.
    std::uint8_t findByMac(const QString& mac) const;
    // The first listed device with this address, or -1.
    int findByAddress(std::uint16_t address) const;
    int listed() const;
    void clear() { devices_ = {}; }

private:
    std::array<MxrDevice, kDevices> devices_{};
};

} // namespace qln
