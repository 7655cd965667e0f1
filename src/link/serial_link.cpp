/*
 * Drives the serial side of the link: each call of connectStep advances a small state machine by
 * one step (list the ports, choose one, open it, check it), and connectWakeIn tells how long until
 * the next call can make progress. Failures lead to a timed pause, to the next port of the list,
 * or, for a port chosen by hand, to GivenUp through the link. Once a port is open, write sends
 * frames through the driver, and receive reads its bytes into hw_.serial and hands them to the
 * link's reply parser. The backlog timer picks up bytes that had to stay in the port.
 */
#include "link/serial_link.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>

namespace qln {

namespace {
// Reads per receive event before the rest is left to the next turn of the
// event loop (the driver holds at most SerialDriver::kReadBufferSize bytes).
constexpr int kMaxReadPasses = 32;
// Bounds discardInput to 1000 reads of kDiscardChunk (500) bytes, at most 500,000 bytes per call,
// so a port that keeps sending cannot hold the event loop.
constexpr int kMaxDiscardReads = 1000;
} // namespace

SerialLink::SerialLink(Link& link, SerialDriver& driver, const PortSource& ports, QObject* parent)
    : QObject(parent), link_(&link), hw_(link.hw()), driver_(&driver), ports_(ports)
{
    // Single-shot with a zero interval: receive runs again on the next turn of the event loop
    // rather than inside the current call.
    backlog_.setSingleShot(true);
    backlog_.setInterval(0);
    connect(&backlog_, &QTimer::timeout, this, &SerialLink::receive);
    connect(&driver, &SerialDriver::readyRead, this, &SerialLink::onReadyRead);
    connect(&driver, &SerialDriver::portLost, this, &SerialLink::onPortLost);
    link.setSerialBranch(this);
    // The writer lambda captures this, so the destructor must clear it before the object goes
    // away.
    hw_.setSerialWriter([this](const std::uint8_t* p, int n) { return write(p, n); });
}

SerialLink::~SerialLink()
{
    // link_ is a QPointer and is null when the Link was destroyed first.
    if (link_)
        link_->setSerialBranch(nullptr);
    hw_.setSerialWriter({});
    if (port_ >= 0 && driver_)
        driver_->closePort(port_);
    // With the writer gone and the port closed, the link object must not report the serial side as
    // open.
    hw_.serialOpen = false;
}

QString SerialLink::stuckText(const QString& portName)
{
    return QStringLiteral("   A comunicação da porta ") + portName
           + QStringLiteral(" parou de funcionar \r\ne o MxrManager não consegue encerrá-la...\r\n\r\n"
                            ">>>> O aplicativo será automaticamente fechado <<<<");
}

QString SerialLink::permissionText(const QString& portName)
{
    return QStringLiteral("Sem permissão para abrir a porta ") + portName
           + QStringLiteral(": o usuário precisa pertencer ao grupo 'dialout' "
                            "(sudo adduser $USER dialout e depois entrar novamente na sessão).");
}

void SerialLink::reset()
{
    // The buffer is emptied every time; the port is released only when it is marked open or a
    // handle is still held.
    hw_.serial.clear();
    if (hw_.serialOpen || port_ >= 0) {
        releasePort();
        hw_.serialOpen = false;
        Q_EMIT link_->portLabelChanged(QStringLiteral("Porta:"));
    }
}

// --- port list ---

void SerialLink::listPorts()
{
    if (const std::optional<QList<PortInfo>> list = ports_.ports()) {
        hw_.portNames.clear();
        hw_.portKinds.clear();
        for (const PortInfo& p : *list) {
            hw_.portNames.append(p.name);
            hw_.portKinds.append(p.kind);
        }
    }
    // Taken from portNames even when the list could not be read, so the count then stays that of
    // the earlier listing.
    hw_.portCount = static_cast<std::int32_t>(hw_.portNames.size());
    // An adapter unplugged since the last listing may have shortened the
    // list, and the dialog may have chosen from a longer one.
    if (hw_.portIndex < 0 || hw_.portIndex >= hw_.portCount)
        hw_.portIndex = 0;
}

bool SerialLink::portExists(const QString& name) const
{
    if (name.size() <= 2)
        return false;
    // A full path is checked as a terminal device instead of being looked up in the list, so a
    // device the list leaves out can still be used.
    if (name.startsWith(QLatin1Char('/')))
        return isTerminalDevice(name);
    const std::optional<QList<PortInfo>> list = ports_.ports();
    return list && std::any_of(list->cbegin(), list->cend(), [&](const PortInfo& p) { return p.name == name; });
}

void SerialLink::nextPort()
{
    hw_.portIndex = std::max(hw_.portIndex, 0) + 1;
    // Example: with portCount 3, index 2 becomes 3 and wraps to 0, and step_ returns to Start.
    if (hw_.portIndex >= hw_.portCount) {
        hw_.portIndex = 0;
        step_ = Step::Start;
    }
}

// --- connect and close ---

void SerialLink::resetConnect()
{
    step_ = Step::Start;
    attempt_ = 1;
    lastReported_.clear();
    // Empty when no port was chosen by hand or the index is outside the list; ListPorts then fills
    // it from the current index.
    manualName_ = manual() && hw_.portIndex >= 0 && hw_.portIndex < hw_.portNames.size()
                      ? hw_.portNames.at(hw_.portIndex)
                      : QString();
}

void SerialLink::reportFailure(const QString& text)
{
    // Every failure goes to the error line with a timestamp, including repeats.
    Q_EMIT link_->errorCodeLineChanged(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)
                                       + QStringLiteral(" - ") + text);
    // Said once on the status line, not at every turn of the port list.
    if (text != lastReported_) {
        lastReported_ = text;
        Q_EMIT link_->statusMessage(text, rgb::kRed, 5000, 0);
    }
}

bool SerialLink::connectStep()
{
    // Read once, so every pause deadline set in this step starts from the same moment.
    const Ms now = link_->clock().nowMs();
    switch (step_) {
    case Step::Start:
        Q_EMIT link_->connectionDialogRequested();
        if (hw_.serialOpen) {
            // A reconnect: let go of the port first.
            hw_.serialOpen = false;
            link_->closeLink();
        } else {
            Q_EMIT link_->connectionTextChanged(QStringLiteral("Conectando ... "));
            listPorts();
        }
        step_ = Step::ListPorts;
        return false;

    case Step::ListPorts:
        listPorts();
        // A hand-chosen port not captured at resetConnect is taken from the list once it has been
        // read.
        if (manual() && manualName_.isEmpty() && hw_.portIndex < hw_.portNames.size())
            manualName_ = hw_.portNames.value(hw_.portIndex);
        if (manual() && !manualName_.isEmpty()) {
            // The operator's port and no other.
            Q_EMIT link_->connectionTextChanged(QStringLiteral("Conectando...\r\nTentativa na porta ") + manualName_);
            if (portExists(manualName_)) {
                step_ = Step::ChoosePort;
                return false;
            }
            // The name is gone, but an adapter with the serial number of the one last opened is
            // listed under another name.
            if (const QString moved = adapterMovedTo(); !moved.isEmpty()) {
                Q_EMIT link_->connectionTextChanged(
                    QStringLiteral("Conectando...\r\nAdaptador %1 reencontrado na porta %2").arg(openedSerial_, moved));
                manualName_ = moved;
                step_ = Step::ChoosePort;
                return false;
            }
            const QString path = serialDevicePath(manualName_);
            // The path exists but is not a usable port, so waiting would not help: give up at once
            // with ENOTTY. A path that does not exist goes to retryOrAbandon with ENOENT instead.
            if (QFileInfo::exists(path)) {
                step_ = Step::GivenUp;
                link_->abandon(SerialDriver::failureText(SerialDriver::Failure::NotATerminal, path, ENOTTY));
                return false;
            }
            retryOrAbandon(SerialDriver::failureText(SerialDriver::Failure::NotFound, path, ENOENT), now);
            return false;
        }
        // With no ports listed the step stays ListPorts, and connectWakeIn then asks for the list
        // again after 100 ms.
        if (hw_.portCount > 0) {
            const QString name = hw_.portNames.at(hw_.portIndex);
            Q_EMIT link_->connectionTextChanged(QStringLiteral("Conectando...\r\nTentativa na porta ") + name);
            if (portExists(name))
                step_ = Step::ChoosePort;
            else
                nextPort();
        }
        return false;

    case Step::ChoosePort:
        hw_.serialOpen = false;
        if (manual() && !manualName_.isEmpty()) {
            hw_.serialName = manualName_;
            step_ = Step::Open;
            return false;
        }
        // The list shrank since the index was chosen: restart the procedure.
        if (hw_.portIndex < 0 || hw_.portIndex >= hw_.portNames.size()) {
            step_ = Step::Start;
            return false;
        }
        hw_.serialName = hw_.portNames.at(hw_.portIndex);
        // The index moves on before the open, so an open that fails leaves the next port as the
        // one tried on the next pass.
        nextPort();
        step_ = Step::Open;
        return false;

    case Step::Open: {
        // One handle per open port: one still held from an earlier
        // connection goes first.
        releasePort();
        int port = -1;
        const int result = driver_->openPort(hw_.serialName, kBaud, port);
        if (result == SerialDriver::kOk) {
            port_ = port;
            // Records the adapter's serial number so a replug under another name can be found by
            // adapterMovedTo.
            rememberAdapter(hw_.serialName);
            hw_.serialPortNumber = port;
            // Cleared so that the next failure shows on the status line again.
            lastReported_.clear();
            Q_EMIT link_->portLabelChanged(QStringLiteral("Porta: ") + hw_.serialName);
            Q_EMIT link_->errorCodeLineChanged(QString());
            hw_.serialOpen = true;
            hw_.serialBaud = kBaud;
            step_ = Step::Opened;
            return false;
        }
        const QString text =
            SerialDriver::failureText(driver_->lastFailure(), serialDevicePath(hw_.serialName), driver_->lastErrno());
        // A port in use pauses 10 s whether or not it was chosen by hand.
        if (result == SerialDriver::kInUse) {
            reportFailure(text);
            pauseUntil_ = now + kInUsePauseMs;
            step_ = Step::InUsePause;
        } else if (manual()) {
            const SerialDriver::Failure why = driver_->lastFailure();
            if (why == SerialDriver::Failure::NoPermission || why == SerialDriver::Failure::NotATerminal
                || why == SerialDriver::Failure::BadBaud) {
                // Another attempt would fail the same way.
                step_ = Step::GivenUp;
                link_->abandon(text);
            } else {
                retryOrAbandon(text, now);
            }
        } else {
            // In automatic mode any other failure pauses 1 s and restarts at Start, which then
            // tries the next port because the index already moved.
            reportFailure(text);
            pauseUntil_ = now + kRetryPauseMs;
            step_ = Step::RetryPause;
        }
        return false;
    }

    case Step::Opened:
        // The only step that returns true, and only after the port is confirmed open and its
        // pending input is drained.
        if (port_ < 0 || !driver_->isPortOpen(port_)) {
            // The device went away between opening and now.
            hw_.serialOpen = false;
            step_ = Step::Start;
            return false;
        }
        driver_->drainPort(port_);
        step_ = Step::Start;
        return true;

    case Step::GivenUp: return false;

    case Step::InUsePause:
    case Step::RetryPause:
        // A port in use or one that failed: wait, then try the list again.
        if (msReached(now, pauseUntil_)) {
            link_->endRetry();
            step_ = Step::Start;
        }
        return false;
    }
    return false;
}

void SerialLink::rememberAdapter(const QString& name)
{
    openedName_ = name;
    // The list entry chosen at the moment of opening, so adapterMovedTo accepts either that entry
    // or the name opened.
    openedChoice_ = manual() && hw_.portIndex >= 0 && hw_.portIndex < hw_.portNames.size()
                        ? hw_.portNames.at(hw_.portIndex)
                        : QString();
    openedSerial_.clear();
    if (const std::optional<QList<PortInfo>> list = ports_.ports()) {
        for (const PortInfo& p : *list) {
            // With several matching names the last one's serial number is kept.
            if (p.name == name)
                openedSerial_ = p.serialNumber;
        }
    }
}

QString SerialLink::adapterMovedTo() const
{
    // Only the adapter of the port chosen, once it has been opened.
    if (openedSerial_.isEmpty() || (manualName_ != openedName_ && manualName_ != openedChoice_))
        return {};
    const std::optional<QList<PortInfo>> list = ports_.ports();
    if (!list)
        return {};
    for (const PortInfo& p : *list) {
        if (p.serialNumber == openedSerial_ && p.name != manualName_ && portExists(p.name))
            return p.name;
    }
    return {};
}

void SerialLink::retryOrAbandon(const QString& text, Ms now)
{
    if (!link_->keepsTrying()) {
        step_ = Step::GivenUp;
        link_->abandon(text);
        return;
    }
    // The counter grows before the pause is asked for, so the first retry is attempt 2;
    // deviceAnswered puts it back to 1.
    ++attempt_;
    pauseUntil_ = now + link_->scheduleRetry(attempt_, text);
    step_ = Step::RetryPause;
}

Ms SerialLink::connectWakeIn(Ms now) const
{
    if (step_ == Step::InUsePause || step_ == Step::RetryPause)
        return msAfter(pauseUntil_, now) ? pauseUntil_ - now : 0;
    // Listing and opening go on at once; a list without ports is read again
    // ten times a second.
    if (step_ == Step::ListPorts && hw_.portCount == 0)
        return 100;
    // Nothing is tried in GivenUp, so a slow one-second wake is enough.
    if (step_ == Step::GivenUp)
        return 1000;
    return 0;
}

void SerialLink::close()
{
    // A closed port is not a link that is up.
    hw_.serialOpen = false;
    releasePort();
}

void SerialLink::releasePort()
{
    if (port_ < 0)
        return;
    // port_ is cleared before the close, so readyRead, portLost and write calls for this handle
    // are ignored from here on.
    const int port = port_;
    port_ = -1;
    hw_.serialPortNumber = -1;
    backlog_.stop();
    // A port that is still open but refuses to close is reported as stuck under its name.
    if (driver_->isPortOpen(port) && !driver_->closePort(port))
        Q_EMIT link_->serialPortStuck(stuckText(hw_.serialName));
}

void SerialLink::onPortLost(int port)
{
    // A loss reported for a handle already released or replaced is ignored.
    if (port != port_)
        return;
    // The driver has closed the port already. The session finds the link
    // down at its next send and reconnects.
    port_ = -1;
    hw_.serialPortNumber = -1;
    backlog_.stop();
    hw_.serialOpen = false;
    if (link_)
        link_->portLost(QStringLiteral("Serial ") + hw_.serialName
                        + QStringLiteral(": a porta deixou de responder (dispositivo desconectado)."));
}

// --- sending and receiving ---

std::int64_t SerialLink::write(const std::uint8_t* bytes, int count)
{
    if (port_ < 0)
        return -1;
    const std::int64_t written = driver_->writePort(port_, bytes, count);
    // The frame's BeginFrame has emptied the RX area: bytes that waited for
    // room can come in now.
    if (port_ >= 0 && driver_->bytesWaiting(port_) > 0)
        backlog_.start();
    return written;
}

void SerialLink::onReadyRead(int port)
{
    // A readyRead from a handle that is no longer current is ignored.
    if (port == port_)
        receive();
}

void SerialLink::discardInput()
{
    std::uint8_t sink[kDiscardChunk];
    for (int i = 0; i < kMaxDiscardReads && port_ >= 0; ++i) {
        // Stops at the first read that returns no bytes or an error.
        if (driver_->readPort(port_, sink, kDiscardChunk) <= 0)
            break;
    }
}

void SerialLink::receive()
{
    if (port_ < 0 || !driver_->isPortOpen(port_))
        return;
    // Input outside serial concentrator mode is still read and thrown away.
    if (hw_.transport != Transport::Serial || hw_.deviceMode != DeviceMode::Concentrator) {
        discardInput();
        return;
    }
    LinkBuffer& b = hw_.serial;
    for (int pass = 0; pass < kMaxReadPasses; ++pass) {
        // A reply handled by the parser may have closed the link.
        if (port_ < 0)
            return;
        // From half the area on, bytes that no longer belong to a reply are dropped and the rest
        // moves to the start.
        if (b.rxCount >= LinkBuffer::kArea / 2)
            ReplyParser::makeRoom(b);
        const int room = LinkBuffer::kArea - b.rxCount;
        // The backlog timer is not restarted here; write restarts it once a send has emptied the
        // RX area.
        if (room <= 0)
            return; // the rest waits in the port until a send empties the RX area
        const int n = driver_->readPort(port_, b.rx.data() + b.rxCount, room);
        if (n <= 0)
            return;
        b.rxCount += n;
        // Parsing can send a frame that empties the RX area, so rxCount is read fresh on the next
        // pass.
        link_->parser().parse(b);
    }
    // After 32 passes the port may still hold bytes; the backlog timer reads them on the next turn
    // of the event loop.
    if (port_ >= 0 && driver_->bytesWaiting(port_) > 0)
        backlog_.start();
}

} // namespace qln
