#pragma once
// The wireless network as the console keeps it: the engine with its device
// table, and the periodic refresh that carries what the engine lists to
// everybody who shows it — the configuration editor's device list (a table
// model), the diagnostics panels of the positions a pump board serves, the
// network view's slots, and each device's signal history.
//
// The refresh runs 200 ms after the table changed and at the next expiry of
// an entry, while the session runs; an entry not heard of again before its
// expiry is dropped.

#include "session/session.h"
#include "wireless/device_list_model.h"
#include "wireless/mxr_engine.h"
#include "wireless/signal_history.h"

#include <QObject>
#include <QTimer>

#include <array>

namespace qln {

// What a position's diagnostics panel shows of the pump board that serves
// it over the network.
struct PositionLink {
    int deviceIndex = -1; // -1: no board
    QString mac;
    QString hint;                     // "IP: " address "  Versão:" version
    std::uint8_t detectorVersion = 0; // 0: no detector icon
    QString detectorHint;             // "Versão do Detector: " version
};

class WirelessNetwork : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 200;

    WirelessNetwork(Session& session, SessionModels& models, QObject* parent = nullptr);
    ~WirelessNetwork() override;

    Session& session() { return session_; }
    SessionModels& models() { return models_; }
    MxrEngine& engine() { return engine_; }
    const MxrEngine& engine() const { return engine_; }
    DeviceListModel& deviceList() { return list_; }
    const SignalHistory& history() const { return history_; }
    const PositionLink& positionLink(int position) const;

    // The engine takes the session's wireless turns from now on.
    void install();
    // One refresh now (its timer calls it).
    void refresh();

    // The lock manager: a lock tool (0 unlock, 1 lock, 2 semi-lock) dropped
    // on the slot of `target`. A repeater or the server takes every listed
    // device whose address shares its high byte, in the list's row order;
    // any other slot only the device with exactly its address. The engine
    // sends them one a second, the one pushed last first. Returns how many
    // devices were pushed.
    int lockFrom(std::uint16_t target, int mode);

Q_SIGNALS:
    // The view hides the slot of an address, or draws the slot of a device
    // (its address, in the colour of the view type).
    void slotHidden(quint16 address);
    void deviceDrawn(int index);
    // An entry expired: the editor forgets the device if it shows its MAC.
    void deviceDropped(int index, const QString& mac);
    // A position's board changed (the diagnostics panel's MAC, hints and
    // detector icon).
    void positionLinkChanged(int position);
    // A new reading of a device's signal.
    void signalSampled(const QString& mac);
    void refreshed();

private:
    void arm();
    void link(int position, int index, const MxrDevice& d);
    void unlink(int position);

    Session& session_;
    SessionModels& models_;
    MxrEngine engine_;
    DeviceListModel list_;
    SignalHistory history_;
    std::array<PositionLink, PositionTable::kPositions> links_{};
    QTimer timer_;
    bool changed_ = false;
};

} // namespace qln
