#pragma once
// The concentrator session: one state machine that owns the link while the
// console talks to a concentrator. It connects, identifies the device and
// then polls it in a fixed cycle; between two exchanges its request picker
// starts at most one pending request, whose procedure (src/session/procedures)
// runs its own states and hands the link back. Every exchange goes through
// the one Exchange helper.
//
// step() is called by the session's timer, armed to the next deadline the
// current state waits for, and by the reply parser right after each good
// reply. One call runs states until one of them waits (for a reply, a
// deadline or a request), so the cycle runs as fast as the device answers.
//
// The session speaks through signals; windows connect to what they need.

#include "link/colours.h"
#include "link/com_hw.h"
#include "link/link.h"
#include "link/reply_parser.h"
#include "link/reply_view.h"
#include "link/traffic_log.h"
#include "platform/clock.h"
#include "session/catalogue.h"
#include "session/device_info.h"
#include "session/exchange.h"
#include "session/intents.h"
#include "session/nozzle_table.h"
#include "session/positions.h"
#include "session/request_flags.h"
#include "session/session_ports.h"
#include "session/session_state.h"

#include <QDateTime>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qln {

class CertificateLogin;
class CloudRead;
class FuellingRead;
class IdentifierImport;
class IdentifyProcedure;
class PollSweep;
class WirelessTurn;
class ConfigImport;
class IpChange;
class NetworkIdProcedure;
class ParenCommand;
class PointerProcedure;
class PositionWrite;
class Procedure;
class RecordFileDownload;
class ServerSettings;
class UserRequestProcedure;

// The models the session writes into.
struct SessionModels {
    DeviceInfo device;
    NozzleTable nozzles;
    PositionTable positions;
};

class Session : public QObject, public ReplyHandler, public LinkSessionHooks {
    Q_OBJECT
public:
    static constexpr int kWaitIntervalStart = 901;
    static constexpr int kWaitIntervalMin = 10;
    static constexpr int kWaitIntervalMax = 5000;
    // How often a state without a deadline of its own looks again.
    static constexpr Ms kFallbackWakeMs = 10;

    Session(ComHw& hw, LinkControl& link, const Clock& clock, SessionModels& models, QObject* parent = nullptr);
    ~Session() override;

    void setWirelessEngine(WirelessEngine* w) { wireless_ = w ? w : &idleWireless_; }
    // Where the fuellings read while polling go; without one none are read.
    void setFuellingSink(FuellingSink* s) { fuellings_ = s ? s : &idleFuellings_; }
    FuellingSink* fuellingSink() const { return fuellings_ == &idleFuellings_ ? nullptr : fuellings_; }
    // The firmware transfer: its procedure runs states 65-73 once a boot file
    // is open.
    void setFirmwareJob(FirmwareJob* f) { firmware_ = f; }
    // Registers a procedure that lives outside the session (the firmware
    // transfer) as the owner of its states.
    void addProcedure(Procedure& p) { own(p); }
    // The file of the import being run (or last run), for its procedure.
    ImportSource* importSource() const { return import_; }
    // An import job is going away: its waiting requests end, and a running
    // import no longer reads from it.
    void forgetImport(const ImportSource* source);
    void setTrafficLog(TrafficLog* log) { log_ = log; }
    TrafficLog* trafficLog() const { return log_; }
    // The line reader that takes a streamed record file.
    void setRecordLineReader(RecordLineReader* reader);
    RecordTransfer& recordTransfer() { return transfer_; }

    // One step (and the steps that follow at once).
    void step();
    // Milliseconds until the current state wants its next step (-1: not
    // before an event wakes it).
    int wakeIn() const;

    // Connection start as the connection dialog does it: resets the session
    // variables and raises the session request. The caller has set the
    // transport, address or port list of the link object.
    void startConnection();
    // "Desconectar": closes the link and forgets the device.
    void disconnect();
    // A device answered and the link is up (the operator may send commands).
    // This is the one link state every window and the status bar read; it
    // is told by liveChanged() when it changes.
    bool connected() const
    {
        return testConnected_ || (linkUpShown_ && answered_ && smState_ >= sm::kIdentify && link_.linkUp());
    }
    // When the device last answered (wall-clock time, for "última leitura").
    const QDateTime& lastAnswer() const { return lastAnswer_; }
    // Window tests drive the session by hand, without a device: they tell it
    // to take itself for connected.
    void setConnectedForTesting(bool on = true)
    {
        testConnected_ = on;
        connectionUp_ = true;
        noteLive();
    }
    // Tests set the state bits a device would have reported.
    void setStateBitForTesting(RequestBit bit, bool on = true) { flags_.set(bit, on); }

    // The session's own state bits (read only: session wanted, certificate
    // valid, device locked, new IP sent, IP changing, manual serial, cloud
    // known).
    const RequestFlags& flags() const { return flags_; }
    // A connection is wanted (the session is not idle for good).
    bool sessionWanted() const { return flags_.test(req::kSession); }
    bool deviceLocked() const { return flags_.test(req::kDeviceLocked); }
    bool cloudKnown() const { return flags_.test(req::kCloudKnown); }
    // An IP change is under way (sent, or waiting for the device again).
    bool ipChangePending() const
    {
        return intents_.holds(IntentKind::ChangeIp) || flags_.test(req::kIpChanging) || flags_.test(req::kNewIpSent);
    }
    // The connection dialog's choice: the serial port was picked by hand (a
    // silent device then ends the session instead of reconnecting).
    void setManualSerial(bool byHand) { flags_.set(req::kManualSerial, byHand); }
    // The device's second address, where the console reconnects after an IP
    // change turned DHCP off (empty when the connection dialog knows none).
    void setSecondAddress(const QString& host) { secondAddress_ = host; }
    const QString& secondAddress() const { return secondAddress_; }

    // The one door: every request the session sends for a window, a job or
    // itself is an intent (session/intents.h). A window's request made
    // before any device identified itself, or without a connection, is
    // refused at once and the status line says so; a job's request
    // (`waitsForDevice`) made then waits and binds to the first device that
    // identifies itself. A request without anything to send (a command with
    // code 0) is refused. One submitted while others wait or one is in
    // flight queues behind them (the status line says so for an operator's
    // command). `done` receives this request's own evaluated answer (never
    // another's), and is called only while `context` lives when one is
    // given. Every intent is bound to the device (and, unless its binding
    // says Device, the connection) it was chosen for and is never sent to
    // another.
    Submitted submit(Intent intent);
    // An operator's command: `requester` names the window or job that asked.
    Submitted submit(const UserRequest& request, const QString& requester, IntentDone done = {},
                     QObject* context = nullptr);
    const IntentQueue& intents() const { return intents_; }
    // Whether a request of this kind waits or is in flight ("is a write
    // pending?").
    bool pending(IntentKind kind) const { return intents_.holds(kind); }
    // Ends the waiting requests of this kind unsent (no message but `why`
    // to their submitters).
    void withdraw(IntentKind kind, const QString& why);
    // The operator's command submitted last and not yet ended (empty when
    // none).
    UserRequest newestIntent() const
    {
        for (auto it = intents_.waiting().rbegin(); it != intents_.waiting().rend(); ++it)
            if (it->kind == IntentKind::User)
                return it->user();
        return intents_.inFlight() ? intents_.inFlight()->user() : UserRequest{};
    }
    // The operator's command in flight (empty when none): messages name its
    // nozzle.
    const UserRequest& userInFlight() const
    {
        static const UserRequest none;
        return intents_.inFlight() ? intents_.inFlight()->user() : none;
    }
    // Window tests drop what they queued without a device to answer it.
    void clearIntentsForTesting()
    {
        intents_.takeAllWaiting();
        intents_.finishInFlight();
        parked_ = false;
    }
    // The text of a refusal for want of a connection.
    static QString noConnectionText() { return QStringLiteral("Não há conexão com o concentrador !"); }
    // The text of a window's request refused before any device identified
    // itself.
    static QString notIdentifiedText(const QString& quotedLabel)
    {
        return QStringLiteral("Erro: nenhum concentrador se identificou ainda; o comando ") + quotedLabel
               + QStringLiteral(" não foi enviado.");
    }
    // The connection the session is on: a new number after every
    // disconnection or lost link, so that nothing chosen on one connection
    // is carried to the next.
    std::uint64_t connectionId() const { return connection_; }
    // The serial number of the identified device (empty before the first
    // identification).
    const QString& deviceSerial() const { return deviceKey_; }
    // Whether a job chosen for this device on this connection may still go
    // on: the same connection, and the same device when one was known.
    bool stillOn(const QString& serial, std::uint64_t connection) const
    {
        return connection == connection_ && (serial.isEmpty() || serial == deviceKey_);
    }

    // Settings that windows change
    int waitInterval() const { return waitInterval_; }
    void setWaitInterval(int ms);
    bool cardReading() const { return cardReading_; }
    void setCardReading(bool on) { cardReading_ = on; }
    bool ignoreWireless() const { return ignoreWireless_; }
    void setIgnoreWireless(bool on) { ignoreWireless_ = on; }
    // "Pausar terminal": once connected, the session stops between two
    // exchanges (a reply already awaited is still taken) until let go.
    void setHeld(bool on);
    bool held() const { return held_; }
    AccessMode accessMode() const { return accessMode_; }
    void setAccessMode(AccessMode mode);
    bool editing() const { return accessMode_ == AccessMode::Edit && certificateValid(); }

    // What the session knows
    std::uint8_t state() const { return smState_; }
    std::uint8_t nextState() const { return nextState_; }
    int firmwareNumber() const { return firmwareNumber_; }
    const QString& deviceFamily() const { return deviceFamily_; }
    void setDeviceFamily(const QString& f) { deviceFamily_ = f; }
    bool orvanel() const { return family::isOrvanel(deviceFamily_); }
    DeviceFamily familyCode() const { return familyCode_; }
    bool certificateValid() const { return flags_.test(req::kCertificateValid); }
    void clearWirelessProbe() { wirelessProbeDone_ = false; }
    SessionModels& models() { return models_; }
    // The firmware window's gates from the identification.
    bool appBootloaderAllowed() const;
    bool frequencyControlAllowed() const;

    // --- for the request procedures ---
    // The intent the picker started (null when none).
    const Intent* inFlight() const { return intents_.inFlight(); }
    // Its arguments, when they are a T.
    template <class T> const T* inFlightArgs() const
    {
        return intents_.inFlight() ? intents_.inFlight()->get<T>() : nullptr;
    }
    // The intent in flight has left (its answer is now awaited).
    void intentSent() { intents_.markSent(); }
    // The intent in flight ended with `result`; the next one waiting gets
    // its turn.
    void finishIntent(const IntentResult& result);
    // The intent in flight goes on after the reconnection it caused (an IP
    // change): it ends at the next identification of its device.
    void parkUntilIdentified() { parked_ = true; }
    // A follow-up of the session's own, bound as the intent in flight is
    // (the read-back after an import, the server text after the cloud state).
    void submitFollowUp(IntentKind kind, IntentArgs args, const QString& label);

    // The request procedures, for the windows that follow them.
    CertificateLogin& certificateLogin() { return *certificate_; }
    PositionWrite& positionWrite() { return *positionWrite_; }
    UserRequestProcedure& userRequest() { return *userRequest_; }
    PointerProcedure& pointers() { return *pointers_; }
    RecordFileDownload& recordFile() { return *recordFile_; }
    IdentifierImport& identifierImport() { return *identifierImport_; }
    ConfigImport& configImport() { return *configImport_; }
    FuellingRead& fuellingRead() { return *fuellingRead_; }

    // ReplyHandler
    void ordinaryReply(LinkBuffer& buffer) override;
    void staleReply(const LinkBuffer& buffer) override;
    void tunnelMessage(LinkBuffer& tunnel) override;
    void streamProgress() override;
    // LinkSessionHooks
    void linkClosed() override;
    void connectionAbandoned() override;

    // --- for the request procedures ---
    ComHw& hw() { return hw_; }
    LinkControl& link() { return link_; }
    Exchange& exchange() { return exchange_; }
    WirelessEngine& wireless() { return *wireless_; }
    Ms now() const { return clock_.nowMs(); }
    Ms replyTimeout() const { return hw_.transport == Transport::Serial ? 1000u : 500u; }
    void setState(std::uint8_t s) { smState_ = s; }
    // Begins a frame; false (and state 1) when the link is down.
    bool beginSend();
    // Sends code [sub-code] [argument text] and awaits the reply in
    // `replyState`; false (and state 1) when the link is down.
    bool request(std::uint8_t replyState, int code, int subCode = -1, QByteArrayView args = {});
    // Pause (state 117) for waitInterval, then `next`.
    void pause(std::uint8_t next);
    // State 117 without a new pause or next state: goes on with what an
    // earlier pause left.
    void pauseKeepNext() { smState_ = sm::kPause; }
    void setNextState(std::uint8_t s) { nextState_ = s; }
    // Back to the poll cycle at its start; the pause is not renewed.
    void backToCycle();
    // Where a new poll cycle starts: 9 for an Orvanel controller, else 3.
    std::uint8_t cycleStart() const { return orvanel() ? sm::kOrvanelInfo : sm::kIdentify; }
    // A job for the wireless engine: quiet log, five seconds, state 44.
    void handToWireless();
    // The fuelling read handed the link back: the cycle ends. With a backlog
    // left on the device the next cycle starts without the pause.
    void fuellingReadEnded(bool backlog);
    // Pause, then a new cycle (at once when records wait on the device).
    void cyclePause();
    // Closes a TCP link so that the session reconnects, to `host` when given.
    void reconnectTo(const QString& host);
    void say(const QString& text, std::uint32_t rgb = rgb::kRed, int ms = 2500);
    void headerError(Command c);
    void noReply(Command c);

    // --- for the poll cycle's procedures ---
    // The request picker, run before a poll request: true when a pending
    // request took its place.
    bool pickPending() { return pickRequest(); }
    // The identification reply: the device, its serial number, its
    // certificate state and the IP change under way.
    void identificationReply(const ReplyView& r) { evaluateIdentification(r); }
    // After the wireless diagnostics: the fuelling read, or the end of the
    // cycle.
    void afterWirelessDiagnostics();
    // The end of the current pause or wireless turn.
    Ms waitDeadline() const { return waitDeadline_; }
    // No position talks over the wireless network: wake a wireless server
    // that may be waiting behind the concentrator (once per connection).
    bool wirelessProbeDone() const { return wirelessProbeDone_; }
    void setWirelessProbeDone() { wirelessProbeDone_ = true; }
    void sendWirelessProbe();

Q_SIGNALS:
    // A message for the status line (text, 0xRRGGBB, duration, font size or 0).
    void statusMessage(const QString& text, quint32 rgb, int durationMs, int fontSize);
    void stateChanged(int state);
    // The link came up (connected menus) or the session ended.
    void connectedChanged(bool connected);
    // connected() changed: the device is live, or it is not answering (a lost
    // link, a reconnection, the end of the session).
    void liveChanged(bool live);
    // The serial port picked by hand never answered: the session ended.
    void serialPortFailed();
    // An identification reply was read; `newDevice` when its key changed.
    void identified(const qln::Identification& id, bool newDevice);
    // The device's certificate state as the last identification told it.
    void certificateStateChanged(bool valid, bool locked);
    // The family changed: the configuration editor sets itself up again.
    void familyChanged(int familyCode);
    // A controller-family device runs firmware that must be upgraded.
    void firmwareUpgradeNeeded();
    // A firmware transfer was requested without a boot file.
    void bootFileMissing();
    // A card read by the identifier window's card reading.
    void cardRead(const QString& line);
    // The access mode changed.
    void accessModeChanged(qln::AccessMode mode);
    // The session wants its next step in `ms` milliseconds.
    void wakeWanted(int ms);
    // A fuelling read could not be kept: it stays on the device.
    void fuellingNotStored(const QString& why);
    // A connection on which a device had answered ended (disconnection, a
    // lost or abandoned link, another device): every job bound to it ends,
    // and nothing it asked for goes to the next one.
    void connectionLost();
    // An intent was queued, started or ended (the queue's length changed).
    void intentsChanged();

private:
    friend class CloudRead;
    friend class IdentifyProcedure;
    friend class IpChange;
    // The picker's start of each kind: the first state, or 0 when the
    // request cannot start (it was ended with its reason).
    using PickRow = std::function<std::uint8_t(const Intent&)>;

    void run();
    int wakeInState() const;
    void runPollState();
    bool pickRequest();
    void own(Procedure& p);
    void ownPollCycle();
    void abortProcedures();
    // The connection is over: intents end with their messages, the requests
    // bound to the device are dropped, connectionLost() is emitted.
    void endConnection(const QString& reason);
    void endIntents(const QString& reason);
    // Whether a waiting intent may start here and now.
    bool mayStart(const Intent& i) const;
    // The in-flight intent's procedure ended without a result.
    void reapInFlight();
    void endIntent(const Intent& i, const QString& text, IntentEnd end);
    // Binds the waiting jobs' requests to the device just identified, and
    // ends those chosen for another device.
    void deviceIdentified(bool newDevice);
    // Narrow setters of the procedures that own these bits.
    void noteCloudKnown() { flags_.set(req::kCloudKnown); }
    void noteIpChanging() { flags_.set(req::kIpChanging); }
    void noteNewIpSent() { flags_.set(req::kNewIpSent); }
    void endOfCycle();
    // The pause after a cycle (none once when a backlog of fuellings waits).
    bool holding() const;
    // Tells liveChanged() when connected() is no longer what was told.
    void noteLive();

    // Reply evaluations
    void evaluateIdentification(const ReplyView& r);

    ComHw& hw_;
    LinkControl& link_;
    const Clock& clock_;
    SessionModels& models_;
    Exchange exchange_;
    WirelessEngine idleWireless_;
    WirelessEngine* wireless_ = &idleWireless_;
    FuellingSink idleFuellings_;
    FuellingSink* fuellings_ = &idleFuellings_;
    FirmwareJob* firmware_ = nullptr;
    ImportSource* import_ = nullptr;
    RecordTransfer transfer_;
    TrafficLog* log_ = nullptr;

    // session variables
    std::uint8_t smState_ = sm::kIdle;
    std::uint8_t nextState_ = sm::kIdle;
    Ms waitDeadline_ = 0;
    int waitInterval_ = kWaitIntervalStart;
    RequestFlags flags_;
    int firmwareNumber_ = 0;
    QString deviceFamily_;
    DeviceFamily familyCode_ = DeviceFamily::Quillon;
    AccessMode accessMode_ = AccessMode::Edit;
    bool cardReading_ = false;
    bool ignoreWireless_ = false;
    bool held_ = false;
    bool wirelessProbeDone_ = false;
    QString deviceKey_;
    int lastFamilyCode_ = -1;
    bool linkUpShown_ = false;
    bool testConnected_ = false;
    bool liveTold_ = false;
    bool answered_ = false; // the device answered since the link came up
    QDateTime lastAnswer_;
    bool fuellingBacklog_ = false; // the fuelling read left records waiting
    bool firmwareCheckPending_ = false;
    Ms firmwareCheckAt_ = 0;
    bool firmwareMessageShown_ = false;

    IntentQueue intents_;
    QString secondAddress_;
    bool parked_ = false;            // the intent in flight waits for an identification
    std::uint64_t identifiedOn_ = 0; // the connection on which the device identified itself
    std::uint64_t connection_ = 1;
    bool connectionUp_ = false; // a device answered on this connection

    // procedures
    std::unique_ptr<CloudRead> cloud_;
    std::unique_ptr<NetworkIdProcedure> networkId_;
    std::unique_ptr<CertificateLogin> certificate_;
    std::unique_ptr<PositionWrite> positionWrite_;
    std::unique_ptr<RecordFileDownload> recordFile_;
    std::unique_ptr<IdentifierImport> identifierImport_;
    std::unique_ptr<ConfigImport> configImport_;
    std::unique_ptr<UserRequestProcedure> userRequest_;
    std::unique_ptr<IpChange> ipChange_;
    std::unique_ptr<ServerSettings> serverSettings_;
    std::unique_ptr<PointerProcedure> pointers_;
    std::unique_ptr<ParenCommand> paren_;
    std::unique_ptr<FuellingRead> fuellingRead_;
    std::unique_ptr<IdentifyProcedure> identification_;
    std::unique_ptr<PollSweep> pollSweep_;
    std::unique_ptr<WirelessTurn> wirelessTurn_;
    std::array<Procedure*, 256> owner_{};
    std::array<PickRow, kIntentKinds> picker_;

    // step bookkeeping
    bool inStep_ = false;
    bool stepAgain_ = false;
};

} // namespace qln
