#pragma once
// The 48 pump positions (3 boards x 4 connectors x 4 addresses): their
// configuration as read back from the concentrator and their live
// diagnostics (link state, pump status, nozzles, wireless signal, sensor,
// CPI mapping). The session feeds it; the diagnostics view and the
// configuration editor show it.

#include "link/reply_view.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

namespace qln {

struct PositionConfig {
    std::uint8_t deviceIndex = 0xFF;
    bool configured = false;
    bool wireless = false;
    bool sensorPresent = false;
    int sensorMode = 1;
    QString sensorType;
    int sensorTime = 20;
    char sensorStatus = 0;
    std::uint8_t protocol = 0;
    std::uint8_t hardware = 0;
    std::uint8_t decimalsTotal = 0, decimalsVolume = 0, decimalsPrice = 0;
    std::array<int, 4> nozzle{};
    std::array<int, 4> tank{};
    std::array<int, 4> fuel{};
};

// What the diagnostics replies last said of a position.
struct PositionDiagnostics {
    char stateChar = 0;         // '!', 'F', 'R', 'f', 'r' or 0
    QString statusChars;        // two status characters ("FF" before any reply)
    int pumpType = -1;          // protocol code reported, -1 when absent
    bool wirelessShown = false; // the wireless elements are shown
    QString mac;                // wireless address of the position's board
    int signalPercent = 0;
    int qualityPercent = 0;
    bool signalValid = true; // false when the digits could not be read
    bool inReply = false;    // the last diagnostics reply listed it
    int missingCycles = 0;   // consecutive replies that did not list it
    int pamNumber = -1;      // CPI pump number, -1 when not mapped
    QString pamLabel = QStringLiteral("0 0 0 0");
};

class PositionTable : public QObject {
    Q_OBJECT
public:
    static constexpr int kPositions = 48;

    explicit PositionTable(QObject* parent = nullptr);

    const PositionConfig& config(int p) const { return config_[static_cast<std::size_t>(p)]; }
    PositionConfig& config(int p) { return config_[static_cast<std::size_t>(p)]; }
    const PositionDiagnostics& diagnostics(int p) const { return diag_[static_cast<std::size_t>(p)]; }
    bool pamVisible() const { return pamVisible_; }
    // The protocol the device emulates as the console last set it (0 off,
    // 1 Delmaravic, 2 CBC, 3 CPI).
    int emulatedProtocol() const { return emulatedProtocol_; }

    // Diagnostics reply (0x1B 0x5A). Returns true when some position talks
    // over the wireless network ('f' or 'r').
    bool applyDiagnostics(const ReplyView& r);
    // Identifier sensor diagnostics (0x1B 0x5E).
    void applySensorDiagnostics(const ReplyView& r);
    // Nozzle map part 0, 1 or 2 (0x1B 0x5B, 0x5C, 0x5D).
    void applyNozzleMap(int part, const ReplyView& r);
    // Wireless diagnostics (0x25).
    void applyWirelessDiagnostics(const ReplyView& r);
    // Configuration of one position (0x1A).
    void applyConfiguration(int p, const ReplyView& r);
    // CPI pump map and nozzle map (the two 0x29 replies).
    void applyCpiMaps(const QByteArray& pumpMap, const QByteArray& nozzleMap);
    void setPamVisible(bool on);
    // A protocol command was given: it is recorded, and the CPI elements
    // follow it.
    void setEmulatedProtocol(int protocol);
    void setMac(int p, const QString& mac);
    // Forget everything (new connection).
    void clear();

Q_SIGNALS:
    void positionChanged(int position);
    void configurationChanged(int position);
    void pamVisibleChanged(bool visible);

private:
    std::array<PositionConfig, kPositions> config_;
    std::array<PositionDiagnostics, kPositions> diag_;
    bool pamVisible_ = false;
    int emulatedProtocol_ = 0;
};

} // namespace qln
