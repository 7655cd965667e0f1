#include "session/session.h"

#include "platform/text_codec.h"

#include <optional>

namespace qln {

namespace {

// Four numbers 0..255 separated by dots, leading zeros allowed.
std::optional<std::array<int, 4>> parseIpv4Numbers(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts[i];
        if (p.isEmpty() || p.size() > 3)
            return std::nullopt;
        for (QChar c : p) {
            if (!c.isDigit())
                return std::nullopt;
        }
        out[static_cast<std::size_t>(i)] = p.toInt();
        if (out[static_cast<std::size_t>(i)] > 255)
            return std::nullopt;
    }
    return out;
}

} // namespace

Session::Session(ComHw& hw, LinkControl& link, const Clock& clock, SessionModels& models, QObject* parent)
    : QObject(parent), hw_(hw), link_(link), clock_(clock), models_(models)
{
    link_.parser().setHandler(this);
    link_.parser().setRecordStream(&transfer_, nullptr);
    link_.setSessionHooks(this);
}

Session::~Session()
{
    link_.parser().setHandler(nullptr);
    link_.setSessionHooks(nullptr);
}

// ---------------------------------------------------------------- driving

void Session::step()
{
    if (inStep_) {
        stepAgain_ = true; // never a step inside a step: run it right after
        return;
    }
    inStep_ = true;
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t before = smState_;
        stepAgain_ = false;
        run();
        if (smState_ != before)
            Q_EMIT stateChanged(smState_);
        if (smState_ == before && !stepAgain_)
            break;
    }
    inStep_ = false;
}

void Session::extendDeadlineWhileArriving()
{
    // The time-out measures silence: a long reply that is still arriving
    // (a slow serial line, a big listing) is not cut off and resent.
    const LinkBuffer* b = hw_.activeLinkBuffer();
    if (!b || b->parseState == 0 || b->rxCount == lastRxCount_)
        return;
    lastRxCount_ = b->rxCount;
    const Ms later = now() + replyTimeout();
    if (msAfter(later, replyDeadline_))
        replyDeadline_ = later;
}

void Session::run()
{
    extendDeadlineWhileArriving();
    if (!runProcedureState())
        runPollState();
}

void Session::ordinaryReply(LinkBuffer&)
{
    if (hw_.deviceMode == DeviceMode::Concentrator)
        step();
}

void Session::tunnelMessage(LinkBuffer& tunnel)
{
    wireless_->receiveTunnel(tunnel);
}

void Session::linkClosed()
{
    smState_ = kIdle;
}

void Session::connectionAbandoned()
{
    flags_.clear(req::kSession);
    Q_EMIT connectedChanged(false);
}

void Session::setTimerInterval(int ms)
{
    if (ms == timerInterval_)
        return;
    timerInterval_ = ms;
    Q_EMIT timerIntervalChanged(ms);
}

void Session::setWaitInterval(int ms)
{
    waitInterval_ = std::clamp(ms, 10, 5000);
    // A running pause ends within a millisecond of the change.
    if (smState_ == kPause && msAfter(waitDeadline_, now() + static_cast<Ms>(waitInterval_)))
        waitDeadline_ = now() + static_cast<Ms>(waitInterval_);
}

void Session::setAccessMode(int mode)
{
    accessMode_ = (mode == 1 || mode == 2) ? mode : 0;
}

void Session::startConnection()
{
    retryCount_ = 0;
    firmwareNumber_ = 0;
    wirelessProbeDone_ = false;
    linkUpShown_ = false;
    hw_.connectStep = 0;
    hw_.attempts = 1;
    hw_.setLogFlag(ComHw::kLogEnabled, true);
    flags_.set(req::kSession);
    setTimerInterval(100);
}

void Session::disconnect()
{
    flags_.clear(req::kSession);
    flags_.clear(req::kCertificateValid);
    wirelessProbeDone_ = false;
    transfer_.active = false;
    link_.closeLink();
    smState_ = kIdle;
    hw_.connectStep = 0;
    models_.nozzles.reset();
    setTimerInterval(100);
    Q_EMIT connectedChanged(false);
}

// ------------------------------------------------------- exchange pattern

bool Session::beginSend()
{
    if (!hw_.isLinkUp()) {
        smState_ = kConnect;
        return false;
    }
    hw_.beginFrame();
    return true;
}

void Session::sent(std::uint8_t replyState, Ms timeout)
{
    replyDeadline_ = now() + (timeout ? timeout : replyTimeout());
    lastRxCount_ = 0;
    smState_ = replyState;
}

void Session::pause(std::uint8_t next)
{
    nextState_ = next;
    waitDeadline_ = now() + static_cast<Ms>(waitInterval_);
    smState_ = kPause;
}

void Session::pauseKeepNext()
{
    smState_ = kPause;
}

void Session::say(const QString& text, std::uint32_t rgb, int ms)
{
    if (status_ && !text.isEmpty())
        status_->showStatusMessage(text, rgb, ms);
}

void Session::headerError(Command c)
{
    say(commandTexts(c).headerError);
}

void Session::noReply(Command c)
{
    const CommandTexts& t = commandTexts(c);
    say(t.noReply, rgb::kRed, t.noReplyMs);
}

Session::Await Session::awaitReply(Command cmd, int code, int subCode, std::uint8_t sendState)
{
    LinkBuffer* b = hw_.activeLinkBuffer();
    if (b && b->replyComplete()) {
        const ReplyView r(*b);
        const bool match = r.code() == code && (subCode < 0 || r.hexNumber(8, 2, -1) == subCode);
        if (match) {
            retryCount_ = 0;
            return Await::Matched;
        }
        b->setFlag(LinkBuffer::kReplyComplete, false);
        headerError(cmd);
        pause(sendState);
        return Await::Failed;
    }
    if (msAfter(now(), replyDeadline_)) {
        if (retryCount_++ < kMaxResends) {
            smState_ = sendState;
            return Await::Failed;
        }
        retryCount_ = 0;
        noReply(cmd);
        pause(kConnect);
        return Await::Failed;
    }
    return Await::Waiting;
}

// ---------------------------------------------------------------- picker

bool Session::pickRequest()
{
    struct Row {
        RequestBit bit;
        std::uint8_t state;
    };
    static constexpr Row rows[] = {
        {req::kCertificate, kCertBlock},     {req::kCertificateText, kCertText},
        {req::kWritePosition, kWritePosition}, {req::kRemovePosition, kRemovePosition},
        {req::kLogoff, kCertBlock},          {req::kNetworkId, kNetworkId},
        {req::kFirmware, kFirmwareStart},    {req::kFirmwareErase, kErase},
        {req::kRecordFile, kRecordFile},     {req::kImport, kClearConfig},
        {req::kUserRequest, kUserRequest},   {req::kChangeIp, kDisableDhcp},
        {req::kSetTankServer, kSetTankServer}, {req::kSetDelmaravic, kSetDelmaravic},
        {req::kSetMqtt, kSetMqtt},           {req::kSetVantorell, kSetVantorell},
        {req::kReadCloud, kCloudInfo},       {req::kReadVantorell, kReadVantorell},
        {req::kReadDelmaravic, kDelmaravicUrl}, {req::kChangePointer, kChangePointer},
        {req::kReadPointer, kReadPointer},   {req::kParenDiagnostics, kParenCommand},
    };
    for (const Row& row : rows) {
        if (!flags_.test(row.bit))
            continue;
        std::uint8_t target = row.state;
        if (row.bit.byte == req::kLogoff.byte && row.bit.mask == req::kLogoff.mask) {
            // The logoff bit stays until the logoff itself is sent: the block
            // upload stops after its second block.
            requests_.certificate.body = QByteArray(5000, 'U');
            requests_.certificate.bodyLength = 5000;
            requests_.certificate.uploadOffset = 0;
        } else {
            flags_.clear(row.bit);
        }
        if (row.state == kFirmwareStart || row.state == kErase) {
            if (!firmware_ || !firmware_->bootFileOpen()) {
                ui_->bootFileMissing();
                return false;
            }
        }
        if (row.state == kClearConfig) {
            if (!import_ || !import_->usable())
                return false; // an unusable file is dropped, never retried forever
            if (import_->kind() == 'I')
                target = import_->tableFormat() ? kImportTable : kImportShort;
            importIndex_ = 0;
            importWritten_ = 0;
            slotCounter_ = 0;
        }
        if (row.state == kWritePosition || row.state == kRemovePosition) {
            addressCounter_ = 0;
            slotCounter_ = 0;
            sweepDeadline_ = now();
            sweepIndex_ = 0;
        }
        retryCount_ = 0;
        smState_ = target;
        return true;
    }
    return false;
}

// ------------------------------------------------------------ poll cycle

void Session::runPollState()
{
    switch (smState_) {
    case kIdle:
        if (flags_.test(req::kSession))
            smState_ = kConnect;
        break;

    case kConnect:
        if (link_.connectStep()) {
            setTimerInterval(1);
            waitDeadline_ = now() + 250;
            smState_ = kSettle;
        }
        break;

    case kSettle:
        if (!msReached(now(), waitDeadline_))
            break;
        if (!hw_.isLinkUp()) {
            smState_ = kConnect;
            break;
        }
        if (!linkUpShown_) {
            linkUpShown_ = true;
            ui_->linkUp();
            Q_EMIT connectedChanged(true);
        }
        retryCount_ = 0;
        smState_ = cycleStart();
        break;

    case kIdentify:
        if (!flags_.test(req::kSession)) {
            smState_ = kIdle;
            break;
        }
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kIdentify);
        hw_.closeFrame();
        sent(kIdentifyReply);
        break;

    case kIdentifyReply: {
        LinkBuffer* b = hw_.activeLinkBuffer();
        if (b && b->replyComplete()) {
            const ReplyView r(*b);
            b->setFlag(LinkBuffer::kReplyComplete, false);
            if (r.code() != code::kIdentify) {
                // A wrong answer counts like a missing one: resend, and after
                // the fourth failure say so and pause before trying again.
                if (retryCount_++ < kMaxResends) {
                    smState_ = kIdentify;
                } else {
                    retryCount_ = 0;
                    headerError(Command::Identify);
                    pause(kIdentify);
                }
                break;
            }
            retryCount_ = 0;
            evaluateIdentification(r);
            break;
        }
        if (!msAfter(now(), replyDeadline_))
            break;
        if (retryCount_++ < kMaxResends) {
            smState_ = kIdentify;
            break;
        }
        retryCount_ = 0;
        if (hw_.transport == Transport::Serial && flags_.test(req::kManualSerial)) {
            disconnect();
            ui_->serialPortFailed();
            break;
        }
        noReply(Command::Identify);
        pause(kConnect);
        break;
    }

    case kOrvanelInfo:
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kOrvanelInfo);
        hw_.closeFrame();
        sent(kOrvanelInfoReply);
        break;

    case kOrvanelInfoReply:
        if (awaitReply(Command::OrvanelInfo, code::kOrvanelInfo, -1, kOrvanelInfo) == Await::Matched) {
            const OrvanelInfo info = DeviceInfo::parseOrvanel(ReplyView(*hw_.activeLinkBuffer()));
            models_.device.setOrvanel(info);
            flags_.set(req::kCertificateValid, info.loggedIn);
            ui_->certificateState(info.loggedIn, false);
            smState_ = kClock;
        }
        break;

    case kClock:
        if (pickRequest())
            break;
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kClock);
        hw_.closeFrame();
        sent(kClockReply);
        break;

    case kClockReply:
        if (awaitReply(Command::Clock, code::kClock, -1, kClock) == Await::Matched) {
            models_.device.setClock(DeviceInfo::parseClock(ReplyView(*hw_.activeLinkBuffer())));
            setTimerInterval(10);
            smState_ = kDelmaravicUrl;
        }
        break;

    case kDelmaravicUrl:
        if (firmwareNumber_ < 803) {
            smState_ = kStatus;
            break;
        }
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kServerText);
        hw_.appendText("2");
        hw_.closeFrame();
        sent(kDelmaravicUrlReply);
        break;

    case kDelmaravicUrlReply:
        switch (awaitReply(Command::ReadDelmaravicUrl, code::kServerText, -1, kDelmaravicUrl)) {
        case Await::Matched:
            models_.device.setDelmaravicUrl(DeviceInfo::parseDelmaravicUrl(ReplyView(*hw_.activeLinkBuffer())));
            smState_ = kStatus;
            break;
        case Await::Failed:
            if (smState_ == kPause && nextState_ == kDelmaravicUrl)
                nextState_ = kClock; // a bad header resumes the cycle at the clock
            break;
        case Await::Waiting:
            break;
        }
        break;

    case kStatus:
        if (pickRequest())
            break;
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kStatus);
        hw_.closeFrame();
        sent(kStatusReply);
        break;

    case kStatusReply:
        if (awaitReply(Command::Status, code::kStatus, -1, kStatus) == Await::Matched) {
            evaluateStatus(ReplyView(*hw_.activeLinkBuffer()));
            if (cardReading_) {
                cardRounds_ = 0;
                smState_ = kCardRead;
            } else if (accessMode_ == 2) {
                if (certificateValid())
                    smState_ = kDiagnostics;
                else
                    pause(kWirelessTurn);
            } else {
                smState_ = kView;
            }
        }
        break;

    case kDiagnostics:
        if (pickRequest())
            break;
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kExtended);
        hw_.appendHexByte(code::kSubDiagnostics);
        hw_.closeFrame();
        sent(kDiagnosticsReply);
        break;

    case kDiagnosticsReply:
        if (awaitReply(Command::Diagnostics, code::kExtended, code::kSubDiagnostics, kDiagnostics) == Await::Matched) {
            evaluateDiagnostics(ReplyView(*hw_.activeLinkBuffer()));
            if (smState_ == kDiagnosticsReply)
                smState_ = kSweepDue;
        }
        break;

    case kSweepDue:
        if (msAfter(now(), sweepDeadline_)) {
            sweepDeadline_ = now() + 10000;
            sweepIndex_ = 0;
            smState_ = kSweep;
        } else {
            smState_ = kView;
        }
        break;

    case kSweep:
        while (sweepIndex_ < PositionTable::kPositions && !models_.positions.config(sweepIndex_).configured)
            ++sweepIndex_;
        if (sweepIndex_ >= PositionTable::kPositions) {
            smState_ = kView;
            break;
        }
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kGetConfig);
        hw_.appendText(positionAddress(sweepIndex_).toLatin1());
        hw_.closeFrame();
        sent(kSweepReply);
        break;

    case kSweepReply: {
        LinkBuffer* b = hw_.activeLinkBuffer();
        if (b && b->replyComplete()) {
            const ReplyView r(*b);
            b->setFlag(LinkBuffer::kReplyComplete, false);
            if (r.code() == code::kGetConfig) {
                retryCount_ = 0;
                models_.positions.applyConfiguration(sweepIndex_, r);
                ++sweepIndex_;
            } else {
                headerError(Command::GetConfig);
            }
            smState_ = kSweep;
        } else if (msAfter(now(), replyDeadline_)) {
            // A silent position ends this sweep; the next one comes in 10 s.
            retryCount_ = 0;
            smState_ = kView;
        }
        break;
    }

    case kView:
        if (!beginSend())
            break;
        models_.nozzles.clearView();
        hw_.appendHexByte(code::kView);
        hw_.closeFrame();
        sent(kViewReply);
        break;

    case kViewReply:
        if (awaitReply(Command::View, code::kView, -1, kView) == Await::Matched) {
            const ReplyView r(*hw_.activeLinkBuffer());
            models_.nozzles.applyView(r.payloadFrom(8));
            smState_ = kSensorDiag;
        }
        break;

    case kCardRead:
        if (++cardRounds_ > 10) {
            cardRounds_ = 0;
            smState_ = kDiagnostics;
            break;
        }
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kCardRead);
        hw_.closeFrame();
        sent(kCardReadReply);
        break;

    case kCardReadReply: {
        LinkBuffer* b = hw_.activeLinkBuffer();
        if (b && b->replyComplete()) {
            const ReplyView r(*b);
            if (r.code() != code::kCardRead) {
                b->setFlag(LinkBuffer::kReplyComplete, false);
                headerError(Command::CardRead);
                pause(kCardRead);
                break;
            }
            b->setFlag(LinkBuffer::kReplyComplete, false);
            retryCount_ = 0;
            if (r.size() + 1 > 11 && r.has(22)) {
                ui_->cardRead(QStringLiteral("Cartão Lido: ") + fromWire(r.mid(22, 16)));
                smState_ = kCardNext;
            } else {
                smState_ = kCardRead;
            }
        } else if (msAfter(now(), replyDeadline_)) {
            if (retryCount_++ < kMaxResends) {
                smState_ = kSensorDiag; // no card reader answering: go on with the cycle
            } else {
                retryCount_ = 0;
                noReply(Command::CardRead);
                pause(kConnect);
            }
        }
        break;
    }

    case kCardNext:
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kCardNext);
        hw_.closeFrame();
        sent(kCardNextReply);
        break;

    case kCardNextReply:
        if (awaitReply(Command::CardNext, code::kCardNext, -1, kCardNext) == Await::Matched)
            smState_ = kCardRead;
        break;

    case kSensorDiag:
    case kMap1:
    case kMap2:
    case kMap3: {
        if (!beginSend())
            break;
        const int sub = smState_ == kSensorDiag ? code::kSubSensorDiagnostics
                        : smState_ == kMap1     ? code::kSubMap1
                        : smState_ == kMap2     ? code::kSubMap2
                                                : code::kSubMap3;
        hw_.appendHexByte(code::kExtended);
        hw_.appendHexByte(static_cast<std::uint8_t>(sub));
        hw_.closeFrame();
        sent(static_cast<std::uint8_t>(smState_ + 1));
        break;
    }

    case kSensorDiagReply:
        if (awaitReply(Command::SensorDiagnostics, code::kExtended, code::kSubSensorDiagnostics, kSensorDiag)
            == Await::Matched) {
            models_.positions.applySensorDiagnostics(ReplyView(*hw_.activeLinkBuffer()));
            smState_ = kMap1;
        }
        break;

    case kMap1Reply:
    case kMap2Reply:
    case kMap3Reply: {
        const int part = (smState_ - kMap1Reply) / 2;
        const int sub = code::kSubMap1 + part;
        const Command cmd = part == 0 ? Command::NozzleMap1 : Command::NozzleMap2;
        if (awaitReply(cmd, code::kExtended, sub, static_cast<std::uint8_t>(smState_ - 1)) != Await::Matched)
            break;
        PositionTable& pos = models_.positions;
        pos.applyNozzleMap(part, ReplyView(*hw_.activeLinkBuffer()));
        for (int p = part * 16; p < part * 16 + 16; ++p) {
            for (int n : pos.config(p).nozzle) {
                if (n < 1 || n > NozzleTable::kNozzles)
                    continue;
                models_.nozzles.setWireless(n, pos.diagnostics(p).wirelessShown);
                models_.nozzles.setPositionByte(n, pos.config(p).sensorStatus);
            }
        }
        if (smState_ == kMap1Reply)
            smState_ = kMap2;
        else if (smState_ == kMap2Reply)
            smState_ = kMap3;
        else
            smState_ = models_.device.identification().emulatedProtocol == 3 ? kCpiMap1 : kWirelessDiag;
        break;
    }

    case kCpiMap1:
    case kCpiMap2:
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kCpiMap);
        hw_.appendText(smState_ == kCpiMap1 ? "0000" : "0100");
        hw_.closeFrame();
        sent(static_cast<std::uint8_t>(smState_ + 1));
        break;

    case kCpiMap1Reply:
        if (awaitReply(Command::CpiMap, code::kCpiMap, -1, kCpiMap1) == Await::Matched) {
            cpiPumpMap_ = ReplyView(*hw_.activeLinkBuffer()).mid(12, 192);
            smState_ = kCpiMap2;
        }
        break;

    case kCpiMap2Reply: {
        LinkBuffer* b = hw_.activeLinkBuffer();
        if (b && b->replyComplete()) {
            // This answer is taken whatever its code.
            const ReplyView r(*b);
            b->setFlag(LinkBuffer::kReplyComplete, false);
            retryCount_ = 0;
            models_.positions.applyCpiMaps(cpiPumpMap_, r.mid(12, 192));
            smState_ = kWirelessDiag;
        } else if (msAfter(now(), replyDeadline_)) {
            if (retryCount_++ < kMaxResends) {
                smState_ = kCpiMap2;
            } else {
                retryCount_ = 0;
                noReply(Command::PamMap);
                pause(kConnect);
            }
        }
        break;
    }

    case kWirelessDiag:
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kWirelessDiagnostics);
        hw_.closeFrame();
        sent(kWirelessDiagReply);
        break;

    case kWirelessDiagReply:
        if (awaitReply(Command::WirelessDiagnostics, code::kWirelessDiagnostics, -1, kWirelessDiag) == Await::Matched) {
            models_.positions.applyWirelessDiagnostics(ReplyView(*hw_.activeLinkBuffer()));
            if (models_.fuellings.readingEnabled()) {
                fuelReads_ = 0;
                smState_ = kFuelling;
            } else {
                endOfCycle();
            }
        }
        break;

    case kFuelling: {
        if (fuelReads_++ >= 10) {
            endOfCycle();
            break;
        }
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kFuelling);
        const FuellingLayout layout = fuellingLayoutFor(firmwareNumber_);
        if (layout == FuellingLayout::A2)
            hw_.appendText("A2");
        else if (layout == FuellingLayout::A1)
            hw_.appendText("A1");
        hw_.closeFrame();
        sent(layout == FuellingLayout::A2   ? kFuellingA2Reply
             : layout == FuellingLayout::A1 ? kFuellingA1Reply
                                            : kFuellingBasicReply);
        break;
    }

    case kFuellingBasicReply:
    case kFuellingA1Reply:
    case kFuellingA2Reply:
        if (awaitReply(Command::Fuelling, code::kFuelling, -1, kFuelling) == Await::Matched) {
            const FuellingLayout layout = smState_ == kFuellingA2Reply   ? FuellingLayout::A2
                                          : smState_ == kFuellingA1Reply ? FuellingLayout::A1
                                                                         : FuellingLayout::Basic;
            evaluateFuelling(ReplyView(*hw_.activeLinkBuffer()), layout);
        }
        break;

    case kIncrement:
        if (!beginSend())
            break;
        hw_.appendHexByte(code::kIncrement);
        hw_.closeFrame();
        sent(kIncrementReply);
        break;

    case kIncrementReply:
        if (awaitReply(Command::Increment, code::kIncrement, -1, kIncrement) == Await::Matched) {
            evaluateIncrement(ReplyView(*hw_.activeLinkBuffer()));
            smState_ = kFuelling;
        }
        break;

    case kWirelessTurn:
        if (wireless_->step() == 2) {
            if (msAfter(now(), waitDeadline_)) {
                hw_.setLogFlag(ComHw::kQuietPhase, false);
                smState_ = cycleStart();
            }
        } else {
            pause(cycleStart());
        }
        break;

    case kPause:
        if (!msAfter(now(), waitDeadline_)) {
            pickRequest();
            break;
        }
        if (nextState_ == kPause) {
            smState_ = kIdle;
            nextState_ = kIdle;
        } else {
            smState_ = nextState_;
            hw_.setLogFlag(ComHw::kQuietPhase, false);
        }
        break;

    default:
        smState_ = kIdle;
        break;
    }
}

void Session::endOfCycle()
{
    if (ignoreWireless_) {
        pause(cycleStart());
        return;
    }
    wireless_->requestRun();
    hw_.setLogFlag(ComHw::kQuietPhase, true);
    waitDeadline_ = now() + 5000;
    smState_ = kWirelessTurn;
}

// ------------------------------------------------------ reply evaluation

void Session::evaluateIdentification(const ReplyView& r)
{
    const Identification id = DeviceInfo::parseIdentification(r);
    const bool editing = certificateValid() && accessMode_ == 2;

    if (flags_.test(req::kNewIpSent) && editing) {
        // The device was given a new address: check it before anything else.
        // The device writes its address zero-padded ("192.168.000.010"):
        // compare the numbers, not the text.
        const auto& a = requests_.newAddress;
        const std::optional<std::array<int, 4>> reported = parseIpv4Numbers(id.ip.trimmed());
        if (reported && (*reported)[0] == a[0] && (*reported)[1] == a[1] && (*reported)[2] == a[2]
            && (*reported)[3] == a[3])
            say(QStringLiteral("IP alterado com sucesso!!!"), rgb::kBlue, 5000);
        else if (!reported)
            say(QStringLiteral("Erro: O endereço IP desta placa é inválido..."), rgb::kRed, 5000);
        else
            say(QStringLiteral("Erro: A placa não aplicou o novo endereço IP..."), rgb::kRed, 5000);
        flags_.clear(req::kNewIpSent);
        flags_.clear(req::kChangeIp);
        waitDeadline_ = now() + static_cast<Ms>(waitInterval_) + 3000;
        smState_ = kSettle;
        return;
    }

    firmwareNumber_ = id.firmwareNumber;
    if (!id.family.isEmpty())
        deviceFamily_ = id.family;
    familyCode_ = id.familyCode;
    flags_.set(req::kCertificateValid, id.certificateValid);
    flags_.set(req::kDeviceLocked, id.locked);
    // The key becomes a folder name: only letters and digits are taken as one.
    bool keyUsable = !id.deviceKey.isEmpty();
    for (QChar c : id.deviceKey)
        keyUsable = keyUsable && c.isLetterOrNumber() && c.unicode() < 128;
    const bool newDevice = keyUsable && id.deviceKey != deviceKey_;
    if (newDevice)
        deviceKey_ = id.deviceKey;
    models_.device.setIdentification(id);
    models_.positions.setPamVisible(id.emulatedProtocolChar == 'P');
    ui_->identified(id, newDevice);
    ui_->certificateState(id.certificateValid, id.locked);
    if (familyCode_ != lastFamilyCode_) {
        lastFamilyCode_ = familyCode_;
        ui_->familyChanged(familyCode_);
    }

    if (flags_.test(req::kIpChanging) && certificateValid() && accessMode_ == 2) {
        flags_.clear(req::kIpChanging);
        if (!id.dhcp) {
            smState_ = kIpStep1;
            return;
        }
        say(QStringLiteral("Erro: A placa não mudou o DHCP de dinâmico para estático..."), rgb::kRed, 5000);
    }
    smState_ = kClock;
}

void Session::evaluateStatus(const ReplyView& r)
{
    const int count = std::max(0, r.payloadLength() - 2);
    if (count > NozzleTable::kNozzles)
        return;
    const QByteArray chars = r.mid(8, count);
    models_.nozzles.applyStatus(chars);
}

void Session::evaluateDiagnostics(const ReplyView& r)
{
    const bool anyWireless = models_.positions.applyDiagnostics(r);
    if (anyWireless) {
        wirelessProbeDone_ = true;
        return;
    }
    if (wirelessProbeDone_)
        return;
    wirelessProbeDone_ = true;
    sendWirelessProbe();
}

void Session::sendWirelessProbe()
{
    // No position talks over the wireless network: wake a wireless server
    // that may be waiting behind the concentrator.
    if (firmwareNumber_ > 603) {
        hw_.setLogFlag(ComHw::kSkipNextReply, true);
        hw_.beginFrame();
        hw_.appendText("1CAD");
        hw_.closeFrame();
        return;
    }
    hw_.beginFrame();
    hw_.appendText("04010102D4233A0990000");
    hw_.closeFrame();
    hw_.beginFrame();
    hw_.appendText("139911");
    hw_.closeFrame();
    UserRequest& u = requests_.user;
    if (!u.pending()) { // never over an operator's request
        u.code = code::kUnconfigureNozzle;
        u.nozzleNumber = 99;
        u.args.clear();
        u.argLength = 0;
        u.label = QStringLiteral("Desconfigurar Bico");
        flags_.set(req::kUserRequest);
    }
}

void Session::evaluateFuelling(const ReplyView& r, FuellingLayout layout)
{
    if (r.payloadLength() < 3) {
        fuelReads_ = 10000;
        smState_ = kFuelling;
        return;
    }
    models_.fuellings.add(decodeLiveFuelling(r.payloadFrom(8), layout));
    if (hw_.transport == Transport::Serial)
        fuelReads_ = 10000;
    smState_ = kIncrement;
}

void Session::evaluateIncrement(const ReplyView& r)
{
    long long pointer = r.decimalNumber(8, 6, 0);
    long long expected = pointer - 1;
    if (expected < 0)
        expected = 9999;
    if (expected != models_.fuellings.lastRecordNumber())
        say(QStringLiteral("Aviso: Ponteiros não bateram após incremento..."), rgb::kOrange, 2500);
}

} // namespace qln
