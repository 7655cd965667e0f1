/*
 * Runs the wireless engine as a step machine that the session drives one slice per turn. step()
 * first lets a queued window command leave through sendQueuedCommand, then advances run(), whose
 * step_ survives between turns. Each exchange sends through sendServer or a plain frame, which
 * calls sent() to clear the message queue and arm replyDeadline_. receiveTunnel fills received_
 * from the link buffer, and await() turns that queue and the deadline into reply, wait, resend or
 * give-up. The reply handlers write ServerStatus and the DeviceTable and emit signals for the
 * windows. The shared state is step_, retries_, the deadlines, received_, the move stack and the
 * outbox.
 */
#include "wireless/mxr_engine.h"

#include "link/colours.h"
#include "platform/text_rules.h"
#include "session/session.h"

#include <QStringList>

#include <algorithm>

namespace qln {

namespace {

// Kind 0x20 with command 0x03 is a socket record (see SocketRecord); the server sends it both
// pushed and in answer to an indexed read.
constexpr std::uint8_t kKindPushed = 0x20;
// The kind the list header arrives with; kListHeaderReply accepts only this kind with kCmdList.
constexpr std::uint8_t kKindAnswer = 0x21;
// Kinds 0x06 and 0x15 end the wait for a window command in receiveTunnel and are never queued.
constexpr std::uint8_t kKindAck = 0x06;
constexpr std::uint8_t kKindRefused = 0x15;
constexpr std::uint8_t kCmdList = 0x03;
// A pushed message of this command only marks the log; it wakes no step.
constexpr std::uint8_t kCmdListingEnd = 0x6B;

// Reads past the end give 0, so callers that need to tell a missing byte from a real 0 check the
// size first, as listHeader and frequencyReply do.
std::uint8_t byteAt(const QByteArray& d, qsizetype i)
{
    return i >= 0 && i < d.size() ? static_cast<std::uint8_t>(d[i]) : std::uint8_t{0};
}

} // namespace

MxrEngine::MxrEngine(Session& session, QObject* parent) : QObject(parent), s_(session)
{ }

MxrEngine::~MxrEngine()
{
    // Unregisters itself only if the session still points at this engine, so destroying a replaced
    // engine leaves the current one in place.
    if (&s_.wireless() == this)
        s_.setWirelessEngine(nullptr);
}

// Leaves newIdDigit_, pairing_, outboxUntil_ and lastCommandAt_ as they are.
void MxrEngine::reset()
{
    decoder_.reset();
    received_.clear();
    runRequest_ = false;
    cpuConfigRequest_ = false;
    step_ = kIdle;
    nextStep_ = kIdle;
    announced_ = 0;
    receivedCount_ = 0;
    socketIndex_ = 0;
    indexedListing_ = false;
    cpuConfigMac_.clear();
    cpuConfigData_ = {};
    cpuConfigPump_ = 0;
    // 255 means "no device": kCpuConfig refuses to send while the index is at or above kDevices.
    cpuConfigIndex_ = DeviceTable::kNotFound;
    table_.clear();
    serverVersion_ = 0;
    retries_ = 0;
    pushedTimeouts_ = 0;
    replyDeadline_ = 0;
    waitUntil_ = 0;
    moves_.clear();
    movePending_ = false;
    moveMode_ = 0;
    outbox_.clear();
    outboxAwaiting_ = false;
    server_ = {};
    requirements_.clear();
    attemptsShown_ = false;
    frequencyPreselected_ = false;
}

// ---------------------------------------------------------------- helpers

Ms MxrEngine::now() const
{
    return s_.now();
}

Ms MxrEngine::replyTimeout() const
{
    return s_.replyTimeout();
}

bool MxrEngine::linkUp() const
{
    return s_.hw().isLinkUp();
}

bool MxrEngine::editMode() const
{
    return s_.accessMode() == AccessMode::Edit;
}

bool MxrEngine::verbose() const
{
    return s_.hw().hasLogFlag(ComHw::kAdvancedMode);
}

std::uint8_t MxrEngine::port() const
{
    // Port byte put into the identify, list header and socket read commands: 0x03 over the serial
    // transport, 0x02 otherwise.
    return s_.hw().transport == Transport::Serial ? 0x03 : 0x02;
}

void MxrEngine::say(const QString& text, std::uint32_t rgb, int ms, bool onlyVerbose)
{
    // Messages default to verbose-only; pass onlyVerbose = false for the ones the operator must
    // always see, as the pump board messages do.
    if (onlyVerbose && !verbose())
        return;
    s_.say(text, rgb, ms);
}

void MxrEngine::sendServer(QByteArrayView bytes)
{
    ComHw& hw = s_.hw();
    // Every server command is framed as the three prefix bytes followed by the caller's bytes,
    // each appended as hex. For example, the identify over serial becomes 23 5C 10 00 01 03.
    hw.beginFrame();
    for (std::uint8_t v : {0x23, 0x5C, 0x10})
        hw.appendHexByte(v);
    for (char c : bytes)
        hw.appendHexByte(static_cast<std::uint8_t>(c));
    hw.closeFrame();
    // Arms the reply deadline only after the frame is closed, so the timeout counts from the send.
    sent();
}

void MxrEngine::sent()
{
    // Whatever arrived before belongs to an earlier command.
    received_.clear();
    // Replies are matched by position in the queue, so without this clear a late answer to an
    // earlier command would be taken as this one's.
    replyDeadline_ = now() + replyTimeout();
}

void MxrEngine::waitThen(Ms ms, std::uint8_t next)
{
    // The wait is measured from now. run() stays in kWait until msAfter reports waitUntil_ passed,
    // then resumes at `next`.
    waitUntil_ = now() + ms;
    nextStep_ = next;
    step_ = kWait;
}

QByteArray MxrEngine::listHeaderCommand(std::uint8_t serverVersion, std::uint8_t port)
{
    // Before server version 0x17 (1.7) the header command is 03 01 01. From 0x17 on it carries the
    // port and 0xFF, for example 03 03 01 03 FF over serial.
    if (serverVersion < 0x17)
        return QByteArray("\x03\x01\x01", 3);
    QByteArray b("\x03\x03\x01", 3);
    b += static_cast<char>(port);
    b += static_cast<char>(0xFF);
    return b;
}

std::uint8_t MxrEngine::moveModeByte(int moveMode, std::uint8_t low)
{
    // Mode 1 always gives 1. Any mode other than 0 and 1 gives 2 for a low byte of 0 and 0
    // otherwise, so mode 2 with address 0x1200 gives 2 and with 0x1205 gives 0. Mode 0 gives 0.
    if (moveMode == 1)
        return 1;
    if (moveMode != 0)
        return low == 0 ? 2 : 0;
    return 0;
}

std::uint8_t MxrEngine::networkId() const
{
    // The network "DACx" is the id byte 0xCx.
    return static_cast<std::uint8_t>(0xC0 | (newIdDigit_ & 0x0F));
}

void MxrEngine::setNetworkIdDigit(int digit)
{
    // Out-of-range digits are clamped, so 20 becomes 15 and -3 becomes 0, and networkId() always
    // stays within 0xC0..0xCF. For example, digit 5 gives 0xC5.
    newIdDigit_ = std::clamp(digit, 0, 15);
}

void MxrEngine::setPairingEnabled(bool on)
{
    // Emits pairingChanged only on a real change, so repeated calls with the same value are
    // silent.
    if (pairing_ == on)
        return;
    pairing_ = on;
    Q_EMIT pairingChanged(on);
}

void MxrEngine::switchPairingOffNow()
{
    if (!pairing_)
        return;
    ComHw& hw = s_.hw();
    if (linkUp()) {
        // The skip flag is set before the frame, so the 1CA8 answer is not dispatched. Without a
        // link nothing is sent, but the state still turns off.
        hw.setLogFlag(ComHw::kSkipNextReply, true);
        hw.beginFrame();
        hw.appendText("1CA8");
        hw.closeFrame();
    }
    setPairingEnabled(false);
}

void MxrEngine::goToStep(std::uint8_t s)
{
    step_ = s;
    // Clears retries_ as well, so the step entered here starts with a full set of resends.
    retries_ = 0;
}

void MxrEngine::pushMove(std::uint16_t address)
{
    // Stored as a high/low byte pair. kMove takes them from the back, so the last address pushed
    // is sent first.
    moves_.emplace_back(static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF));
}

int MxrEngine::deviceIndexOfMac(const QString& mac) const
{
    const std::uint8_t i = table_.findByMac(mac);
    // Maps the table's 255 "not found" to -1 for the WirelessEngine interface.
    return i == DeviceTable::kNotFound ? -1 : i;
}

void MxrEngine::requestCpuConfig(const QString& mac, int index, int pump, const std::array<std::uint8_t, 9>& data)
{
    cpuConfigMac_ = mac;
    // An out-of-range index is kept as 255, and kCpuConfig then reports the MAC as not found
    // instead of sending.
    cpuConfigIndex_ = DeviceTable::valid(index) ? static_cast<std::uint8_t>(index) : DeviceTable::kNotFound;
    cpuConfigPump_ = static_cast<std::uint8_t>(pump);
    cpuConfigData_ = data;
    // The request is taken at the next kListHeader, not at once, so a listing in progress finishes
    // first.
    cpuConfigRequest_ = true;
}

void MxrEngine::checkRequirements()
{
    QString text;
    // Requirements are only checked on the serial transport; on any other transport the text is
    // empty and any earlier text is cleared below.
    if (s_.hw().transport == Transport::Serial) {
        QStringList missing;
        if (serverVersion_ < 0x17)
            missing << QStringLiteral("     - MXR Servidor com versão de firmware 1.7 ou superior\r\n");
        if (s_.firmwareNumber() < 600)
            missing << QStringLiteral("     - Quillonex com versão de firmware 6.0 ou superior\r\n");
        if (s_.accessMode() == AccessMode::Consult)
            missing << QStringLiteral("     - Estar no modo edição (necessário certificado digital)\r\n");
        // One unmet requirement takes the singular heading. Two or more take the plural heading
        // with the lines joined.
        if (missing.size() == 1)
            text = QStringLiteral("Erro, para o QLN Console funcionar via porta serial é necessário:\r\n") + missing[0];
        else if (missing.size() > 1)
            text = QStringLiteral("Erro, para o QLN Console funcionar via porta serial são necessários:\r\n")
                   + missing.join(QString());
    }
    // Emits only when the text changes, even though this runs at every list header and identify
    // outcome.
    if (text != requirements_) {
        requirements_ = text;
        Q_EMIT requirementsChanged(text);
    }
}

void MxrEngine::noCommunication()
{
    server_.markNoCommunication();
    Q_EMIT serverStatusChanged();
}

// ---------------------------------------------------------------- receive

void MxrEngine::receiveTunnel(LinkBuffer& t)
{
    // The flag is set again only if this call queues a message, so a buffer holding only acks or
    // listing-end marks reads as not complete.
    t.setFlag(LinkBuffer::kReplyComplete, false);
    // Both positions are clamped to the receive area, so a stale parsePos or rxCount cannot make
    // the decoder read outside rx.
    const int end = std::clamp(t.rxCount, 0, LinkBuffer::kArea);
    const int from = std::clamp(t.parsePos, 0, end);
    // `used` is the number of bytes the decoder consumed. Adding it to parsePos below keeps a
    // partial message for the next call.
    const int used = decoder_.feed(t.rx.data() + from, end - from, [this, &t](const TunnelMessage& m) {
        if (m.kind == kKindPushed && m.command == kCmdListingEnd) {
            // The end of a listing on the server's side: marked in the log,
            // and the waiting step looks again without being answered.
            if (TrafficLog* log = s_.trafficLog()) {
                for (int i = 0; i < 4; ++i)
                    log->appendLine(LogLine{QString(90, QLatin1Char('=')), rgb::kBlack});
            }
            return;
        }
        if (m.kind == kKindAck || m.kind == kKindRefused) {
            // Acknowledgements answer a window command; they answer nothing
            // the engine waits for.
            outboxAwaiting_ = false;
            return;
        }
        // The queue holds at most 64 messages; the oldest is dropped to make room for a new one.
        if (static_cast<int>(received_.size()) >= kQueuedMessages)
            received_.pop_front();
        received_.push_back(m);
        t.setFlag(LinkBuffer::kReplyComplete, true);
    });
    t.parsePos = from + used;
}

// ---------------------------------------------------------------- steps

Ms MxrEngine::wakeIn(Ms t) const
{
    // A queued message makes the next step due at once.
    if (!received_.empty())
        return 0;
    // Each deadline is turned into milliseconds from t plus one, so the timer fires after the
    // deadline rather than on it. That matters because the steps test msAfter.
    const auto until = [t](Ms deadline) { return msUntil(t, deadline) + 1; };
    // While a window command awaits its answer, only the outbox deadline counts.
    if (outboxAwaiting_)
        return until(outboxUntil_);
    Ms wake = 0;
    switch (step_) {
    case kIdentifyReply:
    case kFrequencyReply:
    case kListHeaderReply:
    case kPushedSocket:
    case kSocketReply:
    case kCpuConfigReply: wake = until(replyDeadline_); break;
    // Steps with no deadline of their own leave wake at 0.
    case kWait: wake = until(waitUntil_); break;
    default: break;
    }
    if (!outbox_.empty())
        wake = std::min(wake, until(lastCommandAt_ + static_cast<Ms>(std::max(0, outbox_.front().afterPreviousMs))));
    return wake;
}

MxrEngine::Await MxrEngine::await()
{
    if (!received_.empty())
        return Await::Reply;
    // Before the deadline passes, the step keeps waiting.
    if (!msAfter(now(), replyDeadline_))
        return Await::Waiting;
    // retries_ counts silences: the first three return TimedOut so the caller resends. The fourth
    // returns GaveUp and resets the count for the next exchange.
    if (++retries_ <= kMaxResends)
        return Await::TimedOut;
    retries_ = 0;
    return Await::GaveUp;
}

int MxrEngine::step()
{
    // A window command that left or is still awaited takes the whole slice; run() does not advance
    // in the same slice.
    if (sendQueuedCommand())
        return kBusy;
    const int r = run();
    // A window command waiting for its moment keeps the turn.
    if (r == kDone && !outbox_.empty() && linkUp() && atSendPoint())
        return kBusy;
    return r;
}

bool MxrEngine::atSendPoint() const
{
    // Between two exchanges of the engine: not while it waits for an answer
    // of its own.
    switch (step_) {
    case kIdle:
    case kIdentify:
    case kFrequency:
    case kListHeader:
    case kNextSocket:
    case kCpuConfig:
    case kMove:
    case kWait: return true;
    default: return false;
    }
}

bool MxrEngine::sendQueuedCommand()
{
    if (outboxAwaiting_) {
        // Any message queued while a window command waits is taken as its answer and dropped, so
        // run() never sees it.
        if (!received_.empty()) {
            received_.clear(); // the command's answer
            outboxAwaiting_ = false;
        } else if (!msAfter(now(), outboxUntil_)) {
            return true;
        } else {
            outboxAwaiting_ = false;
        }
    }
    if (outbox_.empty())
        return false;
    if (!linkUp()) {
        // With the link down, queued commands are discarded rather than kept for later.
        outbox_.clear();
        return false;
    }
    if (!atSendPoint())
        return false;
    const ServerCommand c = outbox_.front();
    // A command with a delay waits until that long after the previous command left; lastCommandAt_
    // is set only by commands from this queue.
    if (c.afterPreviousMs > 0 && !msReached(now(), lastCommandAt_ + static_cast<Ms>(c.afterPreviousMs)))
        return false;
    outbox_.pop_front();
    ComHw& hw = s_.hw();
    if (c.logIt)
        hw.setLogFlag(ComHw::kLogEnabled, true);
    if (c.skipReply)
        hw.setLogFlag(ComHw::kSkipNextReply, true);
    if (c.concentrator) {
        hw.beginFrame();
        hw.appendText(c.bytes);
        hw.closeFrame();
        // A concentrator frame does not go through sendServer, so the queue is cleared here by
        // hand.
        received_.clear();
    } else {
        sendServer(c.bytes);
    }
    outboxAwaiting_ = true;
    lastCommandAt_ = now();
    // The command's answer is awaited for one reply timeout; after that, sending continues without
    // it.
    outboxUntil_ = lastCommandAt_ + replyTimeout();
    // A negative thenStep leaves the engine's step as it was.
    if (c.thenStep >= 0)
        goToStep(static_cast<std::uint8_t>(c.thenStep));
    Q_EMIT commandSent(c.label);
    return true;
}

bool MxrEngine::queueCommand(const ServerCommand& c)
{
    if (!linkUp())
        return false;
    outbox_.push_back(c);
    return true;
}

int MxrEngine::run()
{
    // Waits during a listing last 500 ms longer than a normal reply timeout.
    const Ms listWait = replyTimeout() + 500;
    switch (step_) {
    case kIdle:
        // Without requestRun the engine stays idle. Nothing here clears runRequest_ except
        // reset().
        if (!runRequest_)
            return kDone;
        // Only edit mode identifies the server first; outside it the engine goes straight to the
        // list header.
        step_ = editMode() ? kIdentify : kListHeader;
        return kBusy;

    case kIdentify: {
        if (!linkUp())
            return kFailed;
        const char cmd[] = {0x00, 0x01, static_cast<char>(port())};
        sendServer(QByteArrayView(cmd, sizeof cmd));
        step_ = kIdentifyReply;
        return kBusy;
    }

    case kIdentifyReply:
        switch (await()) {
        case Await::Reply: {
            const TunnelMessage m = received_.front();
            received_.pop_front();
            retries_ = 0;
            identifyReply(m);
            // identifyReply moves to kFrequency on success and to kIdle otherwise, so the step
            // tells which happened.
            return step_ == kFrequency ? kBusy : kFailed;
        }
        case Await::TimedOut:
            checkRequirements();
            step_ = kIdentify;
            // After a silence, the identify is resent in a later turn rather than in this one,
            // because kDone ends the turn.
            return kDone;
        case Await::GaveUp:
            checkRequirements();
            noCommunication();
            say(QStringLiteral("Erro: MXR não respondeu ao comando de ID"), rgb::kRed, 2500);
            Q_EMIT identifyGaveUp();
            step_ = kIdle;
            return kFailed;
        case Await::Waiting: return kBusy;
        }
        break;

    case kFrequency: {
        if (!linkUp())
            return kFailed;
        // Servers below version 0x22 (2.2) skip the frequency read and go to the list header.
        if (serverVersion_ < 0x22) {
            step_ = kListHeader;
            return kBusy;
        }
        const char cmd[] = {0x15, 0x03, static_cast<char>(0xFE), static_cast<char>(0xFF), 0x16};
        sendServer(QByteArrayView(cmd, sizeof cmd));
        step_ = kFrequencyReply;
        return kBusy;
    }

    case kFrequencyReply:
        switch (await()) {
        case Await::Reply: {
            const TunnelMessage m = received_.front();
            received_.pop_front();
            retries_ = 0;
            frequencyReply(m);
            // Without a valid certificate the run ends after the frequency read and lists no
            // devices.
            if (s_.certificateValid()) {
                step_ = kListHeader;
                return kBusy;
            }
            step_ = kIdle;
            return kDone;
        }
        case Await::TimedOut: step_ = kFrequency; return kBusy;
        case Await::GaveUp:
            noCommunication();
            say(QStringLiteral("Erro: MXR não respondeu ao comando de Leitura de Frequencia."), rgb::kRed, 2500);
            step_ = kIdle;
            return kFailed;
        case Await::Waiting: return kBusy;
        }
        break;

    case kListHeader:
        // A pending pump board configuration takes the place of the list header once, then the
        // flag is clear.
        if (cpuConfigRequest_) {
            cpuConfigRequest_ = false;
            step_ = kCpuConfig;
            return kBusy;
        }
        checkRequirements();
        if (!linkUp())
            return kFailed;
        if (editMode()) {
            sendServer(listHeaderCommand(serverVersion_, port()));
        } else {
            // Outside edit mode the concentrator lists the network itself.
            ComHw& hw = s_.hw();
            hw.beginFrame();
            hw.appendHexByte(0x1B);
            hw.appendHexByte(0x5F);
            hw.closeFrame();
            sent();
        }
        step_ = kListHeaderReply;
        return kBusy;

    case kListHeaderReply:
        switch (await()) {
        case Await::Reply: {
            const TunnelMessage m = received_.front();
            received_.pop_front();
            retries_ = 0;
            // Any other kind or command ends the run as a failure without retrying.
            if (m.kind != kKindAnswer || m.command != kCmdList) {
                say(QStringLiteral("Erro: Cabeçalho do comando de 'LIST MXR Srv' é inválido."), rgb::kRed, 2500);
                step_ = kIdle;
                return kFailed;
            }
            listHeader(m);
            // Edit mode with a server from 0x17 on reads socket by socket, starting at index 0,
            // until as many records as announced have arrived.
            if (announced_ > 0 && serverVersion_ >= 0x17 && editMode()) {
                receivedCount_ = 0;
                socketIndex_ = 0;
                indexedListing_ = true;
                step_ = kNextSocket;
                return kBusy;
            }
            // Otherwise the server pushes the records; each one renews the listWait deadline in
            // kPushedSocket.
            if (announced_ > 0) {
                // The server pushes the records by itself.
                indexedListing_ = false;
                replyDeadline_ = now() + listWait;
                step_ = kPushedSocket;
                return kBusy;
            }
            // With no devices announced, the engine waits listWait and then idles until the next
            // request.
            waitThen(listWait, kIdle);
            return kDone;
        }
        case Await::TimedOut: step_ = kListHeader; return kDone;
        case Await::GaveUp:
            noCommunication();
            say(QStringLiteral("Erro: MXR não respondeu ao comando de 'LIST Sockets'."), rgb::kRed, 2500);
            step_ = kIdle;
            return kFailed;
        case Await::Waiting: return kBusy;
        }
        break;

    case kPushedSocket:
        if (!received_.empty()) {
            const TunnelMessage m = received_.front();
            received_.pop_front();
            // A wrong message is dropped and the step keeps waiting, without counting it against
            // announced_.
            if (m.kind != kKindPushed || m.command != kCmdList) {
                say(QStringLiteral("Erro: Cabeçalho do comando de 'LIST Sockets' é inválido."), rgb::kRed, 2500);
                return kBusy;
            }
            // Records past the announced count lower announced_ below zero and are not stored.
            --announced_;
            if (announced_ >= 0)
                storeRecord(m, false);
            // A move set pending during the listing is sent before the rest of the records; kMove
            // then waits listWait and asks for a new header.
            if (movePending_) {
                step_ = kMove;
                return kBusy;
            }
            // After the last announced record, the engine waits listWait and lists the network
            // again.
            if (announced_ <= 0) {
                waitThen(listWait, kListHeader);
                return kDone;
            }
            replyDeadline_ = now() + listWait;
            return kBusy;
        }
        if (!msAfter(now(), replyDeadline_))
            return kBusy;
        // Pushed records are not asked for again.
        if (verbose() && ++pushedTimeouts_ % 4 == 0)
            say(QStringLiteral("Erro: MXR não enviou todos os sockets solicitados."), rgb::kRed, 2500);
        step_ = kIdle;
        return kFailed;

    case kNextSocket: {
        // Empty sockets advance socketIndex_ but not receivedCount_. So with 3 devices announced
        // in sockets 0, 4 and 9, the reads run over indexes 0 through 9. Index 254 stops the read
        // even if fewer records came.
        if (receivedCount_ >= announced_ || socketIndex_ >= kLastSocketIndex) {
            waitThen(listWait, kListHeader);
            return kDone;
        }
        if (!linkUp())
            return kFailed;
        const char cmd[] = {0x03, 0x03, 0x01, static_cast<char>(port()), static_cast<char>(socketIndex_)};
        sendServer(QByteArrayView(cmd, sizeof cmd));
        step_ = kSocketReply;
        return kBusy;
    }

    case kSocketReply:
        switch (await()) {
        case Await::Reply: {
            const TunnelMessage m = received_.front();
            received_.pop_front();
            if (m.kind != kKindPushed || m.command != kCmdList) {
                say(QStringLiteral("Erro: Cabeçalho do comando de 'LIST Sockets' é inválido."), rgb::kRed, 2500);
                return kBusy;
            }
            retries_ = 0;
            // An empty socket frees its table entry only if it was occupied, and deviceFreed is
            // emitted only then.
            if (SocketRecord::isEmptySocket(m.data)) {
                const int index = byteAt(m.data, 0);
                if (DeviceTable::valid(index) && table_[index].occupied()) {
                    table_[index].kind = 0;
                    Q_EMIT deviceFreed(index);
                }
                ++socketIndex_;
                step_ = kNextSocket;
                return kBusy;
            }
            // The socket index is not advanced before a pending move, so kMove's return to
            // kNextSocket reads the same index again.
            storeRecord(m, true);
            if (movePending_) {
                step_ = kMove;
                return kBusy;
            }
            ++receivedCount_;
            ++socketIndex_;
            step_ = kNextSocket;
            return kBusy;
        }
        case Await::TimedOut: step_ = kNextSocket; return kBusy;
        case Await::GaveUp:
            say(QStringLiteral("Erro: MXR não enviou todos os sockets solicitados."), rgb::kRed, 2500);
            step_ = kIdle;
            return kFailed;
        case Await::Waiting: return kBusy;
        }
        break;

    case kCpuConfig: {
        if (!linkUp())
            return kFailed;
        if (cpuConfigIndex_ >= DeviceTable::kDevices) {
            say(QStringLiteral("Erro, O dispositivo KTB com MAC '") + cpuConfigMac_
                    + QStringLiteral("' não foi encontrado..."),
                rgb::kRed, 3500, false);
            step_ = kIdentify;
            return kFailed;
        }
        // The command is 04 0B, the table index, the pump and the nine data bytes: 13 bytes in
        // all.
        QByteArray cmd("\x04\x0B", 2);
        cmd += static_cast<char>(cpuConfigIndex_);
        cmd += static_cast<char>(cpuConfigPump_);
        for (std::uint8_t b : cpuConfigData_)
            cmd += static_cast<char>(b);
        sendServer(cmd);
        step_ = kCpuConfigReply;
        return kBusy;
    }

    case kCpuConfigReply:
        switch (await()) {
        case Await::Reply:
            // Any reply counts as success; its content is not checked.
            received_.pop_front();
            retries_ = 0;
            say(QStringLiteral("KTB com MAC '") + cpuConfigMac_ + QStringLiteral(": Sucesso!"), rgb::kBlue, 3500,
                false);
            Q_EMIT cpuConfigFinished(true, 2000);
            // After success the engine lists the network again, so the grid shows the new
            // configuration.
            step_ = kListHeader;
            return kDone;
        case Await::TimedOut: step_ = kCpuConfig; return kDone;
        case Await::GaveUp:
            noCommunication();
            say(QStringLiteral("Erro: MXR não respondeu ao comando de KTB CPU Config"), rgb::kRed, 2500);
            Q_EMIT cpuConfigFinished(false, 2000);
            step_ = kIdle;
            return kFailed;
        case Await::Waiting: return kBusy;
        }
        break;

    case kMove: {
        if (moves_.empty()) {
            movePending_ = false;
            // Back to the listing the moves interrupted: the next socket of
            // an indexed read, or a new header when the server pushes.
            if (indexedListing_) {
                step_ = kNextSocket;
            } else {
                waitThen(listWait, kListHeader);
            }
            return kDone;
        }
        if (!linkUp())
            return kFailed;
        // The entry is taken from the back and removed before sending, so a resend never repeats
        // an address.
        const auto [high, low] = moves_.back();
        moves_.pop_back();
        const char cmd[] = {0x14,
                            0x06,
                            0x05,
                            static_cast<char>(0xF3),
                            static_cast<char>(0xAF),
                            static_cast<char>(high),
                            static_cast<char>(low),
                            static_cast<char>(moveModeByte(moveMode_, low))};
        sendServer(QByteArrayView(cmd, sizeof cmd));
        // Each move command is followed by a one-second wait, with no reply expected, before the
        // next one or the return to the listing.
        waitThen(1000, kMove);
        return kBusy;
    }

    case kWait:
        // kDone during the wait ends this turn; wakeIn has already told the session's timer when
        // waitUntil_ falls.
        if (!msAfter(now(), waitUntil_))
            return kDone;
        step_ = nextStep_;
        return kBusy;

    default: break;
    }
    return kDone;
}

// ---------------------------------------------------------------- replies

void MxrEngine::identifyReply(const TunnelMessage& m)
{
    const QByteArray& d = m.data;
    // The reply is accepted only if it starts with "MXR_V" and holds at least 8 bytes. Bytes 5 and
    // 7 are the version digits: "MXR_V1.7" gives 0x17 and the text "1.7".
    if (d.size() >= 8 && d.startsWith("MXR_V")) {
        const int hi = hexValue(d[5]), lo = hexValue(d[7]);
        // A digit that hexValue reports as negative counts as 0.
        const auto version = static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
        server_.versionText = QString(QChar::fromLatin1(d[5])) + QLatin1Char('.') + QChar::fromLatin1(d[7]);
        const bool changed = version != serverVersion_;
        serverVersion_ = version;
        // The channel count depends on the version (8 or 12), so the editor's list is rebuilt only
        // when the version changes in edit mode.
        if (changed && editMode())
            Q_EMIT channelListChanged(channelCount());
        Q_EMIT serverStatusChanged();
        checkRequirements();
        say(QStringLiteral("MXR Servidor foi localizado com êxito."), rgb::kBlue, 1500);
        step_ = kFrequency;
        return;
    }
    checkRequirements();
    say(QStringLiteral("Erro: MXR não foi encontrado..."), rgb::kRed, 2500);
    step_ = kIdle;
}

void MxrEngine::frequencyReply(const TunnelMessage& m)
{
    const QByteArray& d = m.data;
    // Mode -1 stands for a reply too short to hold byte 1.
    const int mode = d.size() > 1 ? byteAt(d, 1) : -1;
    const QString text = ServerStatus::autoModeText(mode);
    if (!text.isEmpty()) {
        server_.autoFrequencyText = text;
        // Attempts show "NA" when the mode is 0 or the reply has no byte 3.
        server_.attemptsText = mode == 0 || d.size() <= 3 ? QStringLiteral("NA") : QString::number(byteAt(d, 3));
    }
    // The attempts are proposed to the window once per reset, from the first reply that holds byte
    // 3.
    if (!attemptsShown_ && d.size() > 3) {
        attemptsShown_ = true;
        Q_EMIT attemptsProposed(byteAt(d, 3));
    }
    Q_EMIT serverStatusChanged();
}

void MxrEngine::listHeader(const TunnelMessage& m)
{
    const QByteArray& d = m.data;
    const qsizetype n = d.size();
    // The header fills fields in order. Each size check keeps a short header from overwriting a
    // field with byteAt's 0.
    announced_ = n > 0 ? byteAt(d, 0) : 0;
    server_.announced = announced_;
    if (n > 1)
        server_.setNetworkState(byteAt(d, 1));
    if (n > 2) {
        server_.channel = byteAt(d, 2);
        server_.frequencyText = frequencyText(server_.channel);
    }
    if (n > 4) {
        // Bytes 3 and 4 form the id high byte first; for example, 0xDA 0x05 gives 0xDA05 and its
        // four-digit text.
        server_.networkId = static_cast<std::uint16_t>((byteAt(d, 3) << 8) | byteAt(d, 4));
        server_.networkIdText = addressText(server_.networkId);
    }
    if (n > 5) {
        const int option = byteAt(d, 5);
        server_.channelOption = option;
        // Before version 0x22 there is no frequency read, so the option byte alone sets the
        // automatic text: "Sim" for 0xFF and empty otherwise.
        if (serverVersion_ < 0x22)
            server_.autoFrequencyText = option == 0xFF ? QStringLiteral("Sim") : QString();
        if (!frequencyPreselected_) {
            // The list holds channels 13 to 24 and the manual command sends
            // the item + 13: a fixed channel maps back the same way; the
            // automatic option is no fixed item.
            frequencyPreselected_ = true;
            // For example, option 13 gives item 0 and option 24 gives item 11. 0xFF and any other
            // value give -1. The item is sent once per reset.
            Q_EMIT frequencyPreselected(option >= 13 && option <= 24 ? option - 13 : -1);
        }
    }
    if (n > 6) {
        // In consult mode, or without a valid certificate, byte 6 is taken as the server version,
        // since those runs never identify the server.
        if (s_.accessMode() == AccessMode::Consult || !s_.certificateValid()) {
            serverVersion_ = byteAt(d, 6);
            server_.versionText = versionText(serverVersion_);
        } else {
            const QString& id = server_.networkIdText;
            int digit = 0;
            // The digit comes from the fourth character of an id text starting with 'D'; a
            // negative hexValue result counts as 0.
            if (id.startsWith(QLatin1Char('D')) && id.size() >= 4)
                digit = std::max(0, hexValue(id[3]));
            Q_EMIT networkIdProposed(digit);
        }
    }
    // Distribution progress is read only from servers above 0x17. The percent is given only at
    // stage 3 and above and when byte 9 exists, otherwise it is -1.
    if (n > 8 && serverVersion_ > 0x17) {
        const int stage = byteAt(d, 8);
        const int percent = n > 9 && stage > 2 ? byteAt(d, 9) : -1;
        server_.distributionStage = stage;
        server_.distributionPercent = percent;
        Q_EMIT distributionChanged(stage, percent);
    }
    Q_EMIT serverStatusChanged();
}

void MxrEngine::storeRecord(const TunnelMessage& m, bool fromRead)
{
    // The index comes from the device: only the table's 100 entries are
    // written, and only from a record that holds the fields.
    const int index = byteAt(m.data, 0);
    // A record is dropped when its index falls outside the table or it is too short for
    // SocketRecord to decode.
    if (m.data.isEmpty() || !DeviceTable::valid(index) || !SocketRecord::complete(m.data))
        return;
    MxrDevice& d = table_[index];
    SocketRecord::decode(m.data, d);
    d.fresh = true;
    // Entries expire 20000 ms after storage over serial. Otherwise they expire 5000 ms after an
    // indexed read or 10000 ms after a pushed record, plus the session's wait interval. For
    // example, a read record with a 300 ms interval lives 5300 ms.
    Ms life = s_.hw().transport == Transport::Serial ? 20000 : fromRead ? 5000 : 10000;
    life += static_cast<Ms>(s_.waitInterval());
    d.expiresAt = now() + life;
    Q_EMIT deviceStored(index);
}

} // namespace qln
