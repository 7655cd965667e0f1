/*
 * Searches the serial ports for a tag reader and reads its tags through a state machine in step_,
 * with connectStep_ as the sub-steps of the port search. The single-shot timer and each readyRead
 * drive it: the timer calls runStep and then arm, and readyRead calls receive, which feeds the
 * parser and hands each reply to stepOnce. With automatic recording, a tag read joins queue_, and
 * the session gets these requests one at a time. fail() and stop() put enabled_, step_, the port
 * and the parser back to rest.
 */
#include "tools/tcu_link.h"

#include "link/colours.h"
#include "link/com_hw.h"
#include "link/traffic_log.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"
#include "platform/text_codec.h"
#include "session/catalogue.h"
#include "session/procedures/user_request.h"
#include "session/session.h"

#include <QDateTime>

#include <array>
#include <tuple>

namespace qln {

namespace {

QString stoppedText(const QString& prefix, const QString& port)
{
    return prefix + QStringLiteral("A comunicação da porta ") + port
           + QStringLiteral(" parou de funcionar.\r\nA comunicação por TCU foi encerrada.");
}

} // namespace

TcuLink::TcuLink(const Clock& clock, SerialDriver& driver, const PortSource& ports, const ComHw& concentrator,
                 QObject* parent)
    : QObject(parent), clock_(clock), driver_(driver), ports_(ports), hw_(concentrator)
{
    timer_.setSingleShot(true);
    // After each timed pass the timer is set again from wakeIn, or stopped when the link only
    // waits for bytes.
    connect(&timer_, &QTimer::timeout, this, [this] {
        runStep();
        arm();
    });
    connect(&driver_, &SerialDriver::readyRead, this, [this](int port) {
        // The driver reports on every port it serves, so only our own open port leads to a read.
        if (port == port_ && port_ >= 0)
            receive();
    });
    connect(&driver_, &SerialDriver::portLost, this, &TcuLink::onPortLost);
}

TcuLink::~TcuLink()
{
    // The close result is ignored here, so destruction emits no failure message.
    if (port_ >= 0)
        driver_.closePort(port_);
}

void TcuLink::setSession(Session* session)
{
    session_ = session;
}

void TcuLink::setFunction(QChar permission, QChar type)
{
    permission_ = permission;
    type_ = type;
}

void TcuLink::start()
{
    // Calling start again while the link is enabled changes nothing.
    if (enabled_)
        return;
    enabled_ = true;
    step_ = kStart;
    connectStep_ = 0;
    portIndex_ = 0;
    retryWait_ = false;
    notFoundSaid_ = false;
    Q_EMIT enabledChanged(true);
    runStep();
    arm();
}

void TcuLink::stop()
{
    const bool was = enabled_;
    enabled_ = false;
    timer_.stop();
    // readerLost is emitted only when a reader had been confirmed.
    const bool wasFound = step_ == kReading;
    step_ = kStart;
    connectStep_ = 0;
    // enabled_ and step_ are already reset, so a failed close inside closePort emits its message
    // and failed but not a second readerLost or enabledChanged.
    closePort();
    parser_.clear();
    if (wasFound)
        Q_EMIT readerLost();
    if (was)
        Q_EMIT enabledChanged(false);
}

bool TcuLink::isTagNumber(QStringView tag)
{
    // Each UTF-16 unit is checked against ASCII ranges, so accented letters make the tag fail.
    if (tag.size() != kTagLength)
        return false;
    for (const QChar c : tag) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            return false;
    }
    return true;
}

UserRequest TcuLink::recordingRequest(const QString& tag, QChar permission, QChar type)
{
    UserRequest u;
    u.code = opcode::kWriteIdentifier;
    // Sixteen tag bytes plus one permission byte and one type byte make the 18 of argLength;
    // left(1) keeps at most one byte per character.
    u.args = toWire(tag) + toWire(QString(permission)).left(1) + toWire(QString(type)).left(1);
    u.argLength = 18;
    u.label = QStringLiteral("Gravação TCU [") + tag + QLatin1Char(']');
    return u;
}

bool TcuLink::connectStep()
{
    const Ms now = clock_.nowMs();
    switch (connectStep_) {
    case 0: {
        // Each round starts with no port open and lists the ports afresh; if ports() gives
        // nothing, the list stays empty. portIndex_ carries over, so the search goes on at the
        // next port.
        closePort();
        if (!enabled_)
            return false;
        portList_.clear();
        if (const auto list = ports_.ports()) {
            for (const PortInfo& p : *list)
                portList_ << p.name;
        }
        connectStep_ = 1;
        return false;
    }
    case 1: {
        if (portList_.isEmpty() || portIndex_ >= portList_.size()) {
            // Every port tried: said once until a reader is found, then the
            // ports are listed again after a while.
            if (!notFoundSaid_)
                Q_EMIT message(portList_.isEmpty()
                                   ? QStringLiteral("Nenhum leitor TCU encontrado (nenhuma porta serial neste "
                                                    "computador); a busca continua.")
                                   : QStringLiteral("Nenhum leitor TCU encontrado nas portas %1; a busca continua.")
                                         .arg(portList_.join(QStringLiteral(", "))),
                               rgb::kRed);
            notFoundSaid_ = true;
            portIndex_ = 0;
            connectStep_ = 0;
            retryWait_ = true;
            retryAt_ = now + kRescanMs;
            return false;
        }
        const QString name = portList_.at(portIndex_);
        // The device paths are compared so that two spellings of the concentrator's own port still
        // match, and that port is passed over.
        const bool concentratorPort = hw_.transport == Transport::Serial && hw_.serialOpen
                                      && serialDevicePath(name) == serialDevicePath(hw_.serialName);
        if (concentratorPort) {
            ++portIndex_;
            return false;
        }
        portName_ = name;
        Q_EMIT message(QStringLiteral("Tentando na ") + name, rgb::kBlue);
        connectStep_ = 2;
        return false;
    }
    case 2:
        // The index moves on before the open, so that the next round tries the following port
        // whether this one opens, fails or has no reader.
        ++portIndex_;
        connectStep_ = 3;
        return false;
    case 3: {
        connectStep_ = 0;
        int port = -1;
        // On success connectStep_ is already 0, so a later search lists the ports again.
        if (driver_.openPort(portName_, kBaud, port) == SerialDriver::kOk) {
            port_ = port;
            parser_.clear();
            return true;
        }
        retryWait_ = true;
        // A failed open waits kNextPortMs, then lists the ports again and goes on at the next
        // index.
        retryAt_ = now + kNextPortMs;
        return false;
    }
    default: connectStep_ = 0; return false;
    }
}

bool TcuLink::runStep()
{
    // inStep_ makes a runStep reached from inside a step, through a signal handler, return at
    // once.
    if (inStep_ || !enabled_)
        return false;
    inStep_ = true;
    bool used = false;
    const QByteArray* reply = nullptr;
    // Passes repeat while they change step_, connectStep_, portIndex_ or retryWait_, and stop at
    // the first pass that changes none of them, meaning the link now waits. This lets kStart go
    // through the connect sub-steps to kIdentify in one call, with a limit of 64 passes.
    for (int i = 0; i < 64 && enabled_; ++i) {
        const auto before = std::make_tuple(step_, connectStep_, portIndex_, retryWait_);
        used = stepOnce(reply) || used;
        if (before == std::make_tuple(step_, connectStep_, portIndex_, retryWait_))
            break;
    }
    inStep_ = false;
    return used;
}

bool TcuLink::stepOnce(const QByteArray* reply)
{
    const Ms now = clock_.nowMs();
    switch (step_) {
    case kStart: step_ = kConnecting; return false;
    case kConnecting:
        if (retryWait_) {
            if (!msReached(now, retryAt_))
                return false;
            retryWait_ = false;
        }
        if (connectStep()) {
            step_ = kIdentify;
            deadline_ = now + kReplyMs;
        }
        return false;
    case kIdentify:
        if (!isOpen()) {
            step_ = kStart;
            return false;
        }
        // A failed send calls fail(), which clears enabled_ and so ends the runStep loop.
        if (send("F")) {
            step_ = kIdentifyReply;
            deadline_ = clock_.nowMs() + kReplyMs;
        }
        return false;
    case kIdentifyReply:
        // The parser hands out only good "(#" frames, so any reply within the deadline confirms
        // the reader.
        if (reply && reply->startsWith("(#")) {
            step_ = kReading;
            Q_EMIT message(QStringLiteral("TCU encontrado!!!"), rgb::kGreen);
            notFoundSaid_ = false;
            Q_EMIT readerFound();
            return true;
        }
        if (msAfter(now, deadline_)) {
            // No reader on this port: the next one.
            step_ = kConnecting;
        }
        return false;
    case kReading:
        if (reply) {
            // A reply that is not "(#R" followed by at least 16 characters counts as handled but
            // reads nothing.
            if (reply->size() >= 3 + kTagLength && reply->startsWith("(#R")) {
                const QString tag = fromWire(reply->mid(3, kTagLength));
                if (!isTagNumber(tag)) {
                    // Bytes that are no card never go on to the concentrator.
                    QString shown = tag;
                    // Control and other non-printing characters are shown as '?' so the log line
                    // stays readable.
                    for (QChar& c : shown) {
                        if (!c.isPrint())
                            c = QLatin1Char('?');
                    }
                    Q_EMIT message(QStringLiteral("Leitura do TCU recusada: '%1' não é um cartão (16 letras ou "
                                                  "algarismos).")
                                       .arg(shown),
                                   rgb::kRed);
                    return true;
                }
                Q_EMIT tagRead(tag);
                if (autoRecord_)
                    record(tag);
            }
            return true;
        }
        // A port lost while reading sends the link back to the search.
        if (!isOpen()) {
            step_ = kStart;
            Q_EMIT readerLost();
        }
        return false;
    default: step_ = kStart; return false;
    }
}

int TcuLink::wakeIn() const
{
    if (!enabled_)
        return -1;
    const Ms now = clock_.nowMs();
    switch (step_) {
    // In kConnecting the wait is the time left until retryAt_, or 0 to step again at once. In
    // kIdentifyReply the extra 1 ms puts the wake just past the deadline. In kReading an open port
    // needs no timer, because bytes or the loss of the port wake the link.
    case kConnecting: return retryWait_ ? static_cast<int>(msUntil(now, retryAt_)) : 0;
    case kIdentifyReply: return static_cast<int>(msUntil(now, deadline_)) + 1;
    case kReading: return isOpen() ? -1 : 0;
    default: return 0;
    }
}

void TcuLink::arm()
{
    const int w = wakeIn();
    if (w < 0)
        timer_.stop();
    else
        timer_.start(w);
}

void TcuLink::receive()
{
    if (port_ < 0)
        return;
    std::array<std::uint8_t, SerialDriver::kMaxRead> buf{};
    // What the port holds now; bytes that come meanwhile are reported again.
    for (int i = 0; i < 16 && port_ >= 0; ++i) {
        const int n = driver_.readPort(port_, buf.data(), static_cast<int>(buf.size()));
        if (n <= 0)
            break;
        parser_.append(QByteArrayView(reinterpret_cast<const char*>(buf.data()), n));
    }
    while (const std::optional<QByteArray> reply = parser_.take()) {
        logLine(QStringLiteral("RX: ") + fromWire(*reply), rgb::kBlack, false);
        // A signal handler may have stopped the link; the remaining frames are then not handled.
        if (!enabled_)
            break;
        // Each reply is taken out of the area as it is handled; replies that
        // came with it (two quick tag reads) are handled in turn, not dropped.
        inStep_ = true;
        // inStep_ is set so that nested runStep calls from handlers return at once. The runStep
        // that follows then carries on with any steps this reply made possible.
        stepOnce(&*reply);
        inStep_ = false;
        runStep();
    }
    arm();
}

bool TcuLink::send(QByteArrayView payload)
{
    const QByteArray frame = tcuRequestFrame(payload);
    const std::int64_t n = driver_.writePort(port_, reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                             static_cast<int>(frame.size()));
    // A short write counts as a failure and stops the link.
    if (n != frame.size()) {
        fail(stoppedText(QStringLiteral("   OPS: "), portName_));
        return false;
    }
    logLine(QStringLiteral("LOG \t\t")
                + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss:zzz"))
                + QStringLiteral("\t\t\t[") + portName_ + QLatin1Char(']'),
            rgb::kRed, true);
    logLine(QStringLiteral("TX: ") + fromWire(frame), rgb::kBlack, false);
    return true;
}

void TcuLink::closePort()
{
    if (port_ < 0)
        return;
    const int port = port_;
    // port_ is cleared first, so fail() does not close the same port a second time.
    port_ = -1;
    if (!driver_.closePort(port))
        fail(stoppedText(QStringLiteral("   "), portName_));
}

void TcuLink::fail(const QString& text)
{
    const bool was = enabled_;
    enabled_ = false;
    timer_.stop();
    if (port_ >= 0) {
        driver_.closePort(port_);
        port_ = -1;
    }
    const bool wasFound = step_ == kReading;
    step_ = kStart;
    connectStep_ = 0;
    parser_.clear();
    Q_EMIT message(text, rgb::kRed);
    Q_EMIT failed(text);
    if (wasFound)
        Q_EMIT readerLost();
    if (was)
        Q_EMIT enabledChanged(false);
}

void TcuLink::logLine(const QString& text, std::uint32_t rgb, bool header)
{
    // Lines are written only when a log is set and the concentrator's link has its log flag on.
    if (!log_ || !hw_.hasLogFlag(ComHw::kLogEnabled))
        return;
    log_->appendLine({text, rgb, header, header});
}

void TcuLink::record(const QString& tag)
{
    // Each refusal below emits recordingDropped, so every tag ends up either dropped or submitted.
    if (!session_)
        return;
    if (!isTagNumber(tag)) {
        Q_EMIT message(QStringLiteral("Gravação TCU: '%1' não é um cartão; nada foi enviado.").arg(tag), rgb::kRed);
        Q_EMIT recordingDropped(tag);
        return;
    }
    const UserRequest r = recordingRequest(tag, permission_, type_);
    if (!session_->connected()) {
        Q_EMIT message(r.label + QStringLiteral(": sem conexão com o concentrador, cartão não gravado."), rgb::kRed);
        Q_EMIT recordingDropped(tag);
        return;
    }
    if (static_cast<int>(queue_.size()) >= kMaxQueued) {
        Q_EMIT message(r.label + QStringLiteral(": muitas gravações na fila, cartão não gravado."), rgb::kRed);
        Q_EMIT recordingDropped(tag);
        return;
    }
    queue_.push_back(r);
    submitQueued();
}

void TcuLink::submitQueued()
{
    // Only one recording is handed to the session at a time; the completion of the running one
    // sends the next.
    if (!session_ || queue_.empty() || recordingInFlight_)
        return; // the next one goes when this recording has ended
    // Once the connection is gone, every queued tag is dropped at once rather than submitted.
    if (!session_->connected()) {
        Q_EMIT message(QStringLiteral("Gravação TCU: sem conexão com o concentrador, ") + QString::number(queue_.size())
                           + QStringLiteral(" cartão(ões) não gravado(s)."),
                       rgb::kRed);
        for (const UserRequest& r : queue_)
            Q_EMIT recordingDropped(fromWire(r.args.left(kTagLength)));
        queue_.clear();
        return;
    }
    const UserRequest r = queue_.front();
    queue_.pop_front();
    // The tag is taken back from the first 16 bytes of the request's arguments, where
    // recordingRequest put it.
    const QString tag = fromWire(r.args.left(kTagLength));
    recordingInFlight_ = true;
    // The completion gets this write's own answer: a refusal ("Erro
    // Certificado inválido"...) is never counted as written.
    const Submitted s = session_->submit(
        r, QStringLiteral("gravação TCU"),
        [this, tag](const IntentResult& result) {
            recordingInFlight_ = false;
            Q_EMIT recordingEnded(tag, result.accepted(), result.text);
            // The next submission is queued, so that it runs after this completion has returned
            // and not inside the session's callback.
            QMetaObject::invokeMethod(this, &TcuLink::submitQueued, Qt::QueuedConnection);
        },
        this);
    if (s == Submitted::Next || s == Submitted::Queued)
        Q_EMIT recordingSubmitted(tag); // else its completion has told already
}

void TcuLink::onPortLost(int port)
{
    if (port != port_ || port_ < 0)
        return;
    // The driver has closed the port already.
    port_ = -1;
    Q_EMIT message(QStringLiteral("A porta ") + portName_ + QStringLiteral(" foi desconectada."), rgb::kRed);
    runStep();
    arm();
}

} // namespace qln
