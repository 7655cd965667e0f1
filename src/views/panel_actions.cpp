/*
 * Turns clicks on diagnostics panel positions into editor jumps or sensor commands. Each method
 * first rejects positions outside the position table, reads the position's configuration from the
 * session models, and then either emits a signal for the editor or builds a request and submits it
 * to the session. A submission counts as accepted when the session takes it as next or queues it;
 * any other result is reported as false.
 */
#include "views/panel_actions.h"

#include "platform/text_rules.h"
#include "session/session.h"
#include "views/diag_panels.h"
#include "wireless/wireless_network.h"

namespace qln {

namespace {

bool answering(char c)
{
    // A sensor counts as answering when its status character is 'R' in either case.
    return c == 'R' || c == 'r';
}

} // namespace

PanelActions::PanelActions(Session& session, const WirelessNetwork* network, QObject* parent)
    : QObject(parent), session_(session), network_(network)
{ }

void PanelActions::stateClicked(int p)
{
    if (p < 0 || p >= PositionTable::kPositions)
        return;
    const PositionConfig& c = session_.models().positions.config(p);
    if (!c.configured)
        Q_EMIT openEditorCablePage(p);
    else if (c.wireless)
        Q_EMIT openEditorWirelessDevice(session_.models().positions.diagnostics(p).mac.trimmed());
    else
        Q_EMIT openEditorPositionGroup(diag::icomOf(p), diag::connectorOf(p));
}

bool PanelActions::macClicked(int p, bool open)
{
    if (p < 0 || p >= PositionTable::kPositions || !network_)
        return false;
    const int index = session_.models().positions.config(p).deviceIndex;
    // Device indexes of 100 and above mean no wireless device; the network's link must also carry
    // the same index and a MAC, so a link recorded for another device index is not used.
    if (index >= 100)
        return false;
    const PositionLink& l = network_->positionLink(p);
    if (l.deviceIndex != index || l.mac.isEmpty())
        return false;
    Q_EMIT selectEditorDevice(l.mac, open);
    return true;
}

bool PanelActions::unconfigureSensor(int p)
{
    if (p < 0 || p >= PositionTable::kPositions)
        return false;
    const PositionConfig& c = session_.models().positions.config(p);
    // Refused only when the position is neither configured nor has a sensor present.
    if (!c.configured && !c.sensorPresent)
        return false;
    UserRequest u;
    u.code = opcode::kSensorRemove;
    u.args.clear();
    // Arguments: the board number as two hex digits, high nibble first, then the connector
    // character, then the address as one digit; board 2, connector 'B', address 3 gives "02B3".
    u.args += hexDigit(static_cast<unsigned>(diag::icomOf(p)) >> 4);
    u.args += hexDigit(static_cast<unsigned>(diag::icomOf(p)));
    u.args += static_cast<char>(diag::connectorOf(p).unicode());
    u.args += static_cast<char>('0' + diag::addressOf(p));
    u.argLength = static_cast<int>(u.args.size());
    u.nozzleNumber = 0;
    u.label = QStringLiteral("Desconfigurar Sensor TGA");
    const Submitted s = session_.submit(u, QStringLiteral("diagnóstico"));
    return s == Submitted::Next || s == Submitted::Queued;
}

bool PanelActions::renumberSensor(int p, int address)
{
    if (p < 0 || p >= PositionTable::kPositions || address < 1 || address > 4)
        return false;
    const PositionTable& t = session_.models().positions;
    if (!answering(t.config(p).sensorStatus)) {
        session_.say(noSensorText());
        return false;
    }
    // The target stays in the same group of four positions: p = 6 with address 1 gives 6 / 4 * 4 +
    // 0 = 4.
    const int target = p / 4 * 4 + address - 1;
    if (answering(t.config(target).sensorStatus)) {
        session_.say(targetTakenText());
        return false;
    }
    if (!session_.connected()) {
        session_.say(Session::noConnectionText());
        return false;
    }
    // Only one ParenDiagnostics intent may be pending at a time.
    if (session_.pending(IntentKind::ParenDiagnostics)) {
        session_.say(busyText());
        return false;
    }
    QByteArray args = "P";
    // The position goes out offset by 4 as two hex digits: p = 6, address 1 gives "P0AA0100".
    args += hexDigit(static_cast<unsigned>(p + 4) >> 4);
    args += hexDigit(static_cast<unsigned>(p + 4));
    args += "A0";
    args += static_cast<char>('0' + address);
    args += "00";
    const Submitted s =
        session_.submit(makeIntent(IntentKind::ParenDiagnostics, ParenRequest{args},
                                   QStringLiteral("Renumerar Sensor TGA"), QStringLiteral("diagnóstico")));
    return s == Submitted::Next || s == Submitted::Queued;
}

} // namespace qln
