/*
 * Sends a firmware image to the connected device as a procedure that the session drives state by
 * state. load checks a chosen file and keeps it as the job. A tagged file goes record by record to
 * the server inside command frames, and a bracket-headed image goes as hex records to the boot
 * monitor. requestStart submits an intent bound to the device, and the session then calls start
 * and step with the states listed in states(). Each send state sends and arms a reply state, and
 * each reply state sorts the answer through awaitReply. A failure leads to kFirmwareFinish, where
 * the user is asked whether to retry, and answerFailure acts on the answer.
 */
#include "firmware/firmware_transfer.h"

#include "link/colours.h"
#include "session/session.h"

#include <algorithm>

namespace qln {

using namespace sm;

namespace {

// Bytes of the server boot command: the server address, the command code, the step codes that are
// sent and echoed in replies, and the result byte that marks a step as accepted.
constexpr std::uint8_t kServer = 0x10;
constexpr std::uint8_t kBootCommand = 0xB1;
constexpr std::uint8_t kServerStart = 0x02;
constexpr std::uint8_t kServerBlock = 0x01;
constexpr std::uint8_t kServerEnd = 0x04;
constexpr std::uint8_t kServerAccepted = 0x0F;
// Server firmware from which blocks carry a check byte.
constexpr int kCheckByteAbove = 0x1F;

std::uint8_t hexChecksum(QByteArrayView bytes)
{
    // Two's complement of the sum of the bytes after ':'.
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    // A body that sums to 0x06 gives 0xFA. A sum of 0 gives 0x100, which wraps to 0.
    return static_cast<std::uint8_t>(0x100 - sum);
}

QByteArray hexRecord(std::uint8_t type, std::uint16_t address, QByteArrayView data)
{
    // The fields are raw bytes in Intel HEX order: length, big-endian address, type, data, then a
    // checksum over all of them, after a ':' byte. The length field is one byte, so it holds
    // data.size() modulo 256.
    QByteArray body;
    body += static_cast<char>(data.size());
    body += static_cast<char>(address >> 8);
    body += static_cast<char>(address & 0xFF);
    body += static_cast<char>(type);
    body += data;
    return ':' + body + static_cast<char>(hexChecksum(body));
}

// Any reply ends the wait; the transfer judges it. A refusal counts toward
// the same resend limit as a silence: the count is reset only when a reply
// was accepted.
Expect anyReply(std::uint8_t sendState)
{
    Expect e{Command::UserRequest, -1, -1, sendState};
    e.talk = false;
    e.giveUpHere = false;
    // A matched reply keeps the retry count; awaitReply resets it itself only when the reply is an
    // acceptance.
    e.keepCountOnMatch = true;
    return e;
}

} // namespace

FirmwareTransfer::FirmwareTransfer(Session& s) : Procedure(s)
{
    // The transfer registers as a procedure and as the session's firmware job before any request
    // can reach it.
    s.addProcedure(*this);
    s.setFirmwareJob(this);
    connect(&s, &Session::stateChanged, this, &FirmwareTransfer::onStateChanged);
    // A file chosen for one device is never sent to another: when another
    // device identifies itself, the file is dropped.
    connect(&s, &Session::identified, this, [this](const Identification&, bool newDevice) {
        // The handler returns unless the device is new, a file is loaded, the file was chosen for
        // a known serial, and that serial differs from the current one.
        if (!newDevice || !bootFileOpen() || chosenFor_.isEmpty() || chosenFor_ == s_.deviceSerial())
            return;
        const bool wasRunning = running_;
        clearJob();
        setRunning(false);
        Q_EMIT droppedForAnotherDevice();
        Q_EMIT message(anotherDeviceText(), rgb::kRed);
        // finished is emitted only when a transfer was running, so listeners see one end per run.
        if (wasRunning)
            Q_EMIT finished(false);
    });
}

FirmwareTransfer::~FirmwareTransfer()
{
    // Without a job the picker drops the transfer requests; a session left in
    // one of these states identifies the device again instead.
    s_.setFirmwareJob(nullptr);
    quietLog(false);
    // Any of this procedure's states still in the session is replaced by kSettle.
    for (std::uint8_t st : states()) {
        if (s_.state() == st)
            s_.setState(kSettle);
    }
}

std::span<const std::uint8_t> FirmwareTransfer::states() const
{
    static constexpr std::uint8_t list[] = {kFirmwareStart, kFirmwareStartReply, kFirmwareBlock,  kFirmwareBlockReply,
                                            kFirmwareEnd,   kFirmwareEndReply,   kFirmwareFinish, kErase,
                                            kEraseReply};
    return list;
}

QByteArray FirmwareTransfer::extendedAddressRecord(std::uint16_t upper)
{
    // This is a type 4 record at address 0 whose data holds the upper 16 address bits, big-endian:
    // upper 1 gives data 00 01.
    const char data[2] = {static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)};
    return hexRecord(0x04, 0, QByteArrayView(data, 2));
}

QByteArray FirmwareTransfer::dataRecord(std::uint16_t address, QByteArrayView data)
{
    return hexRecord(0x00, address, data);
}

QByteArray FirmwareTransfer::endRecord()
{
    return hexRecord(0x01, 0, {});
}

qint64 FirmwareTransfer::imageSize() const
{
    // The image leaves out the file's header: for a bracket file everything after
    // BracketHeader::kSize, and for a tagged one everything after the scan's imageStart.
    return file_.isEmpty() ? 0 : file_.size() - imageStart_;
}

// ------------------------------------------------------------------ loading

BootLoad FirmwareTransfer::load(const QByteArray& file, const QString& fileName, const QString& deviceBootVersion,
                                const QString& deviceFirmwareText)
{
    // Any earlier job is cleared first, so a failed load leaves no file loaded.
    clearJob();
    BootLoad r;
    // The result starts out as a red "incompatible" message and is rewritten only on the paths
    // that accept the file.
    r.rgb = rgb::kRed;
    r.message = boot_text::incompatible();
    const BootScanResult scan = readTaggedBootFile(file, key_);
    if (scan.kind == BootScan::Tagged) {
        r.ok = true;
        r.tagged = true;
        r.info = scan.info;
        r.message = boot_text::loadedTagged();
        r.rgb = rgb::kBlue;
        r.startCaption = QStringLiteral("Iniciar 'Upgrade'");
        r.shownLength = scan.info.fileLength;
        file_ = file;
        fileName_ = fileName;
        chosenFor_ = s_.deviceSerial();
        // Tagged files go to the server; bracket files, below, go to the monitor.
        toServer_ = true;
        targetType_ = scan.info.targetType;
        info_ = scan.info;
        imageStart_ = scan.imageStart;
        return r;
    }
    if (scan.kind != BootScan::Bracket) {
        // A tagged file whose header contradicts its records says why.
        if (scan.fault >= BootScanResult::Fault::Length)
            r.message = boot_text::incompatible() + QStringLiteral("\r\n") + bootScanFaultText(scan);
        return r;
    }
    const BracketHeader h = readBracketHeader(file);
    // Kind 0 means no usable bracket header, and the incompatible message stands.
    if (h.kind == 0)
        return r;
    r.bracket = h;
    // The boot version must match the device's exactly, compared as text.
    if (h.bootVersion != deviceBootVersion) {
        r.message = boot_text::bootMismatch();
        return r;
    }
    r.ok = true;
    // It is a downgrade when the device's firmware number is above the file's. An equal number
    // counts as an upgrade.
    r.downgrade = versionNumber(deviceFirmwareText) > versionNumber(h.firmwareVersion);
    r.message = r.downgrade ? boot_text::downgradeWarning() : boot_text::loadedBracket();
    r.rgb = r.downgrade ? boot_rgb::kDowngrade : rgb::kBlue;
    r.startCaption = r.downgrade ? QStringLiteral("Iniciar 'Downgrade'") : QStringLiteral("Iniciar 'Upgrade'");
    // The shown length leaves out the header: a 1000-byte file gives 1000 minus
    // BracketHeader::kSize.
    r.shownLength = file.size() - BracketHeader::kSize;
    file_ = file;
    fileName_ = fileName;
    chosenFor_ = s_.deviceSerial();
    toServer_ = false;
    imageStart_ = BracketHeader::kSize;
    return r;
}

void FirmwareTransfer::clearJob()
{
    quietLog(false);
    file_.clear();
    fileName_.clear();
    chosenFor_.clear();
    toServer_ = false;
    targetType_ = 0;
    info_ = {};
    imageStart_ = 0;
    // Resetting the counters means a later start never carries over a position or count from an
    // earlier job.
    position_ = groupStart_ = sinceAck_ = transferred_ = 0;
    acked_ = resends_ = 0;
    haveRecord_ = false;
    holding_ = false;
    Q_EMIT jobCleared();
}

void FirmwareTransfer::requestStart()
{
    if (!bootFileOpen()) {
        Q_EMIT message(boot_text::missing(), rgb::kRed);
        return;
    }
    // A file chosen while no serial was known may start on any device; otherwise the serials must
    // match.
    if (!chosenFor_.isEmpty() && chosenFor_ != s_.deviceSerial()) {
        Q_EMIT message(anotherDeviceText(), rgb::kRed);
        return;
    }
    s_.clearWirelessProbe();
    Intent i;
    i.kind = IntentKind::Firmware;
    i.label = QStringLiteral("Atualização de firmware");
    i.requester = QStringLiteral("atualização de firmware");
    // Bound to the device, not to the connection: the transfer survives
    // the boot monitor's restart, and goes to no other device.
    i.binding = Binding::Device;
    i.deviceSerial = chosenFor_;
    s_.submit(std::move(i));
}

void FirmwareTransfer::submitAgain(IntentKind kind)
{
    s_.submitFollowUp(kind, {},
                      kind == IntentKind::FirmwareErase ? QStringLiteral("Apagar firmware")
                                                        : QStringLiteral("Atualização de firmware"));
}

void FirmwareTransfer::endIntent(IntentEnd end, const QString& text)
{
    // Only an in-flight intent of a firmware kind is ended, so an unrelated intent is left alone.
    if (const Intent* i = s_.inFlight(); i && (i->kind == IntentKind::Firmware || i->kind == IntentKind::FirmwareErase))
        s_.finishIntent({end, text});
}

std::uint8_t FirmwareTransfer::start(std::uint8_t first, const Intent& intent)
{
    // Only on the device the file was chosen for, and the request with it.
    const QString& device = s_.deviceSerial();
    // Both the file's device and the request's device must match when they are set. Returning 0
    // refuses the start.
    if ((!chosenFor_.isEmpty() && chosenFor_ != device)
        || (!intent.deviceSerial.isEmpty() && intent.deviceSerial != device)) {
        Q_EMIT message(anotherDeviceText(), rgb::kRed);
        return 0;
    }
    // A server transfer reads records from position_ as an offset in the whole file. The monitor's
    // position_ counts from the image start, and imageStart_ is added when reading.
    position_ = toServer_ ? imageStart_ : 0;
    groupStart_ = sinceAck_ = transferred_ = 0;
    acked_ = resends_ = 0;
    haveRecord_ = false;
    holding_ = false;
    asking_ = false;
    Q_EMIT resendsChanged(0);
    setRunning(true);
    showProgress();
    return first;
}

void FirmwareTransfer::answerFailure(bool retry)
{
    // Only a pending question is answered, and only once.
    if (!asking_)
        return;
    asking_ = false;
    if (retry) {
        // The concentrator starts again from an erase; the server from its
        // first record. Bound to the same device.
        submitAgain(toServer_ ? IntentKind::Firmware : IntentKind::FirmwareErase);
        endIntent(IntentEnd::NotConfirmed, failText_);
        Q_EMIT message(boot_text::restarting(), rgb::kBlue);
        s_.say(boot_text::restarting(), rgb::kBlue, 5000);
    } else {
        endIntent(IntentEnd::NotConfirmed, failText_);
        clearJob();
        setRunning(false);
        Q_EMIT finished(false);
    }
    // Both answers leave the session settling and ask for an immediate wake.
    s_.pause(kSettle);
    Q_EMIT s_.wakeWanted(0);
}

// ------------------------------------------------------------------ helpers

void FirmwareTransfer::setRunning(bool on)
{
    if (running_ == on)
        return;
    running_ = on;
    Q_EMIT runningChanged(on);
}

void FirmwareTransfer::quietLog(bool quiet)
{
    // The image records are not written to the traffic log.
    ComHw& hw = s_.hw();
    // This saves whether logging was on before silencing it and restores only that. Repeating a
    // call with the same value does nothing.
    if (quiet && !logQuiet_) {
        logWasOn_ = hw.hasLogFlag(ComHw::kLogEnabled);
        hw.setLogFlag(ComHw::kLogEnabled, false);
        logQuiet_ = true;
    } else if (!quiet && logQuiet_) {
        if (logWasOn_)
            hw.setLogFlag(ComHw::kLogEnabled, true);
        logQuiet_ = false;
    }
}

bool FirmwareTransfer::linkUp()
{
    if (s_.hw().isLinkUp())
        return true;
    // With the link down, the pending exchange is dropped and the session goes back to connecting.
    // The caller returns without sending.
    s_.exchange().abandon();
    s_.setState(kConnect);
    return false;
}

void FirmwareTransfer::sendServerCommand(QByteArrayView body)
{
    ComHw& hw = s_.hw();
    hw.beginFrame();
    // Every frame starts with two fixed bytes, the server address and the boot command, followed
    // by the body, all written through appendHexByte.
    for (std::uint8_t v : std::initializer_list<std::uint8_t>{0x23, 0x5C, kServer, kBootCommand})
        hw.appendHexByte(v);
    hw.appendHexBytes(reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<int>(body.size()));
    hw.closeFrame();
}

void FirmwareTransfer::sendRaw(const QByteArray& bytes)
{
    ComHw& hw = s_.hw();
    // Both buffers are reset so that the reply read next belongs to this write.
    hw.resetTx();
    hw.resetRx();
    hw.appendBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
    hw.sendFrame();
}

bool FirmwareTransfer::countFailure(bool silent)
{
    // A failure counts as a resend only when the exchange grants another try; false means the
    // limit was reached.
    if (!s_.exchange().countFailure(silent))
        return false;
    ++resends_;
    Q_EMIT resendsChanged(resends_);
    return true;
}

void FirmwareTransfer::fail(const QString& text)
{
    quietLog(false);
    failText_ = text;
    Q_EMIT message(text, rgb::kRed);
    s_.say(text);
    // In kFirmwareFinish, step asks the user what to do, and failText_ is kept to end the intent
    // once they answer.
    s_.setState(kFirmwareFinish);
}

void FirmwareTransfer::succeed()
{
    quietLog(false);
    // The intent is ended before clearJob, while the job and its text are still in place.
    endIntent(IntentEnd::Accepted, boot_text::success());
    clearJob();
    Q_EMIT message(boot_text::success(), rgb::kBlue);
    s_.say(boot_text::success(), rgb::kBlue, 5000);
    setRunning(false);
    Q_EMIT finished(true);
    s_.pause(kSettle);
}

void FirmwareTransfer::showProgress()
{
    if (toServer_) {
        const qint64 total = info_.fileLength;
        int percent = 0;
        // Progress goes by acknowledged blocks when the header gives a count: 30 of 120 blocks is
        // 25%.
        if (info_.blockCount > 0)
            percent = static_cast<int>(std::min<qint64>(100, qint64{acked_} * 100 / info_.blockCount));
        else if (total > 0) // no block count: by bytes
            percent = static_cast<int>(std::min<qint64>(100, transferred_ * 100 / total));
        // Header records travel too: the bytes sent may pass the image length.
        Q_EMIT progress(total > 0 ? std::min(transferred_, total) : transferred_, total, percent);
    } else {
        const qint64 total = imageSize();
        // Progress goes by image bytes sent: 16384 of 65536 is 25%.
        const int percent = total > 0 ? static_cast<int>(std::min<qint64>(100, position_ * 100 / total)) : 0;
        Q_EMIT progress(position_, total, percent);
    }
}

int FirmwareTransfer::serverAnswerStep() const
{
    // 1B 5F, source, kind, B1, length, step, result.
    const ReplyView r = s_.exchange().reply();
    // The reply needs more than 7 decoded bytes, so the result byte at index 7 that serverAccepted
    // reads exists. -1 means it is no server boot answer.
    if (r.decodedCount() <= 7 || r.byte(0) != 0x1B || r.byte(1) != 0x5F || r.byte(4) != kBootCommand)
        return -1;
    return r.byte(6);
}

bool FirmwareTransfer::serverAccepted(std::uint8_t step) const
{
    return serverAnswerStep() == step && s_.exchange().reply().byte(7) == kServerAccepted;
}

bool FirmwareTransfer::staleServerAnswer(std::uint8_t step, std::uint8_t replyState, Ms waitMs)
{
    // The server's answer to another step (a late one, to a step already
    // given up or done) is no answer to this one: the wait goes on.
    const int answered = serverAnswerStep();
    if (answered < 0 || answered == step)
        return false;
    // Clearing the reply-complete flag and arming the same reply state again keeps the wait going
    // for the real answer.
    if (LinkBuffer* b = s_.hw().activeLinkBuffer())
        b->setFlag(LinkBuffer::kReplyComplete, false);
    s_.exchange().sent(replyState, waitMs);
    return true;
}

bool FirmwareTransfer::monitorReply(char last) const
{
    const ReplyView r = s_.exchange().reply();
    // The monitor accepts with 'x' at index 6 and the expected letter at index 9: 'N' after
    // address and data records, 'F' after the end record.
    return r.at(6) == 'x' && r.at(9) == last;
}

QString FirmwareTransfer::replyPayload() const
{
    return QString::fromLatin1(s_.exchange().reply().payloadFrom(6));
}

bool FirmwareTransfer::readRecord()
{
    // The next image record; checksum records are not sent.
    while (position_ + tagged::kRecordSize <= file_.size()) {
        // Each pass copies one record and reads its first four bytes as a little-endian tag. A
        // record that is not a checksum record stops the loop with position_ on it, and a partial
        // record at the end is never read.
        const char* p = file_.constData() + position_;
        std::memcpy(record_.bytes.data(), p, record_.bytes.size());
        record_.tag = std::uint32_t{record_.bytes[0]} | (std::uint32_t{record_.bytes[1]} << 8)
                      | (std::uint32_t{record_.bytes[2]} << 16) | (std::uint32_t{record_.bytes[3]} << 24);
        if (record_.tag != tagged::kChecksumTag) {
            haveRecord_ = true;
            return true;
        }
        position_ += tagged::kRecordSize;
    }
    return false;
}

void FirmwareTransfer::rewindGroup()
{
    // The group is sent again from its first byte, at the same addresses.
    position_ = groupStart_;
    sinceAck_ = 0;
}

void FirmwareTransfer::onStateChanged(int state)
{
    // The link went while a transfer ran: it ends here, with the file kept.
    if (!running_ || asking_ || (state != kConnect && state != kIdle))
        return;
    // clearJob is not called, so the file stays loaded for another start.
    quietLog(false);
    holding_ = false;
    setRunning(false);
    const QString text = QStringLiteral("Erro: a conexão caiu durante o envio do boot.");
    Q_EMIT message(text, rgb::kRed);
    Q_EMIT finished(false);
}

int FirmwareTransfer::wakeIn() const
{
    if (s_.state() == kFirmwareFinish)
        return -1; // held until the question is answered
    // The +1 makes the wake fall at or after holdUntil_, so msReached holds when the reply step
    // runs.
    if (holding_)
        return static_cast<int>(msUntil(s_.now(), holdUntil_)) + 1;
    return kFollowExchange;
}

// -------------------------------------------------------------------- steps

void FirmwareTransfer::step(std::uint8_t state)
{
    if (state == kErase || state == kEraseReply) {
        stepErase(state);
        return;
    }
    if (state == kFirmwareFinish) {
        // The question is emitted only once per failure; later calls in this state wait for
        // answerFailure.
        if (!asking_) {
            asking_ = true;
            quietLog(false);
            Q_EMIT failureAsked(boot_text::failureCaption(), boot_text::failureQuestion());
        }
        return;
    }
    if (!bootFileOpen()) { // the job went away under a running transfer
        s_.pause(kSettle);
        return;
    }
    if (state == kFirmwareEnd || state == kFirmwareEndReply)
        stepEnd(state);
    else if (toServer_)
        stepServer(state);
    else
        stepMonitor(state);
}

FirmwareTransfer::Reply FirmwareTransfer::awaitReply(std::uint8_t sendState, std::uint8_t replyState, Ms waitMs,
                                                     std::uint8_t serverStep, char monitorLast)
{
    Exchange& x = s_.exchange();
    const Exchange::Result res = x.await(anyReply(sendState));
    if (res == Exchange::Result::Waiting)
        return Reply::Waiting;
    // A matched server answer to another step re-arms the wait and counts as Waiting, before it
    // could be judged a refusal.
    if (res == Exchange::Result::Matched && toServer_ && staleServerAnswer(serverStep, replyState, waitMs))
        return Reply::Waiting;
    if (res == Exchange::Result::Matched && (toServer_ ? serverAccepted(serverStep) : monitorReply(monitorLast))) {
        x.resetRetries(); // only an acceptance starts the count again
        return Reply::Accepted;
    }
    if (res == Exchange::Result::Resent) { // silence: the exchange sends it again
        ++resends_;
        Q_EMIT resendsChanged(resends_);
        return Reply::Resent;
    }
    // A refusal returns Again while the exchange allows another try, and the caller then sends
    // again from its send state. Anything else is Failed.
    if (res == Exchange::Result::Matched && countFailure(false))
        return Reply::Again;
    return Reply::Failed;
}

void FirmwareTransfer::failAnswer(const QString& silentText, const QString& refusedText)
{
    fail(s_.exchange().lastFailureSilent() ? silentText : refusedText);
}

void FirmwareTransfer::stepServer(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    // The low byte of the target type goes into every server command.
    const auto type = static_cast<char>(targetType_ & 0xFF);
    switch (state) {
    case kFirmwareStart: {
        if (!linkUp())
            return;
        // A file with no image record at all goes straight to the end command.
        if (!readRecord()) {
            s_.setState(kFirmwareEnd);
            return;
        }
        const char body[] = {0x02, kServerStart, type};
        sendServerCommand(QByteArrayView(body, sizeof body));
        Q_EMIT message(QStringLiteral("Transferindo arquivo de boot para o MXR Servidor."), rgb::kBlue);
        x.sent(kFirmwareStartReply, kStartWaitMs);
        return;
    }
    case kFirmwareStartReply: {
        // After acceptance, the step waits until holdUntil_ before the first block, and wakeIn
        // times the next call.
        if (holding_) {
            if (!msReached(s_.now(), holdUntil_))
                return;
            holding_ = false;
            s_.setState(kFirmwareBlock);
            return;
        }
        const Reply reply = awaitReply(kFirmwareStart, kFirmwareStartReply, kStartWaitMs, kServerStart, 0);
        if (reply == Reply::Accepted) {
            // Each accepted start begins the resend count shown to the user again.
            resends_ = 0;
            Q_EMIT resendsChanged(0);
            holding_ = true; // the server prepares its memory
            holdUntil_ = s_.now() + kServerSettleMs;
        } else if (reply == Reply::Again) {
            s_.setState(kFirmwareStart);
        } else if (reply == Reply::Failed) {
            fail(QStringLiteral("Erro ao enviar o Boot para o MXR Servidor."));
        }
        return;
    }
    case kFirmwareBlock: {
        if (!linkUp())
            return;
        if (!haveRecord_ && !readRecord()) {
            s_.setState(kFirmwareEnd);
            return;
        }
        // The server version comes from serverVersion_ when it is set, and 0 otherwise, which
        // means no check byte. With the check byte the first body byte is one higher.
        const int version = serverVersion_ ? serverVersion_() : 0;
        const bool check = version > kCheckByteAbove;
        QByteArray body;
        body += static_cast<char>(check ? 0x27 : 0x26);
        body += static_cast<char>(kServerBlock);
        body += type;
        body += QByteArrayView(reinterpret_cast<const char*>(record_.bytes.data()), tagged::kRecordSize);
        if (check) {
            std::uint8_t sum = 0;
            // The check byte is the plain 8-bit sum of the record bytes: 0xF0 plus 0x20 gives
            // 0x10.
            for (std::uint8_t b : record_.bytes)
                sum = static_cast<std::uint8_t>(sum + b);
            body += static_cast<char>(sum);
        }
        sendServerCommand(body);
        showProgress();
        x.sent(kFirmwareBlockReply, kBlockWaitMs);
        return;
    }
    case kFirmwareBlockReply: {
        const Reply reply = awaitReply(kFirmwareBlock, kFirmwareBlockReply, kBlockWaitMs, kServerBlock, 0);
        if (reply == Reply::Accepted) {
            // Only an accepted block moves forward. Clearing haveRecord_ makes the next block read
            // a fresh record.
            transferred_ += tagged::kDataSize;
            ++acked_;
            position_ += tagged::kRecordSize;
            haveRecord_ = false;
            showProgress();
            s_.setState(kFirmwareBlock);
        } else if (reply == Reply::Again) {
            // Again keeps haveRecord_ set, so the same record is sent again.
            s_.setState(kFirmwareBlock);
        } else if (reply == Reply::Failed) {
            failAnswer(QStringLiteral("Erro: Quillonex não respondeu ao envio do bloco de 'boot' 0x%1.")
                           .arg(QString::number(record_.tag, 16).toUpper()),
                       QStringLiteral("Erro ao enviar o Boot para o MXR Servidor."));
        }
        return;
    }
    default: s_.setState(kSettle); return;
    }
}

void FirmwareTransfer::stepMonitor(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    const qint64 size = imageSize();
    switch (state) {
    case kFirmwareStart: {
        if (!linkUp())
            return;
        if (position_ >= size) {
            s_.setState(kFirmwareEnd);
            return;
        }
        // Each 64 KiB segment starts with an address record that carries position_'s upper 16
        // bits: position 0x20000 sends 0x0002.
        sendRaw(extendedAddressRecord(static_cast<std::uint16_t>(position_ >> 16)));
        Q_EMIT message(QStringLiteral("Transferindo arquivo de boot para o Quillonex."), rgb::kBlue);
        x.sent(kFirmwareStartReply, kStartWaitMs);
        return;
    }
    case kFirmwareStartReply: {
        const Reply reply = awaitReply(kFirmwareStart, kFirmwareStartReply, kStartWaitMs, 0, 'N');
        if (reply == Reply::Accepted) {
            // Logging is silenced only while data records are sent.
            quietLog(true);
            sinceAck_ = 0;
            groupStart_ = position_;
            s_.setState(kFirmwareBlock);
        } else if (reply == Reply::Again) {
            s_.setState(kFirmwareStart);
        } else if (reply == Reply::Failed) {
            failAnswer(QStringLiteral("Erro: Quillonex não respondeu ao comando 'boot 0x04'."),
                       QStringLiteral("Erro ao receber o cmd 0x04 do boot... A Quillonex retornou: '%1'.")
                           .arg(replyPayload()));
        }
        return;
    }
    case kFirmwareBlock: {
        if (!linkUp())
            return;
        if (sinceAck_ == 0)
            groupStart_ = position_;
        // Up to two records leave in one write (two writes would wait for
        // each other on a TCP link).
        QByteArray out;
        for (int i = 0; i < 2 && position_ < size; ++i) {
            // The last record carries only what is left of the image.
            const qint64 n = std::min<qint64>(kHexRecord, size - position_);
            const QByteArrayView data(file_.constData() + imageStart_ + position_, n);
            // The address field holds the low 16 bits; the upper bits came in the segment's
            // address record.
            out += dataRecord(static_cast<std::uint16_t>(position_ & 0xFFFF), data);
            position_ += n;
            sinceAck_ += n;
            // A record never crosses a 64 KiB boundary.
            if ((position_ & 0xFFFF) == 0)
                break;
        }
        if (!out.isEmpty())
            sendRaw(out);
        showProgress();
        // The step waits for an acknowledgement after kAckGroup bytes since the last one, or at a
        // 64 KiB boundary with more image to come. The last group goes on to the end step without
        // its own wait.
        if (sinceAck_ >= kAckGroup || ((position_ & 0xFFFF) == 0 && sinceAck_ > 0 && position_ < size)) {
            quietLog(false);
            x.sent(kFirmwareBlockReply, kGroupWaitMs);
            return;
        }
        if (position_ >= size) {
            quietLog(false);
            s_.setState(kFirmwareEnd);
        }
        return;
    }
    case kFirmwareBlockReply: {
        const Reply reply = awaitReply(kFirmwareBlock, kFirmwareBlockReply, kGroupWaitMs, 0, 'N');
        if (reply == Reply::Accepted) {
            sinceAck_ = 0;
            groupStart_ = position_;
            // Stopping exactly on a 64 KiB boundary sends the next segment's address record first.
            if ((position_ & 0xFFFF) != 0) {
                quietLog(true);
                s_.setState(kFirmwareBlock);
            } else {
                s_.setState(kFirmwareStart); // the next 64 KiB: a new address record
            }
        } else if (reply == Reply::Resent || reply == Reply::Again) {
            // A refused or unanswered group goes again, at the same addresses.
            rewindGroup();
            quietLog(true);
            s_.setState(kFirmwareBlock);
        } else if (reply == Reply::Failed) {
            failAnswer(QStringLiteral("Erro: Quillonex não respondeu ao envio do bloco de 'boot' 0x%1.")
                           .arg(QString::number(groupStart_, 16).toUpper()),
                       QStringLiteral("Erro ao receber o cmd 0x00 do boot... A Quillonex retornou: '%1'.")
                           .arg(replyPayload()));
        }
        return;
    }
    default: s_.setState(kSettle); return;
    }
}

void FirmwareTransfer::stepEnd(std::uint8_t state)
{
    if (state == kFirmwareEnd) {
        if (!linkUp())
            return;
        if (toServer_) {
            const char body[] = {0x02, kServerEnd, static_cast<char>(targetType_ & 0xFF)};
            sendServerCommand(QByteArrayView(body, sizeof body));
            // The end command shows full progress before the server's answer arrives.
            transferred_ = info_.fileLength;
            Q_EMIT progress(transferred_, info_.fileLength, 100);
        } else {
            sendRaw(endRecord());
            Q_EMIT progress(imageSize(), imageSize(), 100);
        }
        s_.exchange().sent(kFirmwareEndReply, kStartWaitMs);
        return;
    }
    const Reply reply = awaitReply(kFirmwareEnd, kFirmwareEndReply, kStartWaitMs, kServerEnd, 'F');
    if (reply == Reply::Accepted)
        succeed();
    else if (reply == Reply::Again)
        s_.setState(kFirmwareEnd);
    else if (reply == Reply::Failed)
        failAnswer(QStringLiteral("A placa não respondeu ao cmd 0x01 (fim) do boot..."),
                   QStringLiteral("Erro ao receber o cmd 0x01 (fim) do boot... A Quillonex retornou: '%1'.")
                       .arg(replyPayload()));
}

void FirmwareTransfer::stepErase(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    if (state == kErase) {
        // While the request cannot be sent, the state stays kErase and the next step tries again.
        if (!s_.request(kEraseReply, 0x1C, 0xBE))
            return;
        return;
    }
    const Exchange::Result res = x.await(anyReply(kErase));
    // A silence is resent by the exchange itself, so the step simply waits.
    if (res == Exchange::Result::Waiting || res == Exchange::Result::Resent)
        return;
    const ReplyView r = x.reply();
    // 'E' and 'D' at indexes 8 and 9 mean the erase was done. The erase intent ends as accepted
    // and a firmware intent follows.
    if (res == Exchange::Result::Matched && r.at(8) == 'E' && r.at(9) == 'D') {
        x.resetRetries();
        Q_EMIT message(QStringLiteral("Bootloader vai recomeçar!"), rgb::kBlack);
        submitAgain(IntentKind::Firmware);
        endIntent(IntentEnd::Accepted, QStringLiteral("Bootloader vai recomeçar!"));
        s_.pause(kSettle);
        return;
    }
    if (res == Exchange::Result::Matched && countFailure(false)) {
        s_.setState(kErase);
        return;
    }
    const QString text = x.lastFailureSilent() ? QStringLiteral("Erro, a placa não respondeu ao cmd boot erase...")
                                               : QStringLiteral("Erro ao receber o cmd boot erase...");
    Q_EMIT message(text, rgb::kRed);
    s_.say(text);
    // A silence ends the intent as not confirmed and a refusal as refused. The job is dropped in
    // both cases.
    endIntent(x.lastFailureSilent() ? IntentEnd::NotConfirmed : IntentEnd::Refused, text);
    clearJob();
    setRunning(false);
    Q_EMIT finished(false);
    s_.pause(kSettle);
}

} // namespace qln
