#pragma once
// What each of the 48 position panels of the diagnostics window shows,
// worked out from the positions' diagnostics and the wireless network's board
// links, without a widget. A panel's parts are recomputed when its position
// changes, and only the parts whose content changed are reported, so that an
// unchanged reply never redraws a picture.

#include "session/positions.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace qln {

struct PositionLink;
class WirelessNetwork;

// Where a position's panel sits: page 0..2 ("ICOM 1".."ICOM 3"), column by
// connector (A..D) and row by logical address (0..3).
struct PanelPlace {
    int page = 0;
    int column = 0;
    int row = 0;
};

namespace diag {
constexpr int kPages = 3;
constexpr int kColumns = 4;
constexpr int kRows = 4;
// Panel geometry, pixels: columns 222 apart from x 24, rows 80 apart from y 46.
constexpr int kColumnStep = 222, kColumnX = 24, kRowStep = 80, kRowY = 46;
constexpr int kPanelWidth = 220, kPanelHeight = 78;

PanelPlace placeOf(int position);
// The position shown at a place.
int positionAt(int page, int column, int row);
QString pageTitle(int page);
// "Canal Virtual n / Conector X" over a column.
QString columnHeading(int page, int column);
// The board (1..3), connector letter and address (1..4) of a position.
int icomOf(int position);
QChar connectorOf(int position);
int addressOf(int position);

// Picture names.
inline const QString kFail = QStringLiteral("IMGDIAGFAIL");       // not configured
inline const QString kBlock = QStringLiteral("IMGDIAGBLOCK");     // not answering
inline const QString kFree = QStringLiteral("IMGDIAGFREE");       // answering
inline const QString kNotOn = QStringLiteral("IMGDIAGNAUTO");     // not enabled
inline const QString kUnknown = QStringLiteral("IMGDIAGUNKNOWN"); // not known: the console has no link
inline const QString kWifi = QStringLiteral("IMGDIAGWIFI");       // wireless
inline const QString kPam = QStringLiteral("IMGPAM");             // CPI mapping
inline const QString kDetector = QStringLiteral("IMGDETECTOR");   // board with a detector
inline const QString kSensorOn = QStringLiteral("IMGDIAGTGAON");
inline const QString kSensorFail = QStringLiteral("IMGDIAGTGABLOCK");
inline const QString kSensorOff = QStringLiteral("IMGDIAGTGANAUTO");
} // namespace diag

// Everything one panel shows.
struct PanelView {
    QString picture = diag::kFail;
    QString stateHint;
    bool wirelessShown = false;
    QString typeText = QStringLiteral("Tipo:");
    QString typeHint;
    QString statusText = QStringLiteral("Status: FF");
    QString statusHint;
    QString nozzleText = QStringLiteral("Bicos:");
    QString macText = QStringLiteral("Mac:");
    QString macHint;
    int signal = 0;
    int quality = 0;
    QString signalHint;
    QString qualityHint;
    bool pamShown = false;
    QString pamNumber;
    QString pamLabel = QStringLiteral("0 0 0 0");
    bool sensorShown = false;
    QString sensorPicture;
    QString sensorHint;
    bool detectorShown = false;
    QString detectorHint;

    bool operator==(const PanelView&) const = default;
};

class DiagnosticsPanels : public QObject {
    Q_OBJECT
public:
    // The parts of a panel that changed.
    enum Part : unsigned {
        kStatePicture = 0x01, // picture and its hint
        kWireless = 0x02,     // wireless picture, signal and quality
        kType = 0x04,
        kStatus = 0x08,
        kNozzles = 0x10,
        kMac = 0x20,
        kPamPart = 0x40,
        kSensor = 0x80,
        kDetectorPart = 0x100,
    };

    // `network` may be null (no wireless network behind the concentrator).
    explicit DiagnosticsPanels(const PositionTable& positions, const WirelessNetwork* network = nullptr,
                               QObject* parent = nullptr);

    const PanelView& panel(int position) const { return views_[static_cast<std::size_t>(position)]; }
    // Works out a position's panel again; reports the parts that changed.
    void refresh(int position);
    void refreshAll();

    // The device stopped answering (`live` false): every position that was
    // shown answering shows the blocked picture and says "sem
    // comunicação", with the time of the last reading; the next good cycle
    // shows the positions as they are again.
    void setLive(bool live, const QString& lastReading = QString());
    bool live() const { return live_; }
    // "sem comunicação – última leitura às HH:MM:SS" (the time when known).
    static QString offlineText(const QString& lastReading);

Q_SIGNALS:
    void panelChanged(int position, unsigned parts);

private:
    void linkChanged(int position);

    const PositionTable& positions_;
    const WirelessNetwork* network_;
    std::array<PanelView, PositionTable::kPositions> views_{};
    std::array<char, PositionTable::kPositions> shownState_{};
    std::array<char, PositionTable::kPositions> shownSensor_{};
    bool live_ = true;
    QString lastReading_;
};

} // namespace qln
