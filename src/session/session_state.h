#pragma once
// The named values of the concentrator session: its states (the numbers of
// the state table, kept so that the code can be read beside it), the access
// modes and the device families.

#include <QLatin1String>
#include <QString>

#include <cstdint>

namespace qln {

namespace sm {
// States of the session. Values are decimal state numbers; reply states
// follow their send states.
enum State : std::uint8_t {
    kIdle = 0,
    kConnect = 1,
    kSettle = 2,
    kIdentify = 3,
    kIdentifyReply = 4,
    kCloudInfo = 5,
    kCloudInfoReply = 6,
    kClock = 7,
    kClockReply = 8,
    kOrvanelInfo = 9,
    kOrvanelInfoReply = 10,
    kDelmaravicUrl = 13,
    kDelmaravicUrlReply = 14,
    kStatus = 15,
    kStatusReply = 16,
    kDiagnostics = 17,
    kDiagnosticsReply = 18,
    kSweepDue = 19,
    kSweep = 20,
    kSweepReply = 21,
    kView = 22,
    kViewReply = 23,
    kCardRead = 24,
    kCardReadReply = 25,
    kCardNext = 26,
    kCardNextReply = 27,
    kSensorDiag = 28,
    kSensorDiagReply = 29,
    kMap1 = 30,
    kMap1Reply = 31,
    kMap2 = 32,
    kMap2Reply = 33,
    kMap3 = 34,
    kMap3Reply = 35,
    kWirelessDiag = 36,
    kWirelessDiagReply = 37,
    kFuelling = 38,
    kFuellingBasicReply = 39,
    kFuellingA1Reply = 40,
    kFuellingA2Reply = 41,
    kIncrement = 42,
    kIncrementReply = 43,
    kWirelessTurn = 44,
    kNetworkId = 45,
    kNetworkIdReply = 46,
    kCertBlock = 47,
    kCertBlockReply = 48,
    kCertText = 49,
    kCertTextReply = 50,
    kLogin = 51,
    kLoginReply = 52,
    kWritePosition = 53,
    kWritePumpReply = 54,
    kWriteWifi = 55,
    kWriteWifiReply = 56,
    kWriteSensor = 57,
    kWriteSensorReply = 58,
    kWriteFree = 59,
    kWriteFreeReply = 60,
    kRemovePosition = 61,
    kRemovePositionReply = 62,
    kFirmwareStart = 65,
    kFirmwareStartReply = 66,
    kFirmwareBlock = 67,
    kFirmwareBlockReply = 68,
    kFirmwareEnd = 69,
    kFirmwareEndReply = 70,
    kFirmwareFinish = 71,
    kErase = 72,
    kEraseReply = 73,
    kRecordFile = 74,
    kRecordStream = 75,
    kImportShort = 76,
    kImportShortReply = 77,
    kImportTable = 78,
    kImportTableReply = 79,
    kClearConfig = 80,
    kClearConfigReply = 81,
    kImportPump = 82,
    kImportPumpReply = 83,
    kImportSensor = 84,
    kImportSensorReply = 85,
    kImportWifi = 86,
    kImportWifiReply = 87,
    kImportPrice = 88,
    kImportPriceReply = 89,
    kUserRequest = 90,
    kUserRequestReply = 91,
    kDisableDhcp = 92,
    kDisableDhcpReply = 93,
    kSetDelmaravic = 94,
    kSetDelmaravicReply = 95,
    kSetTankServer = 96,
    kSetTankServerReply = 97,
    kSetVantorell = 98,
    kSetVantorellReply = 99,
    kSetMqtt = 100,
    kSetMqttReply = 101,
    kReadVantorell = 102,
    kReadVantorellReply = 103,
    kIpStep1 = 104,
    kIpStep1Reply = 105,
    kChangePointer = 106,
    kChangePointerReply = 107,
    kReadPointer = 108,
    kReadPointerReply = 109,
    kIpStep2 = 110,
    kCpiMap1 = 111,
    kCpiMap1Reply = 112,
    kCpiMap2 = 113,
    kCpiMap2Reply = 114,
    kPause = 117,
    kParenCommand = 118,
    kParenResult = 119,
};
} // namespace sm

// What the operator may do: nothing before a login, read only, or edit.
enum class AccessMode : int { None = 0, Consult = 1, Edit = 2 };

// The connected device's family, from its identification.
enum class DeviceFamily : int { Quillon = 0, Other = 1, Orvanel = 2 };

namespace family {
// The family texts of the identification reply.
inline QString quillonText()
{
    return QStringLiteral("Qui");
}
inline QString orvanelText()
{
    return QStringLiteral("Orv");
}
inline bool isOrvanel(const QString& text)
{
    return text == QLatin1String("Orv");
}
} // namespace family

} // namespace qln
