#pragma once
// The texts of the information windows, by label, worked out from what the
// device reported (identification, clock, controller record, wireless
// server) without a widget. Each window lays its groups out from the table
// of its sheet and writes the texts the sheet holds.

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

namespace qln {

struct Identification;
struct DeviceClock;
struct OrvanelInfo;
struct ServerStatus;

struct LabelText {
    QString text;
    std::uint32_t rgb = 0; // 0xRRGGBB
    bool coloured = false; // false: the palette's text colour
    bool visible = true;
    QString hint;

    bool operator==(const LabelText&) const = default;
};

// Label object name -> what it shows.
using InfoSheet = QMap<QString, LabelText>;

// One row of a window's layout: a caption and the name of its value label.
struct InfoRow {
    const char* caption;
    const char* name;
    const char* initial;
};
struct InfoGroup {
    const char* title;
    const char* name;
    QList<InfoRow> rows;
    bool hidden = false;
};

namespace info {
const QList<InfoGroup>& deviceGroups();
const QList<InfoGroup>& orvanelGroups();
// Every label at its text before the first reply.
InfoSheet initialSheet(const QList<InfoGroup>& groups);

// The device information window.
void applyIdentification(InfoSheet& sheet, const Identification& id, const QString& netBiosName);
void applyClock(InfoSheet& sheet, const DeviceClock& clock);
void applyWirelessServer(InfoSheet& sheet, const ServerStatus& server);
// The controller's window.
void applyOrvanel(InfoSheet& sheet, const OrvanelInfo& info);
void applyOrvanelClock(InfoSheet& sheet, const DeviceClock& clock);
// The ICOM groups of the controller's window back to "??".
void clearOrvanelIcoms(InfoSheet& sheet);
} // namespace info

} // namespace qln
