/*
 * Keeps one cell for each nozzle 1..99 and turns replies into cell changes. applyStatus compares
 * each status character with the stored one and sends only changed ones through displayStateFor
 * and enterState, then emits cellChanged for each such cell and statusApplied once. applyView
 * rebuilds the view rows from 24-character records and copies each row's card onto its nozzle's
 * cell.
 */
#include "session/nozzle_table.h"

#include "platform/text_codec.h"

namespace qln {

NozzleTable::NozzleTable(QObject* parent) : QObject(parent)
{
    for (int n = 1; n <= kNozzles; ++n)
        mut(n).hint = QStringLiteral("Bico %1: Não Configurado").arg(n);
}

int NozzleTable::displayStateFor(char c)
{
    switch (c) {
    case 'B':
    case '#': return kBlocked;
    case 'F': return kFailure;
    case 'C': return kFinished;
    case 'L': return kFree;
    case 'P': return kReady;
    case 'A': return kFuelling;
    case 'E': return kWaiting;
    // Any character not listed here maps to not configured. This includes the 'N' given to nozzles
    // beyond a reply's count.
    default: return kNotConfigured;
    }
}

QString NozzleTable::stateText(int s)
{
    switch (s) {
    case kBlocked: return QStringLiteral("Bloqueado");
    case kFailure: return QStringLiteral("em Falha");
    case kFinished: return QStringLiteral("Concluido");
    case kFree: return QStringLiteral("Livre");
    case kReady: return QStringLiteral("Pronto p/ abastecer");
    case kFuelling: return QStringLiteral("Abastecendo");
    case kWaiting: return QStringLiteral("em Espera");
    default: return QStringLiteral("Não configurado");
    }
}

QString NozzleTable::hintFor(int n, int s)
{
    return QStringLiteral("Bico %1: ").arg(n) + stateText(s);
}

void NozzleTable::enterState(int n, int s)
{
    NozzleCell& c = mut(n);
    c.displayState = s;
    c.hint = hintFor(n, s);
    // Leaving configuration drops the wireless mark, and setWireless refuses to set it again until
    // the cell is configured.
    if (s == kNotConfigured)
        c.wireless = false;
}

void NozzleTable::applyStatus(QByteArrayView chars)
{
    const int count = static_cast<int>(chars.size());
    // A reply longer than the table is ignored whole: no cell changes, and statusApplied is not
    // emitted either.
    if (count > kNozzles)
        return;
    for (int i = 0; i < count; ++i) {
        const int n = i + 1;
        const char ch = chars[i];
        // The raw character is compared, not the display state. A switch from 'B' to '#' still
        // re-enters the cell and emits cellChanged, though both show Blocked.
        if (ch == cell(n).statusChar)
            continue;
        mut(n).statusChar = ch;
        enterState(n, displayStateFor(ch));
        Q_EMIT cellChanged(n);
    }
    // With a 12-character reply, nozzles 13..99 are forced to 'N'. Those already at 'N' emit
    // nothing.
    for (int n = count + 1; n <= kNozzles; ++n) {
        if (cell(n).statusChar == 'N')
            continue;
        mut(n).statusChar = 'N';
        enterState(n, kNotConfigured);
        Q_EMIT cellChanged(n);
    }
    Q_EMIT statusApplied();
}

void NozzleTable::reset()
{
    for (int n = 1; n <= kNozzles; ++n) {
        NozzleCell& c = mut(n);
        // A statusChar of 0 differs from every non-zero character and from 'N'. The next status
        // reply therefore re-enters and signals every cell.
        c.statusChar = 0;
        c.displayState = kNotConfigured;
        c.wireless = false;
        Q_EMIT cellChanged(n);
    }
}

void NozzleTable::setWireless(int n, bool on)
{
    if (n < 1 || n > kNozzles || cell(n).wireless == on)
        return;
    // A cell that is not configured shows no wireless mark, whatever a
    // nozzle map says; it comes back with the cell.
    if (on && cell(n).displayState == kNotConfigured)
        return;
    mut(n).wireless = on;
    Q_EMIT cellChanged(n);
}

void NozzleTable::setPositionByte(int n, char c)
{
    if (n >= 1 && n <= kNozzles)
        mut(n).positionByte = c;
}

void NozzleTable::clearView()
{
    if (view_.isEmpty())
        return;
    view_.clear();
    Q_EMIT viewChanged();
}

void NozzleTable::applyView(QByteArrayView data)
{
    view_.clear();
    // Whole records only, at most 48. For example, 50 bytes give 2 records, and the last 2 bytes
    // are ignored.
    const int records = std::min(static_cast<int>(data.size() / 24), kMaxViewRecords);
    for (int k = 0; k < records; ++k) {
        const QByteArrayView rec = data.sliced(k * 24, 24);
        const QByteArrayView num = rec.first(2);
        // A record holds 2 nozzle digits, a 4-digit integer part ("0012"), 2 fraction digits
        // ("50") and 16 card characters. A record whose number is not two digits, or is outside
        // 1..99, is skipped without touching any cell.
        if (num[0] < '0' || num[0] > '9' || num[1] < '0' || num[1] > '9')
            continue;
        const int n = (num[0] - '0') * 10 + (num[1] - '0');
        if (n < 1 || n > kNozzles)
            continue;
        ViewRow row;
        row.nozzle = n;
        row.value = fromWire(rec.sliced(2, 4)) + QLatin1Char(',') + fromWire(rec.sliced(6, 2));
        const QByteArrayView card = rec.sliced(8, 16);
        // An all-zero card means no card: the cell's card is cleared and the row's card stays
        // empty. When a nozzle is listed twice, the later record's card wins.
        if (card != QByteArrayView("0000000000000000")) {
            row.card = fromWire(card);
            mut(n).cardId = row.card;
        } else {
            mut(n).cardId.clear();
        }
        view_.push_back(row);
    }
    Q_EMIT viewChanged();
}

} // namespace qln
