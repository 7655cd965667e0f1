/*
 * Keeps ComHw's link connected and fed. Link owns and replaces the TcpClient, runs a TCP connect
 * procedure that the session steps through connectStep(), and hands serial connects to serial_.
 * The TCP procedure is a state machine over tcpStep_ (Start, Connecting, RetryPause, GivingUp)
 * that compares clock_ times against its deadlines; connectWakeIn() tells the caller how long to
 * wait before the next step. Up and lost changes all go through setUp(), deviceAnswered() resets
 * the retry policy once replies flow, and socket reads fill hw_.tcp for parser_. An orderly close
 * waits up to kClosingMs for a graceful close, checked by a 50 ms timer.
 */
#include "link/link.h"

#include "platform/tcp_client.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace qln {

// The parser works on the same ComHw and clock as the link.
Link::Link(ComHw& hw, const Clock& clock, QObject* parent) : QObject(parent), hw_(hw), clock_(clock), parser_(hw, clock)
{
    closingTimer_.setInterval(50);
    connect(&closingTimer_, &QTimer::timeout, this, &Link::tick);
    // The zero-delay timer defers the read until control is back in the event loop, so sendFrame()
    // finishes writing its frame before the parser runs.
    hw_.setEarlyBytesHook([this] { QTimer::singleShot(0, this, &Link::readSocket); });
}

Link::~Link()
{
    // The hook captures this, so it is cleared before the Link is destroyed.
    hw_.setEarlyBytesHook({});
}

bool Link::codeHasOwnText(int wsaCode)
{
    // The reasons said without naming the peer.
    switch (wsaCode) {
    case 10004:
    case 10013:
    case 10014:
    case 10038:
    case 10053:
    case 10060: return true;
    default: return false;
    }
}

QString Link::socketErrorText(int wsaCode, const QString& host, int port)
{
    // The reason in words: the code is the socket layer's own and means
    // nothing to a technician.
    QString where = QStringLiteral("o equipamento");
    if (!host.isEmpty())
        where = port > 0 ? QStringLiteral("%1, porta %2").arg(host).arg(port) : host;
    switch (wsaCode) {
    case 10004: return QStringLiteral("Conexão interrompida: o socket foi fechado durante a operação.");
    case 10013: return QStringLiteral("Permissão negada: o sistema não permite esta conexão.");
    case 10014: return QStringLiteral("Endereço inválido na chamada de rede.");
    case 10038: return QStringLiteral("Erro interno de rede: a conexão não existe mais.");
    case 10053:
        return QStringLiteral("Conexão anulada por este computador (tempo de transmissão esgotado ou erro de "
                              "protocolo).");
    case 10060: return QStringLiteral("Tempo esgotado: o equipamento não respondeu à conexão.");
    case 10061:
        return QStringLiteral("Conexão recusada por ") + where + QStringLiteral(": nenhum serviço atende nesta porta.");
    case 10065: return QStringLiteral("Sem rota até ") + where + QStringLiteral(": equipamento inalcançável.");
    case 10051: return QStringLiteral("Rede inalcançável: este computador não tem caminho até ") + where + '.';
    case 11001:
        // A name that does not resolve is reported by the name itself, without its port.
        return QStringLiteral("Nome não encontrado: ") + (host.isEmpty() ? where : host)
               + QStringLiteral(" não é um endereço conhecido.");
    case 10054: return QStringLiteral("Conexão reiniciada por ") + where + '.';
    case 10050: return QStringLiteral("Falha de rede na conexão com ") + where + '.';
    case 10048: return QStringLiteral("Endereço local já em uso ao conectar a ") + where + '.';
    case 10049: return QStringLiteral("Endereço indisponível: ") + where + '.';
    case 10055: return QStringLiteral("Sem recursos de rede neste computador para conectar a ") + where + '.';
    case 10022: return QStringLiteral("Endereço ou operação inválida para ") + where + '.';
    case 10035: return QStringLiteral("Erro temporário de rede com ") + where + '.';
    case 10045: return QStringLiteral("Operação não suportada na conexão com ") + where + '.';
    case 10036: return QStringLiteral("Operação de rede ainda em andamento com ") + where + '.';
    case 10040: return QStringLiteral("Mensagem grande demais para ") + where + '.';
    // Any code not listed falls back to a generic sentence that still names the peer.
    default: return QStringLiteral("Erro de rede na conexão com ") + where + '.';
    }
}

QString Link::lostLabel(const QString& portLabel)
{
    return portLabel + QStringLiteral(" – sem comunicação");
}

QString Link::currentPortLabel() const
{
    if (hw_.transport == Transport::Serial)
        return QStringLiteral("Porta: ") + hw_.serialName;
    return portLabelFor(hw_.tcpPort);
}

void Link::setUp(bool up, bool lost)
{
    // Going up clears the loss and the last error. Going down counts as a loss only when the link
    // was up: that starts the reconnection count and relabels the port, while a down that is
    // already down changes nothing.
    if (up) {
        lost_ = false;
        lastError_.clear();
    } else if (lost && up_) {
        lost_ = true;
        // Attempts are counted from here until the device answers again.
        reconnecting_ = true;
        tcpAttempts_ = 0;
        Q_EMIT portLabelChanged(lostLabel(currentPortLabel()));
    }
    // linkUpChanged is emitted only on a real change of state.
    if (up_ == up)
        return;
    up_ = up;
    Q_EMIT linkUpChanged(up);
}

QString Link::reconnectedText(const QTime& at, int attempts)
{
    return QStringLiteral("reconectado às %1 após %2 %3")
        .arg(at.toString(QStringLiteral("HH:mm:ss")))
        .arg(attempts)
        .arg(attempts == 1 ? QStringLiteral("tentativa") : QStringLiteral("tentativas"));
}

QString Link::attemptFailedText(int attempt, const QString& reason)
{
    const QString head = QStringLiteral("tentativa %1 de %2 falhou").arg(attempt).arg(kMaxAttempts);
    return reason.isEmpty() ? head : head + QStringLiteral(" – ") + reason.simplified();
}

QString Link::retryText(Ms pauseMs, int attempt, const QString& reason)
{
    // The pause is rounded up to whole seconds: 1500 ms shows as 2 s, and 1000 ms as 1 s.
    const QString head = QStringLiteral("reconectando em %1 s (tentativa %2)").arg((pauseMs + 999) / 1000).arg(attempt);
    return reason.isEmpty() ? head : head + QStringLiteral(" – ") + reason.simplified();
}

Ms Link::scheduleRetry(int attempt, const QString& reason)
{
    // The stage index is clamped to the last entry, so pauses follow kRetryPausesMs and then
    // repeat its final value until deviceAnswered() or resetConnect() sets the stage back to 0.
    const Ms pause = kRetryPausesMs[std::min(retryStage_, kRetryPausesMs.size() - 1)];
    ++retryStage_;
    retrying_ = true;
    retryAt_ = clock_.nowMs() + pause;
    retryAttempt_ = attempt;
    // An empty reason keeps the previous error, so the retry text still names the last known
    // cause.
    if (!reason.isEmpty())
        lastError_ = reason;
    const QString text = retryText(pause, attempt, lastError_);
    Q_EMIT connectionTextChanged(text);
    Q_EMIT statusMessage(text, rgb::kRed, static_cast<int>(pause), 0);
    Q_EMIT retryChanged(text);
    return pause;
}

void Link::endRetry()
{
    // The empty retry text is emitted only when a retry was actually showing.
    if (!retrying_)
        return;
    retrying_ = false;
    Q_EMIT retryChanged(QString());
}

void Link::deviceAnswered()
{
    // A working connection: a later loss gets the procedure's own attempts
    // first again, and its pauses start short.
    hasWorked_ = true;
    retryStage_ = 0;
    if (reconnecting_) {
        // Recorded with the attempts it took, as the losses were.
        reconnecting_ = false;
        // A serial reconnection reports serial_'s attempt count; a TCP one reports tcpAttempts_,
        // and at least 1.
        const int attempts =
            hw_.transport == Transport::Serial ? (serial_ ? serial_->attempt() : 1) : std::max(1, tcpAttempts_);
        Q_EMIT statusMessage(reconnectedText(QTime::currentTime(), attempts), rgb::kBlue, 8000, 0);
    }
    tcpAttempts_ = 0;
    // Attempt numbering restarts at 1 for the next connect.
    hw_.attempts = 1;
    endRetry();
    if (serial_)
        serial_->deviceAnswered();
}

void Link::portLost(const QString& text)
{
    lastError_ = text;
    // The loss is reported only when the link was up, so repeated losses while already down stay
    // silent.
    if (up_)
        Q_EMIT statusMessage(text, rgb::kRed, 5000, 0);
    setUp(false, true);
    Q_EMIT activity();
}

void Link::abandon(const QString& reason)
{
    lastFailure_ = reason;
    Q_EMIT connectionTextChanged(reason);
    Q_EMIT errorCodeLineChanged(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)
                                + QStringLiteral(" - ") + reason);
    Q_EMIT statusMessage(reason, rgb::kRed, 5000, 0);
    Q_EMIT connectionGivenUp();
    // Clearing kRetryTcp together with connectionGivenUp stops further TCP retries for this
    // connection.
    hw_.setLogFlag(ComHw::kRetryTcp, false);
    closeLink();
    lost_ = false;
    Q_EMIT portLabelChanged(QStringLiteral("Porta: "));
    if (hooks_)
        hooks_->connectionAbandoned();
    // Attempts are set past kMaxAttempts, the same value refuseHost() and the GivingUp step leave.
    hw_.attempts = kMaxAttempts + 1;
    endRetry();
    Q_EMIT firstPageRequested();
}

QString Link::portLabelFor(int port)
{
    // The listed ports produce the same text the default branch would; a port that is not positive
    // reads "Desconhecida".
    switch (port) {
    case 1771: return QStringLiteral("Porta: 1771");
    case 857: return QStringLiteral("Porta: 857");
    case 771: return QStringLiteral("Porta: 771");
    case 2001: return QStringLiteral("Porta: 2001");
    default: return port > 0 ? QStringLiteral("Porta: %1").arg(port) : QStringLiteral("Porta: Desconhecida");
    }
}

bool Link::hostAllowed(const QString& host) const
{
    if (!loopbackOnly_)
        return true;
    // In loopback-only mode a host passes only as "localhost" in any case or as a literal loopback
    // address; any other name fails setAddress() and is refused.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

void Link::attach(TcpClient* socket)
{
    // The TCP buffer is cleared so that nothing from an earlier socket is parsed as coming from
    // this one.
    hw_.tcp.clear();
    socket_ = socket;
    hw_.setActiveSocket(socket);
    connect(socket, &TcpClient::connecting, this, &Link::onConnecting);
    connect(socket, &TcpClient::connected, this, &Link::onConnect);
    connect(socket, &TcpClient::disconnected, this, &Link::onDisconnect);
    connect(socket, &TcpClient::failed, this, &Link::onError);
    connect(socket, &TcpClient::readyRead, this, &Link::readSocket);
    // A new socket starts inactive; only the Start step activates it.
    socket->deactivate();
}

void Link::attachInitialSocket()
{
    if (socket_)
        return;
    attach(new TcpClient(this));
}

void Link::recreateSocket()
{
    if (TcpClient* old = socket_.data()) {
        // The old object may be the sender of the event being handled: let
        // the event loop delete it.
        old->disconnect(this);
        old->deactivate();
        old->deleteLater();
    }
    // A graceful close still in progress on the old socket is abandoned along with it.
    closing_ = false;
    closingTimer_.stop();
    attach(new TcpClient(this));
}

bool Link::connectStep()
{
    // The session connects again: whatever it had is gone.
    if (up_)
        setUp(false, true);
    inConnectStep_ = true;
    bool connected = false;
    switch (hw_.transport) {
    case Transport::Serial: connected = serial_ ? serial_->connectStep() : false; break;
    case Transport::Tcp: connected = tcpConnectStep(); break;
    default: break;
    }
    inConnectStep_ = false;
    if (connected)
        setUp(true, false);
    return connected;
}

void Link::showAttemptText()
{
    Q_EMIT connectionTextChanged(QStringLiteral("Conectando") + dots_ + QStringLiteral("\r\nIp: ") + hw_.hostAddress
                                 + QStringLiteral(" Porta: ") + QString::number(hw_.tcpPort)
                                 + QStringLiteral(" Tentativa: ") + QString::number(hw_.attempts));
}

bool Link::tcpConnectStep()
{
    const Ms now = clock_.nowMs();
    switch (tcpStep_) {
    // Every step in Start asks for the connection dialog. After a socket error the socket is
    // rebuilt, and the next attempt waits kRecreatePauseMs.
    case TcpStep::Start: {
        Q_EMIT connectionDialogRequested();
        if (holding_) {
            if (!msReached(now, holdUntil_))
                return false;
            holding_ = false;
        }
        if (hw_.tcp.socketError()) {
            hw_.tcp.setFlag(LinkBuffer::kSocketError, false);
            recreateSocket();
            Q_EMIT errorCodeLineChanged(QString());
            holding_ = true;
            holdUntil_ = now + kRecreatePauseMs;
            return false;
        }
        if (!socket_)
            attach(new TcpClient(this));
        // A socket that is still active, from an attempt that is ending, is waited on, and it is
        // deactivated once its attempt deadline has passed.
        if (socket_->isActive()) {
            if (msAfter(now, attemptDeadline_)) {
                closing_ = false;
                closingTimer_.stop();
                socket_->deactivate();
            }
            return false;
        }
        // A malformed address or a host that is not allowed ends the procedure at once through
        // refuseHost(), without using up attempts one by one.
        if (isMalformedIpv4(hw_.hostAddress)) {
            // Never a name to look up: four numbers are an address or nothing.
            refuseHost(QStringLiteral("Endereço IP inválido: ") + hw_.hostAddress
                           + QStringLiteral(" (quatro números de 0 a 255 separados por pontos)."),
                       now);
            return false;
        }
        if (!hostAllowed(hw_.hostAddress)) {
            refuseHost(QStringLiteral("Endereço ") + hw_.hostAddress
                           + QStringLiteral(" não permitido: neste modo o console conecta apenas a este computador."),
                       now);
            return false;
        }
        showAttemptText();
        Q_EMIT connectingPageRequested();
        // Each activation counts one TCP attempt and sets a deadline kAttemptMs away.
        socket_->activate(hw_.hostAddress, static_cast<quint16>(hw_.tcpPort));
        ++tcpAttempts_;
        attemptDeadline_ = now + kAttemptMs;
        givingUp_ = false;
        tcpStep_ = TcpStep::Connecting;
        return false;
    }
    case TcpStep::Connecting:
        if (socket_ && socket_->isConnected()) {
            Q_EMIT connectionTextChanged(QStringLiteral("Conectado!"));
            tcpStep_ = TcpStep::Start;
            return true;
        }
        // An attempt fails on its deadline, on the socket error flag, or when the socket is gone.
        // failed holds the attempt's own number. With N as kMaxAttempts, attempts 1 to N-1 each
        // report "tentativa k de N falhou". The Nth failure is not reported on its own: the retry
        // pause or the giving up reports it instead.
        if (msAfter(now, attemptDeadline_) || hw_.tcp.socketError() || !socket_) {
            if (socket_)
                socket_->deactivate();
            tcpStep_ = TcpStep::Start;
            const int failed = hw_.attempts;
            hw_.attempts += 1;
            const QString reason =
                lastError_.isEmpty()
                    ? QStringLiteral("%1, porta %2 não respondeu.").arg(hw_.hostAddress).arg(hw_.tcpPort)
                    : lastError_;
            // Each attempt is told once: here, or by the pause that follows
            // it, or by the giving up.
            if (hw_.attempts <= kMaxAttempts)
                Q_EMIT statusMessage(attemptFailedText(failed, reason), rgb::kRed, 5000, 0);
            if (hw_.attempts > kMaxAttempts && keepsTrying()) {
                // The procedure's own attempts are spent: pause, then go on.
                tcpStep_ = TcpStep::RetryPause;
                // The number passed is that of the coming attempt. Each later failure lands here
                // again with a pause one stage longer.
                scheduleRetry(hw_.attempts, reason);
                return false;
            }
            if (hw_.attempts > kMaxAttempts) {
                lastFailure_ = QStringLiteral("Falha de conexão com %1, porta %2, após %3 tentativas")
                                   .arg(hw_.hostAddress)
                                   .arg(hw_.tcpPort)
                                   .arg(kMaxAttempts)
                               + (lastError_.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + lastError_);
                Q_EMIT connectionTextChanged(QStringLiteral("Falha de Conexão...\r\n"));
                Q_EMIT connectionGivenUp();
                hw_.setLogFlag(ComHw::kRetryTcp, false);
                tcpStep_ = TcpStep::GivingUp;
                givingUp_ = true;
                // The give-up is carried out kGiveUpPauseMs later, so its text stays on screen for
                // that long first.
                giveUpAt_ = now + kGiveUpPauseMs;
            }
            return false;
        }
        // The dots cycle from one to five and then back to one.
        dots_ = dots_.size() < 5 ? dots_ + QLatin1Char('.') : QStringLiteral(".");
        showAttemptText();
        return false;
    case TcpStep::RetryPause:
        if (!msReached(now, retryAt_))
            return false;
        endRetry();
        tcpStep_ = TcpStep::Start;
        return false;
    case TcpStep::GivingUp:
        // refuseHost() sets giveUpAt_ to now, so it takes effect on the next step. Afterwards the
        // step stays in GivingUp with givingUp_ false, doing nothing, until resetConnect() returns
        // it to Start.
        if (!givingUp_ || !msReached(now, giveUpAt_))
            return false;
        givingUp_ = false;
        closeLink();
        lost_ = false;
        Q_EMIT portLabelChanged(QStringLiteral("Porta: "));
        if (hooks_)
            hooks_->connectionAbandoned();
        hw_.attempts = kMaxAttempts + 1;
        Q_EMIT firstPageRequested();
        return false;
    }
    return false;
}

void Link::refuseHost(const QString& text, Ms now)
{
    lastError_ = text;
    lastFailure_ = text;
    Q_EMIT connectionTextChanged(text);
    Q_EMIT statusMessage(text, rgb::kRed, 5000, 0);
    // Attempts are pushed past kMaxAttempts, so the refused host counts as a connection given up.
    hw_.attempts = kMaxAttempts + 1;
    Q_EMIT connectionGivenUp();
    hw_.setLogFlag(ComHw::kRetryTcp, false);
    tcpStep_ = TcpStep::GivingUp;
    givingUp_ = true;
    giveUpAt_ = now;
}

void Link::resetConnect()
{
    // A connection the operator starts (or ends): the reconnection policy
    // starts from nothing.
    hasWorked_ = false;
    retryStage_ = 0;
    reconnecting_ = false;
    tcpAttempts_ = 0;
    endRetry();
    tcpStep_ = TcpStep::Start;
    if (serial_)
        serial_->resetConnect();
}

Ms Link::connectWakeIn(Ms now) const
{
    // Socket events wake the session through activity(); between them the
    // procedure only looks at its deadlines, and renews the connecting dots
    // four times a second.
    const auto until = [now](Ms deadline) { return msAfter(deadline, now) ? deadline - now : Ms{0}; };
    if (hw_.transport == Transport::Serial)
        return serial_ ? serial_->connectWakeIn(now) : Ms{100};
    switch (tcpStep_) {
    case TcpStep::Start:
        if (holding_)
            return until(holdUntil_);
        if (socket_ && socket_->isActive())
            return std::min<Ms>(until(attemptDeadline_) + 1, 250);
        return 0;
    case TcpStep::Connecting: return std::min<Ms>(until(attemptDeadline_) + 1, 250);
    // After the give-up is done, the procedure just idles at 250 ms.
    case TcpStep::GivingUp: return givingUp_ ? until(giveUpAt_) : Ms{250};
    case TcpStep::RetryPause: return until(retryAt_);
    }
    return 0;
}

void Link::closeLink()
{
    // Closed by the console outside a connect step (the operator, an address
    // change): an orderly end, not a loss.
    const bool orderly = !inConnectStep_;
    const bool wasLost = lost_;
    if (orderly)
        lost_ = false;
    setUp(false, false);
    if (hooks_)
        hooks_->linkClosed();
    if (hw_.transport == Transport::Serial) {
        const bool wasOpen = hw_.serialOpen;
        if (serial_)
            serial_->close();
        // An orderly serial close resets the port label only when something was open or lost.
        if (orderly && (wasOpen || wasLost))
            Q_EMIT portLabelChanged(QStringLiteral("Porta: "));
        return;
    }
    if (orderly && wasLost && !(socket_ && socket_->isConnected()))
        Q_EMIT portLabelChanged(QStringLiteral("Porta: "));
    if (!socket_)
        return;
    if (socket_->isConnected()) {
        closingText_ = QStringLiteral("Fechando conexão");
        Q_EMIT closingPageRequested(closingText_);
        // Let what was just written leave before the connection closes.
        socket_->closeGracefully();
        if (socket_->isActive()) {
            closing_ = true;
            closingUntil_ = clock_.nowMs() + kClosingMs;
            closingTimer_.start();
            return;
        }
        Q_EMIT connectionDialogDone();
    }
    socket_->deactivate();
}

void Link::tick()
{
    if (!closing_)
        return;
    // Each 50 ms tick adds dots to the closing text, until the socket is no longer active or
    // closingUntil_ is reached.
    if (socket_ && socket_->isActive() && !msReached(clock_.nowMs(), closingUntil_)) {
        closingText_ += QStringLiteral(".....");
        Q_EMIT closingPageRequested(closingText_);
        return;
    }
    finishClosing();
}

void Link::finishClosing()
{
    closing_ = false;
    closingTimer_.stop();
    if (socket_)
        socket_->deactivate();
    Q_EMIT connectionDialogDone();
}

void Link::onConnecting()
{
    hw_.tcp.setFlag(LinkBuffer::kSocketError, false);
    Q_EMIT terminalStatusChanged(QStringLiteral("Conectando..."));
    Q_EMIT activity();
}

void Link::onConnect()
{
    Q_EMIT portLabelChanged(portLabelFor(socket_ ? socket_->port() : 0));
    Q_EMIT terminalStatusChanged(QStringLiteral("Status."));
    hw_.tcp.setFlag(LinkBuffer::kSocketError, false);
    Q_EMIT activity();
}

void Link::onDisconnect()
{
    // A peer close of a working link is a loss with its own message; during our own graceful close
    // it is only the end of that close.
    if (up_ && !closing_) {
        // The peer ended a working connection (closed or reset it).
        lastError_ = QStringLiteral("O equipamento %1, porta %2, encerrou a conexão.")
                         .arg(hw_.hostAddress)
                         .arg(socket_ ? socket_->port() : hw_.tcpPort);
        Q_EMIT statusMessage(lastError_, rgb::kRed, 5000, 0);
        setUp(false, true);
    } else if (!lost_) {
        Q_EMIT portLabelChanged(QStringLiteral("Porta: "));
    }
    Q_EMIT terminalStatusChanged(QStringLiteral("Status?"));
    hw_.tcp.setFlag(LinkBuffer::kSocketError, false);
    if (closing_)
        finishClosing();
    Q_EMIT activity();
}

void Link::onError(int wsaCode)
{
    // The error flag makes the next Start step rebuild the socket before trying again.
    hw_.tcp.setFlag(LinkBuffer::kSocketError, true);
    const QString text = socketErrorText(wsaCode, hw_.hostAddress, socket_ ? socket_->port() : hw_.tcpPort);
    lastError_ = text;
    const QString when = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    Q_EMIT errorCodeLineChanged(when + QStringLiteral(" - ") + text);
    // A working connection that fails is said now; a failed attempt is said
    // once, by the connect procedure, with its number.
    if (up_)
        Q_EMIT statusMessage(text, rgb::kRed, 5000, 7);
    setUp(false, true);
    if (closing_)
        finishClosing();
    Q_EMIT activity();
}

bool Link::takeEarlyBytes(LinkBuffer& b)
{
    // Bytes read off the socket when a frame went out: parsed before what
    // came after them.
    bool stale = false;
    const QByteArray early = hw_.takeEarlyBytes(&stale);
    if (early.isEmpty())
        return false;
    // The early bytes are copied into whatever room is left in the RX area.
    const qsizetype n = std::min<qsizetype>(early.size(), LinkBuffer::kArea - b.rxCount);
    if (n <= 0)
        return false;
    std::memcpy(b.rx.data() + b.rxCount, early.constData(), static_cast<std::size_t>(n));
    // The stale prefix grows only when it already reaches the end of the received data. For
    // example, rxCount 0, staleBefore 0 and 40 stale bytes give staleBefore 40, so the parser will
    // not take them as the answer.
    if (stale && b.staleBefore == b.rxCount)
        b.staleBefore += static_cast<std::int32_t>(n);
    b.rxCount += static_cast<std::int32_t>(n);
    parser_.parse(b);
    return true;
}

void Link::readSocket()
{
    if (!socket_)
        return;
    LinkBuffer& b = hw_.tcp;
    // Outside concentrator mode, up to one area of incoming bytes is read and discarded, so data
    // does not pile up on the socket.
    if (hw_.deviceMode != DeviceMode::Concentrator) {
        char sink[LinkBuffer::kArea];
        socket_->read(sink, sizeof sink);
        return;
    }
    // Read until the socket is empty or the RX area is full: the socket
    // announces data only once, so what is left now would wait for the next
    // arrival (a record file streams faster than one read takes it).
    for (int round = 0; round < 64 && socket_; ++round) {
        // Noise never fills the area for good: what cannot belong to a reply
        // is dropped as more arrives, so a good reply after it is found.
        if (b.rxCount >= LinkBuffer::kArea / 2)
            ReplyParser::makeRoom(b);
        // Early bytes always go in first, ahead of newer socket data.
        if (takeEarlyBytes(b))
            continue;
        const qint64 room = LinkBuffer::kArea - b.rxCount;
        // Each read is limited to the room left in the RX area.
        const qint64 n = std::min<qint64>(socket_->bytesAvailable(), room);
        if (n <= 0)
            return;
        const qint64 got = socket_->read(reinterpret_cast<char*>(b.rx.data() + b.rxCount), n);
        if (got <= 0)
            return;
        b.rxCount += static_cast<std::int32_t>(got);
        parser_.parse(b);
    }
    // The rounds ran out with bytes still waiting (a record file streaming
    // in): they are read on the next turn of the event loop, as the socket
    // will not announce them again unless more arrive.
    if (socket_ && socket_->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &Link::readSocket);
}

} // namespace qln
