#pragma once
// The concentrator's commands as the session uses them: their messages on
// failure, the result-code texts of writing commands and the position address.

#include <QString>

#include <cstdint>

namespace qln {

enum class Command {
    Identify,
    OrvanelInfo,
    CloudState,
    Clock,
    ReadDelmaravicUrl,
    Status,
    Diagnostics,
    GetConfig,
    View,
    CardRead,
    CardNext,
    SensorDiagnostics,
    NozzleMap1,
    NozzleMap2,
    CpiMap,
    PamMap,
    WirelessDiagnostics,
    Fuelling,
    Increment,
    NetworkId,
    Certificate,
    Login,
    Logoff,
    PumpConfig,
    WifiNozzle,
    Identifier,
    RemovePump,
    ClearConfig,
    Price,
    UserRequest,
    DisableDhcp,
    SetDelmaravicUrl,
    SetTankServer,
    SetVantorellText,
    SetMqttServer,
    ReadVantorellText,
    ChangeProtocol,
    ChangePointer,
    ReadPointer
};

struct CommandTexts {
    QString headerError; // the reply carried another code
    QString noReply;     // no reply after the resends
    int noReplyMs;       // how long the no-reply message stays
};

const CommandTexts& commandTexts(Command c);

// Text of a result code (the second data character of a write's reply).
QString resultText(char code);

// The four characters that address pump position p (0..47): "0", the board
// digit, the connector letter and the address digit ("01A1" .. "03D4").
QString positionAddress(int position);

// Reply codes
namespace code {
constexpr int kStatus = 0x01;
constexpr int kFuelling = 0x02;
constexpr int kPumpConfig = 0x04;
constexpr int kInfo = 0x05;
constexpr int kIncrement = 0x06;
constexpr int kPrice = 0x07;
constexpr int kClock = 0x0B;
constexpr int kCardRead = 0x0C;
constexpr int kWriteIdentifier = 0x0D;
constexpr int kEraseIdentifier = 0x0E;
constexpr int kIdentify = 0x12;
constexpr int kNozzleSwitch = 0x13;
constexpr int kRemovePump = 0x15;
constexpr int kClearConfig = 0x16;
constexpr int kCardNext = 0x18;
constexpr int kGetConfig = 0x1A;
constexpr int kExtended = 0x1B;
constexpr int kEquipment = 0x1C;
constexpr int kSensorConfig = 0x1D;
constexpr int kSensorRemove = 0x1E;
constexpr int kRecordFile = 0x1F;
constexpr int kUnconfigureNozzle = 0x20;
constexpr int kLogin = 0x21;
constexpr int kCertificateBlock = 0x22;
constexpr int kTunnel = 0x23;
constexpr int kWirelessDiagnostics = 0x25;
constexpr int kView = 0x28;
constexpr int kCpiMap = 0x29;
constexpr int kPreset = 0x31;
constexpr int kNewPrice = 0x32;
constexpr int kServerText = 0x33;
constexpr int kCertificateText = 0x35;
constexpr int kOrvanelInfo = 0x36;
// sub-codes of 0x1B
constexpr int kSubDiagnostics = 0x5A;
constexpr int kSubMap1 = 0x5B;
constexpr int kSubMap2 = 0x5C;
constexpr int kSubMap3 = 0x5D;
constexpr int kSubSensorDiagnostics = 0x5E;
} // namespace code

// Codes of the operator's requests (UserRequest::code).
namespace opcode {
constexpr std::uint8_t kInfo = 0x05; // nozzle information, prices, pointers
constexpr std::uint8_t kWriteIdentifier = 0x0D;
constexpr std::uint8_t kEraseIdentifier = 0x0E;
constexpr std::uint8_t kCardMemory = 0x17;
constexpr std::uint8_t kMasterCard = 0x24;
constexpr std::uint8_t kReadIdentifier = 0x27;
constexpr std::uint8_t kNozzleSwitch = 0x13; // modes, wireless and sensor switches
constexpr std::uint8_t kInversion = 0x19;
constexpr std::uint8_t kEquipment = 0x1C; // equipment commands, pointer synchronisation
constexpr std::uint8_t kSensorConfig = 0x1D;
constexpr std::uint8_t kSensorRemove = 0x1E;
constexpr std::uint8_t kUnconfigureNozzle = 0x20;
constexpr std::uint8_t kCpiSettings = 0x29;
constexpr std::uint8_t kPreset = 0x31;
constexpr std::uint8_t kNewPrice = 0x32;
constexpr std::uint8_t kTerminalCommand = 0xA1; // the terminal's raw command by number
constexpr std::uint8_t kTerminalPreset = 0xA2;  // the terminal's preset
constexpr std::uint8_t kTerminalFrame = 0xA3;   // a frame typed in the terminal, sent as it is
} // namespace opcode

} // namespace qln
