#include "session/session.h"

#include <limits>

#include "platform/text_codec.h"
#include "platform/text_rules.h"
#include "session/firmware_gates.h"
#include "session/procedures/certificate_login.h"
#include "session/procedures/cloud_read.h"
#include "session/procedures/config_import.h"
#include "session/procedures/identifier_import.h"
#include "session/procedures/identify.h"
#include "session/procedures/ip_change.h"
#include "session/procedures/network_id.h"
#include "session/procedures/paren_command.h"
#include "session/procedures/pointers.h"
#include "session/procedures/poll_sweep.h"
#include "session/procedures/position_write.h"
#include "session/procedures/record_file.h"
#include "session/procedures/server_settings.h"
#include "session/procedures/user_request.h"
#include "session/procedures/wireless_turn.h"

namespace qln {

using namespace sm;

namespace {
// A firmware check is due this long after a new device was identified.
constexpr Ms kFirmwareCheckDelayMs = 1000;
} // namespace

Session::Session(ComHw& hw, LinkControl& link, const Clock& clock, SessionModels& models, QObject* parent)
    : QObject(parent), hw_(hw), link_(link), clock_(clock), models_(models), exchange_(*this, hw, clock),
      cloud_(std::make_unique<CloudRead>(*this)), networkId_(std::make_unique<NetworkIdProcedure>(*this)),
      certificate_(std::make_unique<CertificateLogin>(*this)), positionWrite_(std::make_unique<PositionWrite>(*this)),
      recordFile_(std::make_unique<RecordFileDownload>(*this)),
      identifierImport_(std::make_unique<IdentifierImport>(*this)),
      configImport_(std::make_unique<ConfigImport>(*this)), userRequest_(std::make_unique<UserRequestProcedure>(*this)),
      ipChange_(std::make_unique<IpChange>(*this)), serverSettings_(std::make_unique<ServerSettings>(*this)),
      pointers_(std::make_unique<PointerProcedure>(*this)), paren_(std::make_unique<ParenCommand>(*this))
{
    link_.parser().setHandler(this);
    link_.parser().setRecordStream(&transfer_, nullptr);
    link_.setSessionHooks(this);

    for (Procedure* p : std::initializer_list<Procedure*>{
             cloud_.get(), networkId_.get(), certificate_.get(), positionWrite_.get(), recordFile_.get(),
             identifierImport_.get(), configImport_.get(), userRequest_.get(), ipChange_.get(), serverSettings_.get(),
             pointers_.get(), paren_.get()})
        own(*p);
    ownPollCycle();

    // The request picker's table, in its order: the first raised bit wins.
    const auto firmwareRow = [this](std::uint8_t first) {
        return [this, first]() -> std::uint8_t {
            if (!firmware_ || !firmware_->bootFileOpen() || !owner_[first]) {
                Q_EMIT bootFileMissing();
                return 0;
            }
            return firmware_->start(first);
        };
    };
    picker_ = {
        {req::kCertificate, [this] { return certificate_->startUpload(); }},
        {req::kCertificateText, [this] { return certificate_->startText(); }},
        {req::kWritePosition, [this] { return positionWrite_->startWrite(); }},
        {req::kRemovePosition, [this] { return positionWrite_->startRemoval(); }},
        {req::kLogoff, [this] { return certificate_->startLogoff(); }},
        {req::kNetworkId, [] { return std::uint8_t{kNetworkId}; }},
        {req::kFirmware, firmwareRow(kFirmwareStart)},
        {req::kFirmwareErase, firmwareRow(kErase)},
        {req::kRecordFile, [this] { return recordFile_->start(); }},
        {req::kImport,
         [this]() -> std::uint8_t {
             if (!import_ || !import_->usable())
                 return 0; // an unusable file is dropped, never retried for ever
             return import_->kind() == 'I' ? identifierImport_->start() : configImport_->start();
         }},
        {req::kUserRequest, [this] { return startNextIntent(); }},
        {req::kChangeIp, [] { return std::uint8_t{kDisableDhcp}; }},
        {req::kSetTankServer, [] { return std::uint8_t{kSetTankServer}; }},
        {req::kSetDelmaravic, [] { return std::uint8_t{kSetDelmaravic}; }},
        {req::kSetMqtt, [] { return std::uint8_t{kSetMqtt}; }},
        {req::kSetVantorell, [] { return std::uint8_t{kSetVantorell}; }},
        {req::kReadCloud, [] { return std::uint8_t{kCloudInfo}; }},
        {req::kReadVantorell, [] { return std::uint8_t{kReadVantorell}; }},
        {req::kReadDelmaravic, [] { return std::uint8_t{kDelmaravicUrl}; }},
        {req::kChangePointer, [] { return std::uint8_t{kChangePointer}; }},
        {req::kReadPointer, [] { return std::uint8_t{kReadPointer}; }},
        {req::kParenDiagnostics, [] { return std::uint8_t{kParenCommand}; }},
    };
}

Session::~Session()
{
    link_.parser().setHandler(nullptr);
    link_.setSessionHooks(nullptr);
}

void Session::ownPollCycle()
{
    // The poll cycle: identification, the reading sweep, the wireless turn.
    identification_ = std::make_unique<IdentifyProcedure>(*this);
    pollSweep_ = std::make_unique<PollSweep>(*this);
    wirelessTurn_ = std::make_unique<WirelessTurn>(*this);
    for (Procedure* p : std::initializer_list<Procedure*>{identification_.get(), pollSweep_.get(), wirelessTurn_.get()})
        own(*p);
}

void Session::own(Procedure& p)
{
    for (std::uint8_t s : p.states())
        owner_[s] = &p;
}

void Session::setRecordLineReader(RecordLineReader* reader)
{
    link_.parser().setRecordStream(&transfer_, reader);
}

// ---------------------------------------------------------------- driving

void Session::step()
{
    if (inStep_) {
        stepAgain_ = true; // never a step inside a step: run it right after
        return;
    }
    inStep_ = true;
    for (int i = 0; i < 64 && !holding(); ++i) {
        const std::uint8_t before = smState_;
        stepAgain_ = false;
        run();
        if (smState_ != before)
            Q_EMIT stateChanged(smState_);
        if (smState_ == before && !stepAgain_)
            break;
    }
    inStep_ = false;
    noteLive();
    Q_EMIT wakeWanted(wakeIn());
}

void Session::noteLive()
{
    const bool live = connected();
    if (live == liveTold_)
        return;
    liveTold_ = live;
    Q_EMIT liveChanged(live);
}

bool Session::holding() const
{
    return held_ && smState_ >= kIdentify && !exchange_.awaiting();
}

void Session::setHeld(bool on)
{
    held_ = on;
    Q_EMIT wakeWanted(on ? wakeIn() : 0);
}

int Session::wakeIn() const
{
    if (holding())
        return -1;
    const Ms t = now();
    const auto until = [t](Ms deadline) { return static_cast<int>(msUntil(t, deadline)) + 1; };
    if (firmwareCheckPending_)
        return std::min(until(firmwareCheckAt_), wakeInState());
    return wakeInState();
}

int Session::wakeInState() const
{
    const Ms t = now();
    const auto until = [t](Ms deadline) { return static_cast<int>(msUntil(t, deadline)) + 1; };
    switch (smState_) {
    case kIdle: return flags_.test(req::kSession) ? 0 : -1;
    case kConnect: return static_cast<int>(link_.connectWakeIn(t));
    case kSettle:
    case kPause: return until(waitDeadline_);
    case kRecordStream: return until(transfer_.deadline);
    default: break;
    }
    if (Procedure* p = owner_[smState_]) {
        const int w = p->wakeIn();
        if (w != Procedure::kFollowExchange)
            return w;
    }
    if (exchange_.awaiting())
        return until(exchange_.deadline());
    return static_cast<int>(kFallbackWakeMs);
}

void Session::run()
{
    if (firmwareCheckPending_ && msReached(now(), firmwareCheckAt_)) {
        // A controller that runs firmware older than the console supports:
        // said once per run.
        if (orvanel() && firmwareNumber_ > 0 && firmwareNumber_ < fw::kControllerMinimum) {
            firmwareCheckPending_ = false;
            if (!firmwareMessageShown_) {
                firmwareMessageShown_ = true;
                Q_EMIT firmwareUpgradeNeeded();
            }
        } else {
            firmwareCheckPending_ = false;
        }
    }
    if (Procedure* p = owner_[smState_])
        p->step(smState_);
    else
        runPollState();
}

void Session::ordinaryReply(LinkBuffer& buffer)
{
    if (hw_.deviceMode != DeviceMode::Concentrator)
        return;
    exchange_.arrived(Reply::of(buffer));
    link_.deviceAnswered();
    answered_ = true;
    lastAnswer_ = QDateTime::currentDateTime();
    step();
}

void Session::staleReply(const LinkBuffer& buffer)
{
    exchange_.arrivedStale(Reply::of(buffer));
}

void Session::tunnelMessage(LinkBuffer& tunnel)
{
    wireless_->receiveTunnel(tunnel);
    if (smState_ == kWirelessTurn && hw_.deviceMode == DeviceMode::Concentrator)
        step();
}

void Session::streamProgress()
{
    if (smState_ == kRecordStream)
        step();
}

void Session::linkClosed()
{
    answered_ = false;
    exchange_.abandon();
    abortProcedures();
    smState_ = kIdle;
}

void Session::connectionAbandoned()
{
    flags_.clear(req::kSession);
    abortProcedures();
    Q_EMIT connectedChanged(false);
    noteLive();
}

void Session::abortProcedures()
{
    for (Procedure* p : {static_cast<Procedure*>(recordFile_.get()), static_cast<Procedure*>(identifierImport_.get()),
                         static_cast<Procedure*>(configImport_.get())})
        p->abort();
    endConnection(QString());
}

void Session::endConnection(const QString& reason)
{
    // Whatever was chosen on this connection ends here, with its message: it
    // is never left for whichever device connects next.
    ++connection_;
    endIntents(reason);
    // Requests raised before any device answered (a command-line job that
    // waits for its first connection) wait for it; those raised on a
    // connection that has now ended end with it.
    if (!connectionUp_)
        return;
    connectionUp_ = false;
    for (RequestBit bit :
         {req::kRecordFile, req::kImport, req::kWritePosition, req::kRemovePosition, req::kFirmwareErase,
          req::kParenDiagnostics, req::kChangePointer, req::kReadPointer, req::kSetTankServer, req::kSetDelmaravic,
          req::kSetVantorell, req::kSetMqtt, req::kNetworkId})
        flags_.clear(bit);
    Q_EMIT connectionLost();
}

void Session::endIntents(const QString& reason)
{
    flags_.clear(req::kUserRequest);
    const bool any = !intents_.idle();
    const QString why = reason.isEmpty() ? QStringLiteral("Erro: sem conexão com o concentrador; o comando ") : reason;
    if (const Intent* current = intents_.inFlight()) {
        const bool sent = intents_.sent();
        const QString text =
            why + current->quotedLabel()
            + (sent ? QStringLiteral(" foi enviado e não foi confirmado.") : QStringLiteral(" não foi enviado."));
        if (!current->internal)
            say(text, rgb::kRed, 5000); // while the request still names its nozzle
        userRequest_->abort();
        const std::optional<Intent> i = intents_.finishInFlight();
        requests_.user.clear();
        i->complete({sent ? IntentEnd::NotConfirmed : IntentEnd::NotSent, text});
    }
    for (const Intent& i : intents_.takeAllWaiting()) {
        const QString text = why + i.quotedLabel() + QStringLiteral(" não foi enviado.");
        if (!i.internal)
            say(text, rgb::kRed, 5000);
        i.complete({IntentEnd::NotSent, text});
    }
    if (any)
        Q_EMIT intentsChanged();
}

Submitted Session::submit(const UserRequest& request, const QString& requester, IntentDone done, QObject* context)
{
    Intent i;
    i.request = request;
    i.requester = requester;
    i.deviceSerial = deviceKey_;
    i.connection = connection_;
    i.done = std::move(done);
    i.context = context;
    i.hasContext = context != nullptr;
    if (!connected()) {
        say(noConnectionText(), rgb::kRed, 2500);
        i.complete({IntentEnd::NotSent, noConnectionText()});
        return Submitted::NoConnection;
    }
    if (intents_.full()) {
        const QString text = QStringLiteral("Erro: há comandos demais na fila; o comando ") + i.quotedLabel()
                             + QStringLiteral(" não foi aceito.");
        say(text, rgb::kRed, 5000);
        i.complete({IntentEnd::NotSent, text});
        return Submitted::Full;
    }
    const std::size_t ahead = intents_.waitingCount() + (intents_.inFlight() ? 1 : 0);
    const QString label = i.quotedLabel();
    intents_.push(std::move(i));
    raise(req::kUserRequest);
    Q_EMIT intentsChanged();
    if (ahead == 0)
        return Submitted::Next;
    say(QStringLiteral("Comando %1 na fila: aguarda %2 comando(s) anterior(es).").arg(label).arg(ahead), rgb::kOrange,
        3000);
    return Submitted::Queued;
}

std::uint8_t Session::startNextIntent()
{
    if (intents_.inFlight())
        return 0; // never two at once: the next one waits for this one's end
    while (std::optional<Intent> next = intents_.takeNext()) {
        if (!stillOn(next->deviceSerial, next->connection)) {
            const QString text = QStringLiteral("Erro: o concentrador mudou; o comando ") + next->quotedLabel()
                                 + QStringLiteral(" não foi enviado.");
            say(text, rgb::kRed, 5000);
            next->complete({IntentEnd::NotSent, text});
            Q_EMIT intentsChanged();
            continue;
        }
        requests_.user = next->request;
        intents_.setInFlight(std::move(*next));
        if (!intents_.waiting().empty())
            flags_.set(req::kUserRequest); // the next one stays raised behind it
        Q_EMIT intentsChanged();
        return kUserRequest;
    }
    return 0;
}

void Session::finishIntent(const IntentResult& result)
{
    std::optional<Intent> i = intents_.finishInFlight();
    requests_.user.clear();
    if (!intents_.waiting().empty())
        raise(req::kUserRequest);
    Q_EMIT intentsChanged();
    if (i)
        i->complete(result);
}

void Session::raise(RequestBit bit)
{
    flags_.set(bit);
    Q_EMIT wakeWanted(0);
}

void Session::setWaitInterval(int ms)
{
    waitInterval_ = std::clamp(ms, kWaitIntervalMin, kWaitIntervalMax);
    // A running pause ends within a millisecond of the change.
    if (smState_ == kPause) {
        waitDeadline_ = now() + 1;
        Q_EMIT wakeWanted(2);
    }
}

void Session::setAccessMode(AccessMode mode)
{
    accessMode_ = mode == AccessMode::Consult || mode == AccessMode::Edit ? mode : AccessMode::None;
    Q_EMIT accessModeChanged(mode);
}

bool Session::appBootloaderAllowed() const
{
    return firmwareNumber_ >= fw::kAppBootloader;
}

bool Session::frequencyControlAllowed() const
{
    return firmwareNumber_ > fw::kAppBootloader;
}

void Session::startConnection()
{
    // A new connection: nothing chosen before it goes to the device it
    // reaches.
    ++connection_;
    endIntents(QString());
    exchange_.resetRetries();
    firmwareNumber_ = 0;
    wirelessProbeDone_ = false;
    linkUpShown_ = false;
    link_.resetConnect();
    hw_.attempts = 1;
    hw_.setLogFlag(ComHw::kLogEnabled, true);
    flags_.set(req::kSession);
    Q_EMIT wakeWanted(0);
}

void Session::disconnect()
{
    flags_.clear(req::kSession);
    flags_.clear(req::kCertificateValid);
    wirelessProbeDone_ = false;
    exchange_.abandon();
    abortProcedures();
    transfer_.active = false;
    link_.closeLink();
    smState_ = kIdle;
    link_.resetConnect();
    models_.nozzles.reset();
    linkUpShown_ = false;
    Q_EMIT connectedChanged(false);
    noteLive();
    Q_EMIT wakeWanted(-1);
}

// ------------------------------------------------------- exchange pattern

bool Session::beginSend()
{
    if (!hw_.isLinkUp()) {
        // The link went down: nothing chosen on it is kept for whatever
        // device the reconnection reaches.
        exchange_.abandon();
        abortProcedures();
        smState_ = kConnect;
        return false;
    }
    hw_.beginFrame();
    return true;
}

bool Session::request(std::uint8_t replyState, int code, int subCode, QByteArrayView args)
{
    if (!beginSend())
        return false;
    hw_.appendHexByte(static_cast<std::uint8_t>(code));
    if (subCode >= 0)
        hw_.appendHexByte(static_cast<std::uint8_t>(subCode));
    if (!args.isEmpty())
        hw_.appendText(args);
    hw_.closeFrame();
    exchange_.sent(replyState);
    return true;
}

void Session::pause(std::uint8_t next)
{
    nextState_ = next;
    waitDeadline_ = now() + static_cast<Ms>(waitInterval_);
    smState_ = kPause;
}

void Session::backToCycle()
{
    // The pause is not renewed: the machine goes on at its next step unless
    // an earlier pause is still running.
    nextState_ = cycleStart();
    smState_ = kPause;
}

void Session::handToWireless()
{
    hw_.setLogFlag(ComHw::kQuietPhase, true);
    waitDeadline_ = now() + 5000;
    smState_ = kWirelessTurn;
}

void Session::reconnectTo(const QString& host)
{
    if (hw_.transport != Transport::Tcp)
        return;
    link_.closeLink(); // the session goes idle and reconnects from there
    if (!host.isEmpty() && link_.hostAllowed(host))
        hw_.hostAddress = host;
    link_.resetConnect();
    hw_.attempts = 1;
}

void Session::say(const QString& text, std::uint32_t rgb, int ms)
{
    if (!text.isEmpty())
        Q_EMIT statusMessage(text, rgb, ms, 0);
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

// ---------------------------------------------------------------- picker

bool Session::pickRequest()
{
    for (const PickRow& row : picker_) {
        if (!flags_.test(row.bit))
            continue;
        flags_.clear(row.bit);
        const std::uint8_t first = row.start();
        if (first == 0)
            return false;
        exchange_.resetRetries();
        smState_ = first;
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
        answered_ = false;
        if (link_.connectStep()) {
            // A new connection: no answer owed on the one before reaches it.
            exchange_.forgetOwed();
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
        connectionUp_ = true;
        if (!linkUpShown_) {
            linkUpShown_ = true;
            Q_EMIT connectedChanged(true);
        }
        exchange_.resetRetries();
        // Every connection opens with the identification, whatever the
        // family: it tells the serial number everything is bound to.
        smState_ = kIdentify;
        break;

    case sm::kFuelling: {
        // Records are counted, not attempts: a resend is no new read.
        if (fuelReads_ >= kFuellingsPerCycle && !verifyingIncrement_) {
            endOfCycle();
            break;
        }
        const FuellingLayout layout = fuellingLayoutFor(firmwareNumber_);
        const char* args = layout == FuellingLayout::A2 ? "A2" : layout == FuellingLayout::A1 ? "A1" : "";
        request(layout == FuellingLayout::A2   ? kFuellingA2Reply
                : layout == FuellingLayout::A1 ? kFuellingA1Reply
                                               : kFuellingBasicReply,
                code::kFuelling, -1, args);
        break;
    }

    case kFuellingBasicReply:
    case kFuellingA1Reply:
    case kFuellingA2Reply:
        if (exchange_.await({Command::Fuelling, code::kFuelling, -1, sm::kFuelling}) == Exchange::Result::Matched) {
            const FuellingLayout layout = smState_ == kFuellingA2Reply   ? FuellingLayout::A2
                                          : smState_ == kFuellingA1Reply ? FuellingLayout::A1
                                                                         : FuellingLayout::Basic;
            evaluateFuelling(exchange_.reply(), layout);
        }
        break;

    case kIncrement: request(kIncrementReply, code::kIncrement); break;

    case kIncrementReply: {
        // The increment moves the device's read pointer: it is never sent
        // twice blindly. When its answer is lost the record is asked again,
        // and only a device that still shows the stored record gets it again.
        Expect e{Command::Increment, code::kIncrement, -1, kIncrement};
        const Exchange::Result res = exchange_.await(e);
        if (res == Exchange::Result::Matched) {
            unconfirmedRecord_.clear();
            evaluateIncrement(exchange_.reply());
            smState_ = sm::kFuelling;
        } else if (res == Exchange::Result::Resent) {
            verifyingIncrement_ = true;
            smState_ = sm::kFuelling;
        }
        break;
    }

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

    default: smState_ = kIdle; break;
    }
}

void Session::afterWirelessDiagnostics()
{
    if (fuellings_->readingEnabled()) {
        fuelReads_ = 0;
        smState_ = sm::kFuelling;
    } else {
        endOfCycle();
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
    const bool editingNow = certificateValid() && accessMode_ == AccessMode::Edit;

    if (flags_.test(req::kNewIpSent) && editingNow) {
        // The device was given a new address: check it before anything else.
        // The device writes its address zero-padded ("192.168.000.010"):
        // compare the numbers, not the text.
        const auto& a = requests_.newAddress;
        const std::optional<Ipv4Octets> reported = parseDottedIpv4(id.ip.trimmed());
        if (reported && *reported == a)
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
    familyCode_ = static_cast<DeviceFamily>(id.familyCode);
    flags_.set(req::kCertificateValid, id.certificateValid);
    flags_.set(req::kDeviceLocked, id.locked);
    // The key becomes a folder name: only letters and digits are taken as one.
    bool keyUsable = !id.deviceKey.isEmpty();
    for (QChar c : id.deviceKey)
        keyUsable = keyUsable && c.isLetterOrNumber() && c.unicode() < 128;
    const bool newDevice = keyUsable && id.deviceKey != deviceKey_;
    if (newDevice && !deviceKey_.isEmpty()) {
        // Another device answers: what was chosen for the one before is not
        // sent to this one.
        endConnection(QStringLiteral("Erro: o concentrador mudou; o comando "));
        connectionUp_ = true; // this one has answered
    }
    if (newDevice) {
        deviceKey_ = id.deviceKey;
        firmwareCheckPending_ = true;
        firmwareCheckAt_ = now() + kFirmwareCheckDelayMs;
    }
    models_.device.setIdentification(id);
    models_.positions.setPamVisible(id.emulatedProtocolChar == 'P');
    Q_EMIT identified(id, newDevice);
    Q_EMIT certificateStateChanged(id.certificateValid, id.locked);
    if (id.familyCode != lastFamilyCode_) {
        lastFamilyCode_ = id.familyCode;
        Q_EMIT familyChanged(id.familyCode);
    }

    if (flags_.test(req::kIpChanging) && certificateValid() && accessMode_ == AccessMode::Edit) {
        flags_.clear(req::kIpChanging);
        if (!id.dhcp) {
            smState_ = kIpStep1;
            return;
        }
        say(QStringLiteral("Erro: A placa não mudou o DHCP de dinâmico para estático..."), rgb::kRed, 5000);
    }
    // An Orvanel controller reads its information record next, as every
    // one of its cycles begins.
    smState_ = orvanel() ? kOrvanelInfo : kClock;
}

void Session::sendWirelessProbe()
{
    // No position talks over the wireless network: wake a wireless server
    // that may be waiting behind the concentrator.
    if (firmwareNumber_ >= fw::kWirelessWakeCommand) {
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
    if (intents_.idle()) { // never in the way of an operator's request
        UserRequest u;
        u.code = opcode::kUnconfigureNozzle;
        u.nozzleNumber = 99;
        u.label = QStringLiteral("Desconfigurar Bico");
        Intent i;
        i.request = u;
        i.requester = QStringLiteral("sessão");
        i.internal = true;
        i.deviceSerial = deviceKey_;
        i.connection = connection_;
        intents_.push(std::move(i));
        flags_.set(req::kUserRequest);
    }
}

void Session::evaluateFuelling(const ReplyView& r, FuellingLayout layout)
{
    verifyingIncrement_ = false;
    if (r.payloadLength() < 3) {
        // No record waits: whatever an unanswered increment did, it is done.
        unconfirmedRecord_.clear();
        fuelReads_ = std::numeric_limits<int>::max() / 2;
        endOfCycle();
        return;
    }
    const QByteArray record = r.payloadFrom(8);
    if (!unconfirmedRecord_.isEmpty() && record == unconfirmedRecord_) {
        // The record stored last, shown again: its increment never reached
        // the device. Increment now, without storing it twice.
        smState_ = kIncrement;
        return;
    }
    QString why;
    if (!fuellings_->take(record, layout, &why)) {
        // Not kept: the record stays on the device (no increment) and no
        // more are read in this cycle.
        fuelReads_ = std::numeric_limits<int>::max() / 2;
        if (why.isEmpty())
            why = QStringLiteral("Abastecimento não armazenado: a leitura de abastecimentos parou.");
        say(why, rgb::kRed, 5000);
        Q_EMIT fuellingNotStored(why);
        endOfCycle();
        return;
    }
    unconfirmedRecord_ = record;
    ++fuelReads_;
    if (hw_.transport == Transport::Serial)
        fuelReads_ = kFuellingsPerCycle; // one record per cycle on a serial line
    smState_ = kIncrement;
}

void Session::evaluateIncrement(const ReplyView& r)
{
    const long long pointer = r.decimalNumber(8, 6, 0);
    long long expected = pointer - 1;
    if (expected < 0)
        expected = 9999;
    if (expected != fuellings_->lastRecordNumber())
        say(QStringLiteral("Aviso: Ponteiros não bateram após incremento..."), rgb::kOrange, 2500);
}

} // namespace qln
