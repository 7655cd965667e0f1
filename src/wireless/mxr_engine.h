#pragma once
// The wireless network engine: slice by slice, in the session's wireless
// turn, it identifies the network's server, reads its frequency settings and
// list header, lists the devices ("sockets") into the table of 100 entries,
// configures pump boards and sends the lock commands of the move stack. Its
// messages go out through the tunnel (0x23 0x5C, server 0x10) and come back
// through Session::tunnelMessage.
//
// The engine owns no link and no timer: step() runs one step and says
// whether it wants the next one in this turn (2), has nothing more to do
// (0) or ended with an error or a finished operator action (1). Its step
// survives between turns, so one pass over the network spreads over many
// poll cycles. wakeIn() tells the session's timer when the next step is due.
//
// The wireless window's own server commands are queued here and leave in
// the engine's turn, between two of its exchanges, so that no frame ever
// crosses an exchange of the session.

#include "platform/clock.h"
#include "session/session_ports.h"
#include "wireless/mxr_device.h"
#include "wireless/server_status.h"
#include "wireless/tunnel_decoder.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace qln {

class Session;

// A command of the wireless window for the server (or for the concentrator).
struct ServerCommand {
    // The server command (command, length, data: what follows 0x23 0x5C
    // 0x10), or with `concentrator` the payload text of a plain frame.
    QByteArray bytes;
    bool concentrator = false;
    bool skipReply = false;  // the frame's answer is not dispatched
    bool logIt = false;      // the traffic log is switched on for it
    int afterPreviousMs = 0; // at least this long after the command before it
    int thenStep = -1;       // the engine continues at this step once it is sent
    QString label;           // what the window said it sends
};

class MxrEngine : public QObject, public WirelessEngine {
    Q_OBJECT
public:
    enum Step : std::uint8_t {
        kIdle = 0,
        kIdentify = 1,
        kIdentifyReply = 2,
        kFrequency = 3,
        kFrequencyReply = 4,
        kListHeader = 5,
        kListHeaderReply = 6,
        kPushedSocket = 7,
        kNextSocket = 8,
        kSocketReply = 9,
        kCpuConfig = 10,
        kCpuConfigReply = 11,
        kMove = 15,
        kWait = 16,
    };
    enum Result { kDone = 0, kFailed = 1, kBusy = 2 };

    static constexpr int kMaxResends = 3;
    static constexpr int kLastSocketIndex = 254;
    static constexpr int kQueuedMessages = 64;

    explicit MxrEngine(Session& session, QObject* parent = nullptr);
    ~MxrEngine() override;

    // WirelessEngine
    int step() override;
    void requestRun() override { runRequest_ = true; }
    void requestCpuConfig(const QString& mac, int index, int pump, const std::array<std::uint8_t, 9>& data) override;
    int deviceIndexOfMac(const QString& mac) const override;
    void receiveTunnel(LinkBuffer& tunnel) override;
    std::uint8_t networkId() const override;
    Ms wakeIn(Ms now) const override;

    // The first listed device whose MAC text is `mac`, or 255.
    std::uint8_t FindDeviceByMac(const QString& mac) const { return table_.findByMac(mac); }

    const DeviceTable& devices() const { return table_; }
    DeviceTable& devices() { return table_; }
    const ServerStatus& server() const { return server_; }
    std::uint8_t serverVersion() const { return serverVersion_; }
    std::uint8_t currentStep() const { return step_; }
    std::uint8_t nextStep() const { return nextStep_; }
    int announced() const { return announced_; }
    int socketIndex() const { return socketIndex_; }
    bool runRequested() const { return runRequest_; }
    // Channels the configuration editor offers: 8 before server version
    // 1.5, else 12.
    int channelCount() const { return serverVersion_ < 0x15 ? 8 : 12; }
    // The serial line's requirements that are not met, as the configuration
    // editor shows them in place of its device grid; empty when all are met.
    const QString& requirementsText() const { return requirements_; }

    // Zeroes everything (start-up).
    void reset();
    // The engine's next slice starts at this step (the window re-reads the
    // frequency settings after changing them).
    void goToStep(std::uint8_t s);

    // --- the move stack (lock manager) ---
    void pushMove(std::uint16_t address);
    void clearMoves() { moves_.clear(); }
    const std::vector<std::pair<std::uint8_t, std::uint8_t>>& moves() const { return moves_; }
    void setMovePending() { movePending_ = !moves_.empty(); }
    bool movePending() const { return movePending_; }
    // 0 unlock, 1 lock, 2 semi-lock (the lock tool dropped last).
    void setMoveMode(int mode) { moveMode_ = mode; }
    int moveMode() const { return moveMode_; }
    // The move command's mode byte for an address's low byte.
    static std::uint8_t moveModeByte(int moveMode, std::uint8_t low);

    // --- the wireless window's commands ---
    // Queued for the next moment in the engine's turn; dropped when the link
    // is down.
    bool queueCommand(const ServerCommand& c);
    std::size_t queuedCommands() const { return outbox_.size(); }
    // The network id digit chosen in the wireless window (0..15).
    void setNetworkIdDigit(int digit);
    int networkIdDigit() const { return newIdDigit_; }
    bool pairingEnabled() const { return pairing_; }
    void setPairingEnabled(bool on);
    // "Desconectar" with pairing on: the frame 1CA8 leaves at once (its reply
    // skipped), before the link closes, and the pairing button reads
    // "Habilitar" again. Nothing is sent with pairing off.
    void switchPairingOffNow();

    // The tunnel bytes (after 0x23 0x5C) of the commands, for tests and the
    // simulator's reading.
    static QByteArray listHeaderCommand(std::uint8_t serverVersion, std::uint8_t port);

Q_SIGNALS:
    // The header, frequency settings or communication state changed.
    void serverStatusChanged();
    // The configuration editor's channel list: `count` channels.
    void channelListChanged(int count);
    void requirementsChanged(const QString& text);
    // The frequency settings' attempts, once per run (the window's field).
    void attemptsProposed(int attempts);
    // The operating-frequency list item the first header implies (-1: the
    // automatic option, no fixed item).
    void frequencyPreselected(int item);
    // The network id digit the information window's id implies.
    void networkIdProposed(int digit);
    // The firmware seeded through the network (stage 1..4, percent or -1).
    void distributionChanged(int stage, int percent);
    // A socket record was stored into entry `index`, or the entry was freed.
    void deviceStored(int index);
    void deviceFreed(int index);
    // The fourth silence of identify: the window collapses its id panel.
    void identifyGaveUp();
    // A pump board's configuration ended; the editor rebuilds its grid
    // `afterMs` later.
    void cpuConfigFinished(bool ok, int afterMs);
    // A window command left.
    void commandSent(const QString& label);
    void pairingChanged(bool on);

private:
    enum class Await { Waiting, Reply, TimedOut, GaveUp };

    int run();
    Await await();
    bool linkUp() const;
    bool atSendPoint() const;
    bool editMode() const;
    bool verbose() const;
    std::uint8_t port() const;
    Ms replyTimeout() const;
    Ms now() const;
    void say(const QString& text, std::uint32_t rgb, int ms, bool onlyVerbose = true);
    void sendServer(QByteArrayView bytes);
    void sent();
    void waitThen(Ms ms, std::uint8_t next);
    void checkRequirements();
    void noCommunication();

    void identifyReply(const TunnelMessage& m);
    void frequencyReply(const TunnelMessage& m);
    void listHeader(const TunnelMessage& m);
    void storeRecord(const TunnelMessage& m, bool fromRead);
    bool sendQueuedCommand();

    Session& s_;
    TunnelDecoder decoder_;
    std::deque<TunnelMessage> received_;

    bool runRequest_ = false;
    bool cpuConfigRequest_ = false;
    std::uint8_t step_ = kIdle;
    std::uint8_t nextStep_ = kIdle;
    int announced_ = 0;
    int receivedCount_ = 0;
    int socketIndex_ = 0;
    bool indexedListing_ = false;
    QString cpuConfigMac_;
    std::array<std::uint8_t, 9> cpuConfigData_{};
    std::uint8_t cpuConfigPump_ = 0;
    std::uint8_t cpuConfigIndex_ = DeviceTable::kNotFound;
    DeviceTable table_;

    std::uint8_t serverVersion_ = 0;
    int retries_ = 0;
    int pushedTimeouts_ = 0;
    Ms replyDeadline_ = 0;
    Ms waitUntil_ = 0;
    bool awaiting_ = false;

    std::vector<std::pair<std::uint8_t, std::uint8_t>> moves_;
    bool movePending_ = false;
    int moveMode_ = 0;

    std::deque<ServerCommand> outbox_;
    bool outboxAwaiting_ = false;
    Ms outboxUntil_ = 0;
    Ms lastCommandAt_ = 0;
    int newIdDigit_ = 0;
    bool pairing_ = false;

    ServerStatus server_;
    QString requirements_;
    bool attemptsShown_ = false;
    bool frequencyPreselected_ = false;
};

} // namespace qln
