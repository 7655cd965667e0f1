/*
 * Turns each position's diagnostics and configuration, plus its wireless board link when a network
 * is present, into a PanelView. It then emits panelChanged with a mask of the parts whose content
 * differs from the stored view. The diag helpers map a position number to its page, column and row
 * and back, with 16 positions per page and 4 per column. Refreshes are driven by the position
 * table's signals, by the network's link signal and by setLive. The state and sensor pictures are
 * worked out again only when their status character changes, which shownState_ and shownSensor_
 * track per position.
 */
#include "views/diag_panels.h"

#include "session/name_tables.h"
#include "wireless/wireless_network.h"

namespace qln {

namespace diag {

PanelPlace placeOf(int p)
{
    // Example: position 37 gives page 37/16 = 2, column (37/4)%4 = 9%4 = 1 and row 37%4 = 1;
    // positionAt(2, 1, 1) gives 32 + 4 + 1 = 37 back.
    return {p / 16, (p / 4) % 4, p % 4};
}

int positionAt(int page, int column, int row)
{
    return page * 16 + column * 4 + row;
}

QString pageTitle(int page)
{
    return QStringLiteral("ICOM ") + QString::number(page + 1);
}

QString columnHeading(int page, int column)
{
    // The channel number counts columns across pages: page 1, column 2 gives "Canal Virtual 7 /
    // Conector C".
    return QStringLiteral("Canal Virtual ") + QString::number(page * kColumns + column + 1)
           + QStringLiteral(" / Conector ") + QChar(u'A' + column);
}

int icomOf(int p)
{
    // Boards are numbered from 1: positions 0..15 are board 1, and 32..47 are board 3.
    return p / 16 + 1;
}

QChar connectorOf(int p)
{
    return QChar(u'A' + (p / 4) % 4);
}

int addressOf(int p)
{
    // The address counts from 1, unlike the row of placeOf, which counts from 0.
    return p % 4 + 1;
}

} // namespace diag

namespace {

// The picture is a reference to one of the diag name strings, not a copy.
struct StateLook {
    const QString& picture;
    const char* hint;
};

// Upper-case letters mean cable and lower-case letters mean wireless, and '!' means not enabled.
// Any other character, including the zero that shownState_ starts with, counts as not configured.
StateLook lookOf(char c)
{
    switch (c) {
    case '!': return {diag::kNotOn, "Dispositivo Não habilitada"};
    case 'F': return {diag::kBlock, "Dispositivo falhando (comunicação por cabo)"};
    case 'R': return {diag::kFree, "Dispositivo respondendo (comunicação por cabo)"};
    case 'f': return {diag::kBlock, "Dispositivo falhando (comunicação Wireless Habilitada)"};
    case 'r': return {diag::kFree, "Dispositivo respondendo (comunicação Wireless Habilitada)"};
    default: return {diag::kFail, "Dispositivo não configurado..."};
    }
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

DiagnosticsPanels::DiagnosticsPanels(const PositionTable& positions, const WirelessNetwork* network, QObject* parent)
    : QObject(parent), positions_(positions), network_(network)
{
    for (int p = 0; p < PositionTable::kPositions; ++p) {
        PanelView& v = views_[static_cast<std::size_t>(p)];
        // Every hint starts as the not-configured text, which matches PanelView's default picture.
        v.stateHint = QString::fromUtf8(lookOf(0).hint);
        v.pamNumber = twoDigits(p + 1);
    }
    // A change to one position refreshes that panel only; a change in PAM visibility touches every
    // panel.
    connect(&positions_, &PositionTable::positionChanged, this, &DiagnosticsPanels::refresh);
    connect(&positions_, &PositionTable::pamVisibleChanged, this, &DiagnosticsPanels::refreshAll);
    // The link signal is connected only when there is a network, which linkChanged relies on when
    // it reads network_.
    if (network_)
        connect(network_, &WirelessNetwork::positionLinkChanged, this, &DiagnosticsPanels::linkChanged);
}

void DiagnosticsPanels::linkChanged(int p)
{
    // The panel is refreshed first. Then, if the position's board has no device (deviceIndex below
    // zero), its bars are emptied even though the diagnostics may still hold an old reading.
    refresh(p);
    if (p < 0 || p >= PositionTable::kPositions || network_->positionLink(p).deviceIndex >= 0)
        return;
    // The board left the network: its bars go empty until the next reading.
    PanelView& v = views_[static_cast<std::size_t>(p)];
    // Only the wireless part is emitted, and only when a bar held a value, so repeated losses of
    // the same link emit nothing.
    if (v.signal == 0 && v.quality == 0)
        return;
    v.signal = 0;
    v.quality = 0;
    Q_EMIT panelChanged(p, kWireless);
}

QString DiagnosticsPanels::offlineText(const QString& lastReading)
{
    return lastReading.isEmpty() ? QStringLiteral("sem comunicação")
                                 : QStringLiteral("sem comunicação – última leitura às ") + lastReading;
}

void DiagnosticsPanels::setLive(bool live, const QString& lastReading)
{
    // Nothing happens when neither the live flag nor the reading time changed, so repeated calls
    // do not recompute all 48 panels.
    if (live == live_ && lastReading == lastReading_)
        return;
    live_ = live;
    lastReading_ = lastReading;
    // Every state picture is worked out again.
    shownState_.fill(static_cast<char>(-1));
    refreshAll();
}

void DiagnosticsPanels::refreshAll()
{
    for (int p = 0; p < PositionTable::kPositions; ++p)
        refresh(p);
}

void DiagnosticsPanels::refresh(int p)
{
    if (p < 0 || p >= PositionTable::kPositions)
        return;
    const auto i = static_cast<std::size_t>(p);
    const PositionDiagnostics& d = positions_.diagnostics(p);
    const PositionConfig& c = positions_.config(p);
    // The work is done on a copy of the stored view: fields left alone keep their last values, and
    // the copy is compared with old at the end.
    const PanelView old = views_[i];
    PanelView v = old;
    // A position that is neither in the reply nor counted as missing has not been mentioned by any
    // reply yet, so its type and status keep their defaults.
    const bool anyReply = d.inReply || d.missingCycles > 0;

    // The state picture follows the state character only when it changed.
    if (d.stateChar != shownState_[i]) {
        shownState_[i] = d.stateChar;
        const StateLook look = lookOf(d.stateChar);
        v.picture = look.picture;
        v.stateHint = QString::fromUtf8(look.hint);
        if (d.stateChar == 'f' || d.stateChar == 'r')
            v.stateHint += QStringLiteral(" [wireless ativada]");
        // Without a link nothing is known of a configured position: it is
        // shown neither as answering nor as failing (the fault is the
        // console's link, not the pump's).
        if (!live_ && look.picture != diag::kFail && look.picture != diag::kNotOn) {
            v.picture = diag::kUnknown;
            v.stateHint = offlineText(lastReading_) + QStringLiteral(" (estado atual desconhecido)");
        }
    }

    if (d.inReply) {
        v.statusText = QStringLiteral("Status: ") + d.statusChars;
        v.statusHint = QStringLiteral("Estado: ") + d.statusChars + QStringLiteral(" (estado real da bomba)");
        // A pump type of 0 or below has no protocol name, so the bare heading is shown.
        v.typeText = d.pumpType > 0 ? PumpProtocolName(d.pumpType) : QStringLiteral("Bomba: ");
        v.typeHint = QStringLiteral("Tipo de bomba: ") + v.typeText + QStringLiteral("    Status: ") + d.statusChars;
    } else if (anyReply) {
        v.typeText = QStringLiteral("Tipo:");
        v.typeHint = QStringLiteral("(desconhecido)");
        v.statusText = QStringLiteral("Status: —");
        v.statusHint = QStringLiteral("Status ainda não lido");
    }

    // Nozzles: the numbers the nozzle maps gave, each followed by a blank; a
    // position missing from two replies in a row forgets them.
    if (d.missingCycles >= 2) {
        v.nozzleText = QStringLiteral("Bicos:");
    } else {
        QString list;
        for (int n : c.nozzle) {
            if (n != 0)
                list += QString::number(n) + QLatin1Char(' ');
        }
        if (!list.isEmpty())
            v.nozzleText = QStringLiteral("Bicos: ") + list;
    }

    v.wirelessShown = d.wirelessShown;
    // Without a valid signal, both bars drop to 0 and the hints say that the reading failed.
    if (d.signalValid) {
        v.signal = d.signalPercent;
        v.quality = d.qualityPercent;
        v.signalHint = QStringLiteral("Força do Sinal: ") + QString::number(v.signal) + QLatin1Char('%');
        v.qualityHint = QStringLiteral("Qualidade do Sinal: ") + QString::number(v.quality) + QLatin1Char('%');
    } else {
        v.signal = 0;
        v.quality = 0;
        v.signalHint = QStringLiteral("(falha ao aquisitar o sinal...)");
        v.qualityHint = QStringLiteral("(falha ao aquisitar o Qualidade...)");
    }

    // No address read yet: the heading alone.
    const QString mac = d.mac.trimmed();
    // A MAC that is empty, or is only the heading in any letter case, is shown as "MAC:".
    // PanelView's default "Mac:" is therefore replaced on the first refresh.
    v.macText =
        mac.isEmpty() || mac.compare(QLatin1String("Mac:"), Qt::CaseInsensitive) == 0 ? QStringLiteral("MAC:") : mac;
    // Without a network, the MAC hint and the detector keep their previous values. With one, both
    // are cleared when the position has no linked board, and the detector shows only for a board
    // that reports a non-zero detector version.
    if (network_) {
        const PositionLink& l = network_->positionLink(p);
        v.macHint = l.deviceIndex >= 0 ? l.hint : QString();
        v.detectorShown = l.deviceIndex >= 0 && l.detectorVersion != 0;
        v.detectorHint = v.detectorShown ? l.detectorHint : QString();
    }

    v.pamShown = positions_.pamVisible();
    // The PAM number falls back to the one-based position when the diagnostics hold none in 0..99:
    // a value of -1 at position 4 gives "05".
    v.pamNumber = twoDigits(d.pamNumber >= 0 && d.pamNumber <= 99 ? d.pamNumber : p + 1);
    v.pamLabel = d.pamLabel;

    // Like the state picture, the sensor part is worked out only when the status character differs
    // from the one last shown.
    if (c.sensorStatus != shownSensor_[i]) {
        shownSensor_[i] = c.sensorStatus;
        const QString type = QStringLiteral(" (") + c.sensorType + QLatin1Char(')');
        switch (c.sensorStatus) {
        case '!':
            v.sensorShown = true;
            v.sensorPicture = diag::kSensorOff;
            v.sensorHint = QStringLiteral("Tagvera não Habilitado") + type;
            break;
        case 'F':
        case 'f':
            v.sensorShown = true;
            v.sensorPicture = diag::kSensorFail;
            v.sensorHint = QStringLiteral("Tagvera: em falha") + type;
            break;
        case 'R':
        case 'r':
            v.sensorShown = true;
            v.sensorPicture = diag::kSensorOn;
            v.sensorHint = QStringLiteral("Tagvera: Respondendo") + type;
            break;
        default:
            v.sensorShown = false;
            v.sensorPicture.clear();
            v.sensorHint.clear();
            break;
        }
    }

    // Each bit compares exactly the fields that its block in DiagPanelWidget::display draws. When
    // nothing differs, the stored view is kept and no signal is emitted.
    unsigned parts = 0;
    if (v.picture != old.picture || v.stateHint != old.stateHint)
        parts |= kStatePicture;
    if (v.wirelessShown != old.wirelessShown || v.signal != old.signal || v.quality != old.quality
        || v.signalHint != old.signalHint || v.qualityHint != old.qualityHint)
        parts |= kWireless;
    if (v.typeText != old.typeText || v.typeHint != old.typeHint)
        parts |= kType;
    if (v.statusText != old.statusText || v.statusHint != old.statusHint)
        parts |= kStatus;
    if (v.nozzleText != old.nozzleText)
        parts |= kNozzles;
    if (v.macText != old.macText || v.macHint != old.macHint)
        parts |= kMac;
    if (v.pamShown != old.pamShown || v.pamNumber != old.pamNumber || v.pamLabel != old.pamLabel)
        parts |= kPamPart;
    if (v.sensorShown != old.sensorShown || v.sensorPicture != old.sensorPicture || v.sensorHint != old.sensorHint)
        parts |= kSensor;
    if (v.detectorShown != old.detectorShown || v.detectorHint != old.detectorHint)
        parts |= kDetectorPart;
    if (parts == 0)
        return;
    views_[i] = v;
    Q_EMIT panelChanged(p, parts);
}

} // namespace qln
