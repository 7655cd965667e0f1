/*
 * Runs a one-shot console query. The constructor wires session, link and device-record signals
 * into the identified_ and diagnosticsSeen_ flags or into fail(), and start() arms a single-shot
 * deadline. stateChanged() waits until the device has identified and the poll cycle has passed its
 * wireless diagnostics reply, then builds the information sheet and the positions table and writes
 * both to the output stream. Success, timeout, serial failure and a given-up link all end in
 * finish(), whose over_ guard emits done() once and stops the deadline.
 */
#include "views/info_command.h"

#include "session/console_core.h"

namespace qln {

InfoCommand::InfoCommand(ConsoleCore& core, QTextStream& out, QTextStream& err, int timeoutMs, QObject* parent)
    : QObject(parent), core_(core), out_(out), err_(err), panels_(core.models().positions)
{
    // Single shot: the timeout fires once, timeoutMs after start(), unless finish() stops it
    // first.
    deadline_.setSingleShot(true);
    deadline_.setInterval(timeoutMs);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("o concentrador não completou um ciclo de leitura a tempo")); });
    Session& s = core_.session();
    connect(&s, &Session::connectedChanged, this, [this](bool up) {
        if (up)
            err_ << "qlnconsole: conectado; lendo as informações do equipamento" << Qt::endl;
    });
    // Until identified_ is set, stateChanged ignores every state, so a reply taken before
    // identification never counts toward the cycle.
    connect(&s, &Session::identified, this, [this] { identified_ = true; });
    connect(&s, &Session::stateChanged, this, &InfoCommand::stateChanged);
    connect(&s, &Session::serialPortFailed, this, [this] { fail(QStringLiteral("a porta serial não respondeu")); });
    connect(&core_.link(), &Link::connectionGivenUp, this,
            [this] { fail(QStringLiteral("a conexão foi abandonada")); });
    // A controller identifies by its own record.
    connect(&core_.models().device, &DeviceInfo::orvanelChanged, this, [this] { identified_ = true; });
}

void InfoCommand::start()
{
    err_ << "qlnconsole: conectando..." << Qt::endl;
    deadline_.start();
}

void InfoCommand::stateChanged(int state)
{
    // over_ stays true after finish(), so later state changes never write a second report.
    if (over_ || !identified_)
        return;
    // The wireless diagnostics close the cycle's diagnostics replies: once
    // their reply is taken, every panel has had its turn.
    if (state == sm::kWirelessDiagReply) {
        diagnosticsSeen_ = true;
        return;
    }
    // Nothing is written before the wireless diagnostics reply has been taken. The kWirelessDiag
    // state is skipped as well, so the report goes out on the first other state after that reply.
    if (!diagnosticsSeen_ || state == sm::kWirelessDiag)
        return;
    // The same group table chosen here is passed again to sheetText, so the printed rows match the
    // keys this sheet was filled with.
    const bool controller = core_.session().orvanel();
    InfoSheet sheet = info::initialSheet(controller ? info::orvanelGroups() : info::deviceGroups());
    const DeviceInfo& device = core_.models().device;
    if (controller) {
        info::applyOrvanel(sheet, device.orvanel());
        info::applyOrvanelClock(sheet, device.clock());
    } else {
        info::applyIdentification(sheet, device.identification(), device.netBiosName());
        info::applyClock(sheet, device.clock());
    }
    // sheetText ends every line with a newline, so the extra '\n' leaves one blank line before the
    // positions table.
    out_ << sheetText(controller ? info::orvanelGroups() : info::deviceGroups(), sheet) << '\n' << panelsText(panels_);
    out_.flush();
    err_ << "qlnconsole: informações lidas" << Qt::endl;
    finish(kComplete);
}

QString InfoCommand::sheetText(const QList<InfoGroup>& groups, const InfoSheet& sheet)
{
    QString text;
    for (const InfoGroup& g : groups) {
        if (QString::fromLatin1(g.name) == QLatin1String("Grp_ServidorWireless"))
            continue; // the wireless server is the wireless engine's, not read here
        // The group title is trimmed of surrounding blanks; ".::  Rede  ::." stays as is, giving
        // "[.::  Rede  ::.]".
        text += QLatin1Char('[') + QString::fromUtf8(g.title).trimmed() + QStringLiteral("]\n");
        QString caption;
        for (const InfoRow& r : g.rows) {
            const LabelText l = sheet.value(QString::fromLatin1(r.name));
            // A row without a caption completes the one above it.
            if (*r.caption)
                caption = QString::fromUtf8(r.caption);
            // A hidden label writes no line, but its caption is still carried to the next
            // captionless row.
            if (l.visible)
                text += caption + QLatin1Char(' ') + l.text + QLatin1Char('\n');
        }
    }
    return text;
}

QString InfoCommand::panelsText(const DiagnosticsPanels& panels)
{
    QString text = QStringLiteral(
        "Posição\tICOM\tConector\tEndereço\tEstado\tTipo\tStatus\tBicos\tMac\tSinal\tQualidade\tTagvera\n");
    for (int p = 0; p < PositionTable::kPositions; ++p) {
        const PanelView& v = panels.panel(p);
        // Positions are numbered from 1 and zero-padded to two digits, so p = 4 prints "05". The
        // first eight characters of the status text and the first six of the nozzle text are
        // dropped. A bare "MAC:" prints an empty column, and signal and quality are empty unless
        // the wireless part is shown.
        const QStringList columns{
            QStringLiteral("%1").arg(p + 1, 2, 10, QLatin1Char('0')),
            QString::number(diag::icomOf(p)),
            diag::connectorOf(p),
            QString::number(diag::addressOf(p)),
            v.stateHint,
            v.typeText,
            v.statusText.mid(8),
            v.nozzleText.mid(6).trimmed(),
            v.macText == QLatin1String("MAC:") ? QString() : v.macText,
            v.wirelessShown ? QString::number(v.signal) + QLatin1Char('%') : QString(),
            v.wirelessShown ? QString::number(v.quality) + QLatin1Char('%') : QString(),
            v.sensorShown ? v.sensorHint : QString(),
        };
        text += columns.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void InfoCommand::fail(const QString& text)
{
    // A failure arriving after the report was written, or after an earlier failure, is ignored.
    if (over_)
        return;
    err_ << "qlnconsole: --info: " << text << Qt::endl;
    finish(kNoDevice);
}

void InfoCommand::finish(int code)
{
    if (over_)
        return;
    // over_ is set before done() is emitted, so any call that re-enters through a connected slot
    // returns at once.
    over_ = true;
    deadline_.stop();
    Q_EMIT done(code);
}

} // namespace qln
