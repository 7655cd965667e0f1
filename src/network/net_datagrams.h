#pragma once
// The discovery datagrams as the console sees them: the announce it sends,
// the description text a device answers with, the two network commands and
// the command result a device sends back. Pure functions, no sockets, so that
// every rule is tested on byte tables.

#include "network/net_text.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qln {

namespace discovery {

constexpr std::uint16_t kPort = 2362;
constexpr char kGroupAddress[] = "224.0.5.128";
// What the console sends to make devices describe themselves (no terminator).
constexpr char kAnnounce[] = "Tracker";
// Longer datagrams are dropped unread.
constexpr int kMaxDatagram = 5000;

// Command and result framing.
constexpr char kCommandMagic[] = "DIGI";
constexpr std::uint8_t kSetNetworkCommand = 0x03;
constexpr std::uint8_t kRestoreCommand = 0x07;
constexpr int kSetNetworkSize = 26;
constexpr int kRestoreSize = 14;

// Command results: the kinds the console reports, the success text at
// kResultTextOffset and the MAC of the replying device at kResultMacOffset.
constexpr std::uint8_t kResultSettingsSaved = 4;
constexpr std::uint8_t kResultRestarted = 6;
constexpr std::uint8_t kResultDefaultsRestored = 8;
constexpr std::uint8_t kResultRejected = 255;
constexpr int kResultKindOffset = 5;
constexpr int kResultTextOffset = 13;
constexpr int kResultMacOffset = 38;
constexpr int kResultMinSize = 44;
constexpr char kResultSuccessText[] = "Operation Successful";

// Description lines.
constexpr int kDescriptionLines = 11;
constexpr int kDescriptionMinLines = 8;

// What the network-settings command sets on a device.
struct NetworkSettings {
    bool dhcp = false;
    char hostLetter = 'A'; // 'A' to 'F'
    Ipv4Octets ip{};
    Ipv4Octets mask{};
    Ipv4Octets gateway{};
};

// 26 bytes: "DIGI", 00 03, '1'/'0' (DHCP), host-name letter, IP, mask, gateway,
// the six octets of the target's MAC.
QByteArray buildSetNetworkConfig(const NetworkSettings& settings, std::uint64_t mac);
// 14 bytes: "DIGI", 00 07, 00 00, the six octets of the target's MAC.
QByteArray buildRestoreConfig(std::uint64_t mac);

enum class DatagramKind { Ignored, CommandResult, Description };
// By the first bytes: "DIGI" is a command result, "QUILLON" or "Orvanel" a
// device description, anything else is ignored.
DatagramKind classify(QByteArrayView datagram);

// The lines of a description text: the text ends at its first zero byte and
// breaks at LF or CR LF; a final line break does not start another line.
QStringList descriptionLines(QByteArrayView datagram);

struct CommandResult {
    std::uint8_t kind = 0;
    std::uint64_t mac = 0; // first octet in the lowest byte
};
// A result the console reports: long enough to hold every field it reads,
// "DIGI", the success text in place and one of the four known kinds.
// Anything else gives no value.
std::optional<CommandResult> parseCommandResult(QByteArrayView datagram);
// The operator's text for a result, and its colour (0xRRGGBB).
QString commandResultText(const CommandResult& result);
std::uint32_t commandResultColour(const CommandResult& result);

} // namespace discovery

// One device of the discovery table.
struct NetTrackerDevice {
    QString ipText;       // sender of the last description
    QString macText;      // line 1 as received
    QString hostName;     // line 0
    QString serialText;   // line 3
    QString versionText;  // line 4
    QString dateText;     // line 5 (not interpreted)
    QString maskText;     // line 6
    QString gatewayText;  // line 7
    QString dhcpText;     // line 8
    QString address1Text; // line 9, a dotted address the device reports
    QString address2Text; // line 10, a second dotted address
    Ipv4Octets ip{};
    std::uint64_t mac = 0;
    std::int8_t hostKey = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t versionNumber = 0;
    double date = 0; // no device sends a usable date: stays 0
    Ipv4Octets mask{};
    Ipv4Octets gateway{};
    bool dhcp = false;
    Ms expiresAt = 0;

    // Same content in every field a list shows (the expiry aside).
    bool sameListing(const NetTrackerDevice& o) const;
};

// Fills the description fields of `device` from the 11 lines of a
// description and the sender's address; `mac` must be line 1 already parsed.
void fillDevice(NetTrackerDevice& device, const QStringList& lines, const Ipv4Octets& sender, std::uint64_t mac);

// Sort key of the host name: the character after "QUILLON" and its separator
// for names that start with 'Q', 5 for names that start with 'Z', else 0.
std::int8_t hostKeyOf(const QString& hostName);
// The 8 characters after the first of the serial text as a number, 0 when
// they are not one.
std::uint32_t serialNumberOf(const QString& serialText);

} // namespace qln
