#pragma once
// The concentrator session: one state machine that owns the link while the
// console talks to a concentrator. It connects, identifies the device and
// then polls it in a fixed cycle; between two exchanges its request picker
// starts at most one pending request (an operator command, a configuration
// write, a certificate upload, a record download...). Every exchange is a
// send state and a reply state guarded by a time-out, three resends and the
// command's messages.
//
// step() is called by the session timer and by the reply parser right after
// each good reply. One call runs states until one of them waits (for a reply,
// a deadline or a request), so the cycle runs as fast as the device answers.

#include "link/com_hw.h"
#include "link/link.h"
#include "link/link_ui.h"
#include "link/reply_parser.h"
#include "link/reply_view.h"
#include "link/traffic_log.h"
#include "platform/clock.h"
#include "records/live_fuellings.h"
#include "session/catalogue.h"
#include "session/device_info.h"
#include "session/nozzle_table.h"
#include "session/positions.h"
#include "session/request_flags.h"
#include "session/requests.h"
#include "session/session_ports.h"

#include <QObject>

#include <array>
#include <cstdint>

namespace qln {

// The models the session writes into.
struct SessionModels {
    DeviceInfo device;
    NozzleTable nozzles;
    PositionTable positions;
    LiveFuellings fuellings;
};

// What the windows hand to the request procedures.
struct SessionRequests {
    UserRequest user;
    PumpSetup pumpSetup;
    ServerTarget server;
    CertificateStore certificate;
    RecordFileRequest recordFile;
    PointerRequest pointer;
    QByteArray parenDiagnostics;                  // raw args of the diagnostics command
    std::array<std::uint8_t, 4> newAddress{};     // IP change
    QString secondAddress;                        // the device's other address after a DHCP switch
};

class Session : public QObject, public ReplyHandler, public LinkSessionHooks {
    Q_OBJECT
public:
    // States (values are part of the design: procedures hand them around).
    enum State : std::uint8_t {
        kIdle = 0, kConnect = 1, kSettle = 2, kIdentify = 3, kIdentifyReply = 4,
        kCloudInfo = 5, kCloudInfoReply = 6, kClock = 7, kClockReply = 8,
        kOrvanelInfo = 9, kOrvanelInfoReply = 10,
        kDelmaravicUrl = 13, kDelmaravicUrlReply = 14, kStatus = 15, kStatusReply = 16,
        kDiagnostics = 17, kDiagnosticsReply = 18, kSweepDue = 19, kSweep = 20, kSweepReply = 21,
        kView = 22, kViewReply = 23, kCardRead = 24, kCardReadReply = 25, kCardNext = 26, kCardNextReply = 27,
        kSensorDiag = 28, kSensorDiagReply = 29, kMap1 = 30, kMap1Reply = 31, kMap2 = 32, kMap2Reply = 33,
        kMap3 = 34, kMap3Reply = 35, kWirelessDiag = 36, kWirelessDiagReply = 37,
        kFuelling = 38, kFuellingBasicReply = 39, kFuellingA1Reply = 40, kFuellingA2Reply = 41,
        kIncrement = 42, kIncrementReply = 43, kWirelessTurn = 44,
        kNetworkId = 45, kNetworkIdReply = 46, kCertBlock = 47, kCertBlockReply = 48,
        kCertText = 49, kCertTextReply = 50, kLogin = 51, kLoginReply = 52,
        kWritePosition = 53, kWritePumpReply = 54, kWriteWifi = 55, kWriteWifiReply = 56,
        kWriteSensor = 57, kWriteSensorReply = 58, kWriteFree = 59, kWriteFreeReply = 60,
        kRemovePosition = 61, kRemovePositionReply = 62,
        kFirmwareStart = 65, kFirmwareEnd = 71, kErase = 72, kEraseReply = 73,
        kRecordFile = 74, kRecordStream = 75,
        kImportShort = 76, kImportShortReply = 77, kImportTable = 78, kImportTableReply = 79,
        kClearConfig = 80, kClearConfigReply = 81, kImportPump = 82, kImportPumpReply = 83,
        kImportSensor = 84, kImportSensorReply = 85, kImportWifi = 86, kImportWifiReply = 87,
        kImportPrice = 88, kImportPriceReply = 89,
        kUserRequest = 90, kUserRequestReply = 91, kDisableDhcp = 92, kDisableDhcpReply = 93,
        kSetDelmaravic = 94, kSetDelmaravicReply = 95, kSetTankServer = 96, kSetTankServerReply = 97,
        kSetVantorell = 98, kSetVantorellReply = 99, kSetMqtt = 100, kSetMqttReply = 101,
        kReadVantorell = 102, kReadVantorellReply = 103, kIpStep1 = 104, kIpStep1Reply = 105,
        kChangePointer = 106, kChangePointerReply = 107, kReadPointer = 108, kReadPointerReply = 109,
        kIpStep2 = 110, kCpiMap1 = 111, kCpiMap1Reply = 112, kCpiMap2 = 113, kCpiMap2Reply = 114,
        kPause = 117, kParenCommand = 118, kParenResult = 119,
    };

    static constexpr int kMaxResends = 3;
    static constexpr int kWaitIntervalStart = 901;

    Session(ComHw& hw, LinkControl& link, const Clock& clock, SessionModels& models, QObject* parent = nullptr);
    ~Session() override;

    void setStatusLine(StatusLine* s) { status_ = s; }
    void setUi(SessionUi* ui) { ui_ = ui ? ui : &quietUi_; }
    void setWirelessEngine(WirelessEngine* w) { wireless_ = w ? w : &idleWireless_; }
    void setFirmwareJob(FirmwareJob* f) { firmware_ = f; }
    void setRecordFileJob(RecordFileJob* j) { recordJob_ = j; }
    void setImportSource(ImportSource* s) { import_ = s; }
    void setTrafficLog(TrafficLog* log) { log_ = log; }
    // The line reader that takes a streamed record file.
    void setRecordLineReader(RecordLineReader* reader) { link_.parser().setRecordStream(&transfer_, reader); }
    RecordTransfer& recordTransfer() { return transfer_; }

    // One step (and the steps that follow at once).
    void step();

    // Connection start as the connection dialog does it: resets the session
    // variables and raises the session request. The caller has set the
    // transport, address or port list of the link object.
    void startConnection();
    // "Desconectar": closes the link and forgets the device.
    void disconnect();

    // Requests
    RequestFlags& flags() { return flags_; }
    const RequestFlags& flags() const { return flags_; }
    SessionRequests& requests() { return requests_; }
    // Hands the pending user request over (sets requestReady).
    void submitUserRequest() { flags_.set(req::kUserRequest); }

    // Settings that windows change
    int waitInterval() const { return waitInterval_; }
    void setWaitInterval(int ms);
    bool cardReading() const { return cardReading_; }
    void setCardReading(bool on) { cardReading_ = on; }
    bool ignoreWireless() const { return ignoreWireless_; }
    void setIgnoreWireless(bool on) { ignoreWireless_ = on; }
    int accessMode() const { return accessMode_; }
    void setAccessMode(int mode);

    // What the session knows
    int state() const { return smState_; }
    int nextState() const { return nextState_; }
    int firmwareNumber() const { return firmwareNumber_; }
    const QString& deviceFamily() const { return deviceFamily_; }
    void setDeviceFamily(const QString& f) { deviceFamily_ = f; }
    int familyCode() const { return familyCode_; }
    bool certificateValid() const { return flags_.test(req::kCertificateValid); }
    int timerInterval() const { return timerInterval_; }
    // The session timer's interval: 100 ms while idle or connecting, 1 ms
    // from the link coming up to the first clock reply, 10 ms while polling.
    void setTimerInterval(int ms);
    void clearWirelessProbe() { wirelessProbeDone_ = false; }
    SessionModels& models() { return models_; }

    // ReplyHandler
    void ordinaryReply(LinkBuffer& buffer) override;
    void tunnelMessage(LinkBuffer& tunnel) override;
    // LinkSessionHooks
    void linkClosed() override;
    void connectionAbandoned() override;

Q_SIGNALS:
    void timerIntervalChanged(int ms);
    void stateChanged(int state);
    void connectedChanged(bool connected);

private:
    enum class Await { Waiting, Matched, Failed };

    void run();
    void runPollState();
    bool runProcedureState();
    bool pickRequest();

    // Exchange pattern helpers
    bool beginSend();                  // false (and state 1) when the link is down
    void sent(std::uint8_t replyState, Ms timeout = 0);
    Await awaitReply(Command cmd, int code, int subCode, std::uint8_t sendState);
    void pause(std::uint8_t next);
    void pauseKeepNext();
    void say(const QString& text, std::uint32_t rgb = rgb::kRed, int ms = 2500);
    void headerError(Command c);
    void noReply(Command c);
    std::uint8_t cycleStart() const { return deviceFamily_ == QLatin1String("Orv") ? kOrvanelInfo : kIdentify; }
    Ms replyTimeout() const { return hw_.transport == Transport::Serial ? 1000u : 500u; }
    Ms now() const { return clock_.nowMs(); }
    void extendDeadlineWhileArriving();
    void setState(std::uint8_t s) { smState_ = s; }
    void endOfCycle();

    // Reply evaluations
    void evaluateIdentification(const ReplyView& r);
    void evaluateStatus(const ReplyView& r);
    void evaluateDiagnostics(const ReplyView& r);
    void evaluateFuelling(const ReplyView& r, FuellingLayout layout);
    void evaluateIncrement(const ReplyView& r);
    void sendWirelessProbe();

    // Request procedures
    Await awaitProcedure(Command cmd, int code, int subCode, std::uint8_t sendState);
    void backToCycle();
    void sendUserRequest();
    void evaluateUserRequest(const ReplyView& r);
    void endUserRequest();
    void finishPositionGroup(bool removal);
    void logConfigResult(const QString& prefix, const ReplyView& r);
    bool nextSlot(const std::array<int, 4>& nozzles);
    void sendRecordFile();
    void recordStream();
    void identifierImportStep(bool table);
    void identifierImportReply(bool table);
    void endImport(bool complete);
    void reconnectTo(const QString& host);
    bool quotedTextOk(const QString& text);
    void sendServerAddress(int subCode);
    // 0x13 with the nozzle of the frame and a mode (0x11 wireless on, 0x01 free);
    // the frame has been begun.
    void sendNozzleSwitch(std::uint8_t mode, std::uint8_t replyState);
    // A position's address: ICOM as a hex byte, connector letter, address digit.
    void appendAddress(std::uint8_t icom, char connector, int address);

    ComHw& hw_;
    LinkControl& link_;
    const Clock& clock_;
    SessionModels& models_;
    StatusLine* status_ = nullptr;
    SessionUi quietUi_;
    SessionUi* ui_ = &quietUi_;
    WirelessEngine idleWireless_;
    WirelessEngine* wireless_ = &idleWireless_;
    FirmwareJob* firmware_ = nullptr;
    RecordFileJob* recordJob_ = nullptr;
    ImportSource* import_ = nullptr;
    RecordTransfer transfer_;
    TrafficLog* log_ = nullptr;

    // session variables
    std::uint8_t smState_ = kIdle;
    std::uint8_t nextState_ = kIdle;
    std::uint16_t retryCount_ = 0;
    Ms replyDeadline_ = 0;
    std::int32_t lastRxCount_ = 0;
    Ms waitDeadline_ = 0;
    int waitInterval_ = kWaitIntervalStart;
    RequestFlags flags_;
    int firmwareNumber_ = 0;
    QString deviceFamily_;
    int familyCode_ = 0;
    int accessMode_ = 2;
    Ms sweepDeadline_ = 0;
    int sweepIndex_ = 0;
    int fuelReads_ = 0;
    int cardRounds_ = 0;
    bool cardReading_ = false;
    bool ignoreWireless_ = false;
    bool wirelessProbeDone_ = false;
    int timerInterval_ = 100;
    QString deviceKey_;
    QByteArray cpiPumpMap_;
    int lastFamilyCode_ = -1;
    bool linkUpShown_ = false;

    // procedure variables
    int addressCounter_ = 0;
    int slotCounter_ = 0;
    int frameNozzle_ = 0;
    int importIndex_ = 0;
    int importWritten_ = 0;
    int userReplyCode_ = 0;
    QByteArray importCard_;
    std::array<std::uint8_t, 9> lastCpuData_{};
    SessionRequests requests_;

    // step bookkeeping
    bool inStep_ = false;
    bool stepAgain_ = false;
};

} // namespace qln
