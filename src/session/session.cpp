#include "session/session.h"

#include <utility>

#include "platform/text_codec.h"
#include "platform/text_rules.h"
#include "session/firmware_gates.h"
#include "session/procedures/certificate_login.h"
#include "session/procedures/cloud_read.h"
#include "session/procedures/config_import.h"
#include "session/procedures/fuelling_read.h"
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
      pointers_(std::make_unique<PointerProcedure>(*this)), paren_(std::make_unique<ParenCommand>(*this)),
      fuellingRead_(std::make_unique<FuellingRead>(*this))
{
    link_.parser().setHandler(this);
    link_.parser().setRecordStream(&transfer_, nullptr);
    link_.setSessionHooks(this);

    for (Procedure* p : std::initializer_list<Procedure*>{
             cloud_.get(), networkId_.get(), certificate_.get(), positionWrite_.get(), recordFile_.get(),
             identifierImport_.get(), configImport_.get(), userRequest_.get(), ipChange_.get(), serverSettings_.get(),
             pointers_.get(), paren_.get(), fuellingRead_.get()})
        own(*p);
    ownPollCycle();

    // The picker's start of each kind of intent.
    const auto firmwareRow = [this](std::uint8_t first) {
        return [this, first](const Intent& i) -> std::uint8_t {
            if (!firmware_ || !firmware_->bootFileOpen() || !owner_[first]) {
                Q_EMIT bootFileMissing();
                return 0;
            }
            return firmware_->start(first, i);
        };
    };
    const auto fixed = [](std::uint8_t first) { return [first](const Intent&) { return first; }; };
    const auto row = [this](IntentKind k) -> PickRow& { return picker_[static_cast<std::size_t>(k)]; };
    row(IntentKind::Certificate) = [this](const Intent&) { return certificate_->startUpload(); };
    row(IntentKind::CertificateText) = [this](const Intent&) { return certificate_->startText(); };
    // A position written or removed is read again by the next cycle's sweep.
    row(IntentKind::WritePosition) = [this](const Intent&) {
        pollSweep_->sweepSoon();
        return positionWrite_->startWrite();
    };
    row(IntentKind::RemovePosition) = [this](const Intent&) {
        pollSweep_->sweepSoon();
        return positionWrite_->startRemoval();
    };
    row(IntentKind::Logoff) = [this](const Intent&) { return certificate_->startLogoff(); };
    row(IntentKind::NetworkId) = fixed(kNetworkId);
    row(IntentKind::Firmware) = firmwareRow(kFirmwareStart);
    row(IntentKind::FirmwareErase) = firmwareRow(kErase);
    row(IntentKind::RecordFile) = [this](const Intent&) { return recordFile_->start(); };
    row(IntentKind::Import) = [this](const Intent& i) -> std::uint8_t {
        const ImportRequest* r = i.get<ImportRequest>();
        import_ = r ? r->source : nullptr;
        if (!import_ || !import_->usable())
            return 0; // an unusable file is dropped, never retried for ever
        return import_->kind() == 'I' ? identifierImport_->start() : configImport_->start();
    };
    row(IntentKind::User) = fixed(kUserRequest);
    row(IntentKind::ChangeIp) = fixed(kDisableDhcp);
    row(IntentKind::SetTankServer) = fixed(kSetTankServer);
    row(IntentKind::SetDelmaravic) = fixed(kSetDelmaravic);
    row(IntentKind::SetMqtt) = fixed(kSetMqtt);
    row(IntentKind::SetVantorell) = fixed(kSetVantorell);
    row(IntentKind::ReadCloud) = fixed(kCloudInfo);
    row(IntentKind::ReadVantorell) = fixed(kReadVantorell);
    row(IntentKind::ReadDelmaravic) = fixed(kDelmaravicUrl);
    row(IntentKind::ChangePointer) = fixed(kChangePointer);
    row(IntentKind::ReadPointer) = fixed(kReadPointer);
    row(IntentKind::ParenDiagnostics) = fixed(kParenCommand);
    for (const PickRow& r : picker_)
        Q_ASSERT(r);

    // Every identification binds the jobs' waiting requests to the device
    // and ends those chosen for another one.
    connect(this, &Session::identified, this,
            [this](const Identification&, bool newDevice) { deviceIdentified(newDevice); });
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
    // The request in flight has left once its answer is awaited.
    if (intents_.inFlight() && !intents_.sent() && exchange_.awaiting())
        intents_.markSent();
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
                         static_cast<Procedure*>(configImport_.get()), static_cast<Procedure*>(fuellingRead_.get())})
        p->abort();
    endConnection(QString());
}

void Session::endConnection(const QString& reason)
{
    // Whatever was chosen on this connection ends here, with its message: it
    // is never left for whichever device connects next. Requests bound to
    // the device alone (the firmware transfer, an IP change under way) wait
    // for it to identify itself again; a job's requests made before any
    // device identified itself wait for the first one that does.
    ++connection_;
    endIntents(reason);
    if (!connectionUp_)
        return;
    connectionUp_ = false;
    Q_EMIT connectionLost();
}

void Session::endIntent(const Intent& i, const QString& text, IntentEnd end)
{
    if (!i.internal)
        say(text, rgb::kRed, 5000);
    i.complete({end, text});
}

void Session::endIntents(const QString& reason)
{
    const bool any = !intents_.idle();
    const QString why = reason.isEmpty() ? QStringLiteral("Erro: sem conexão com o concentrador; o comando ") : reason;
    if (const Intent* current = intents_.inFlight(); current && !(parked_ && current->binding == Binding::Device)) {
        const bool sent = intents_.sent();
        const QString text =
            why + current->quotedLabel()
            + (sent ? QStringLiteral(" foi enviado e não foi confirmado.") : QStringLiteral(" não foi enviado."));
        if (!current->internal)
            say(text, rgb::kRed, 5000); // while the request still names its nozzle
        if (current->kind == IntentKind::User)
            userRequest_->abort();
        const std::optional<Intent> i = intents_.finishInFlight();
        parked_ = false;
        i->complete({sent ? IntentEnd::NotConfirmed : IntentEnd::NotSent, text});
    }
    const std::deque<Intent> ended =
        intents_.takeWaiting([](const Intent& i) { return i.bound() && i.binding == Binding::Connection; });
    for (const Intent& i : ended)
        endIntent(i, why + i.quotedLabel() + QStringLiteral(" não foi enviado."), IntentEnd::NotSent);
    if (any)
        Q_EMIT intentsChanged();
}

void Session::deviceIdentified(bool)
{
    identifiedOn_ = connection_;
    const QString why = QStringLiteral("Erro: o concentrador mudou; o comando ");
    const auto another = [this](const Intent& i) {
        return !deviceKey_.isEmpty() && !i.deviceSerial.isEmpty() && i.deviceSerial != deviceKey_;
    };
    bool changed = false;
    if (const Intent* current = intents_.inFlight(); current && another(*current)) {
        const std::optional<Intent> i = intents_.finishInFlight();
        parked_ = false;
        flags_.clear(req::kIpChanging);
        flags_.clear(req::kNewIpSent);
        endIntent(*i, why + i->quotedLabel() + QStringLiteral(" não foi enviado a este."), IntentEnd::NotConfirmed);
        changed = true;
    }
    for (const Intent& i : intents_.takeWaiting(another)) {
        endIntent(i, why + i.quotedLabel() + QStringLiteral(" não foi enviado."), IntentEnd::NotSent);
        changed = true;
    }
    // A job's requests made before any device identified itself belong to
    // this one from now on.
    intents_.forEachWaiting([this, &changed](Intent& i) {
        if (i.bound())
            return;
        i.deviceSerial = deviceKey_;
        i.connection = connection_;
        changed = true;
    });
    if (changed) {
        Q_EMIT intentsChanged();
        Q_EMIT wakeWanted(0);
    }
}

Submitted Session::submit(const UserRequest& request, const QString& requester, IntentDone done, QObject* context)
{
    Intent i;
    i.kind = IntentKind::User;
    i.args = request;
    i.label = request.label;
    i.requester = requester;
    i.done = std::move(done);
    i.context = context;
    i.hasContext = context != nullptr;
    return submit(std::move(i));
}

Submitted Session::submit(Intent i)
{
    if (i.kind == IntentKind::User && !i.user().pending()) {
        // Nothing to send: never queued, where it would wait for ever.
        const QString text =
            QStringLiteral("Erro: o comando ") + i.quotedLabel() + QStringLiteral(" não tem código e não foi enviado.");
        endIntent(i, text, IntentEnd::NotSent);
        return Submitted::Invalid;
    }
    if (i.kind == IntentKind::User && i.label.isEmpty())
        i.label = i.user().label;
    const bool identifiedHere = testConnected_ || (connected() && identifiedOn_ == connection_);
    if (!identifiedHere && !i.waitsForDevice) {
        const QString text = deviceKey_.isEmpty() ? notIdentifiedText(i.quotedLabel()) : noConnectionText();
        if (!i.internal)
            say(text, rgb::kRed, deviceKey_.isEmpty() ? 5000 : 2500);
        i.complete({IntentEnd::NotSent, text});
        return Submitted::NoConnection;
    }
    if (intents_.full()) {
        const QString text = QStringLiteral("Erro: há comandos demais na fila; o comando ") + i.quotedLabel()
                             + QStringLiteral(" não foi aceito.");
        endIntent(i, text, IntentEnd::NotSent);
        return Submitted::Full;
    }
    if (identifiedHere) {
        if (!i.deviceSerial.isEmpty() && !deviceKey_.isEmpty() && i.deviceSerial != deviceKey_) {
            endIntent(i,
                      QStringLiteral("Erro: o concentrador mudou; o comando ") + i.quotedLabel()
                          + QStringLiteral(" não foi enviado."),
                      IntentEnd::NotSent);
            return Submitted::NoConnection;
        }
        i.deviceSerial = deviceKey_;
        i.connection = connection_;
    } else {
        // A job's request: bound by the next identification (to the device
        // it names, when it names one).
        i.connection = 0;
    }
    const bool bound = i.bound();
    const bool user = i.kind == IntentKind::User && !i.internal;
    const std::size_t ahead = intents_.waitingCount() + (intents_.inFlight() ? 1 : 0);
    const QString label = i.quotedLabel();
    intents_.push(std::move(i));
    Q_EMIT intentsChanged();
    if (!bound)
        return Submitted::Waiting;
    Q_EMIT wakeWanted(0);
    if (ahead == 0)
        return Submitted::Next;
    if (user)
        say(QStringLiteral("Comando %1 na fila: aguarda %2 comando(s) anterior(es).").arg(label).arg(ahead),
            rgb::kOrange, 3000);
    return Submitted::Queued;
}

void Session::submitFollowUp(IntentKind kind, IntentArgs args, const QString& label)
{
    Intent i;
    i.kind = kind;
    i.args = std::move(args);
    i.label = label;
    i.requester = QStringLiteral("sessão");
    i.internal = true;
    if (const Intent* current = intents_.inFlight()) {
        i.requester = current->requester;
        i.deviceSerial = current->deviceSerial;
        i.binding = current->binding;
    } else {
        i.deviceSerial = deviceKey_;
    }
    i.connection = connection_;
    if (intents_.full())
        return;
    intents_.push(std::move(i));
    Q_EMIT intentsChanged();
    Q_EMIT wakeWanted(0);
}

void Session::withdraw(IntentKind kind, const QString& why)
{
    const std::deque<Intent> ended = intents_.takeWaiting([kind](const Intent& i) { return i.kind == kind; });
    for (const Intent& i : ended)
        i.complete({IntentEnd::NotSent, why});
    if (!ended.empty())
        Q_EMIT intentsChanged();
}

void Session::forgetImport(const ImportSource* source)
{
    const std::deque<Intent> ended = intents_.takeWaiting([source](const Intent& i) {
        const ImportRequest* r = i.get<ImportRequest>();
        return r && r->source == source;
    });
    if (import_ == source)
        import_ = nullptr;
    if (!ended.empty())
        Q_EMIT intentsChanged();
}

void Session::finishIntent(const IntentResult& result)
{
    std::optional<Intent> i = intents_.finishInFlight();
    parked_ = false;
    if (!intents_.waiting().empty())
        Q_EMIT wakeWanted(0);
    Q_EMIT intentsChanged();
    if (i)
        i->complete(result);
}

void Session::reapInFlight()
{
    // The procedure of the intent in flight handed the link back without a
    // result of its own (its exchange gave up and said so): it ends here,
    // never as accepted. The read of the server URL is run by the poll
    // cycle's own states, which reach the status read only after its answer.
    const Intent* current = intents_.inFlight();
    const bool sent = intents_.sent();
    if (current->kind == IntentKind::ReadDelmaravic && sent && smState_ == kStatus) {
        finishIntent({IntentEnd::Accepted, QString()});
        return;
    }
    const QString text =
        QStringLiteral("Erro: o comando ") + current->quotedLabel()
        + (sent ? QStringLiteral(" não foi confirmado pelo concentrador.") : QStringLiteral(" não foi enviado."));
    finishIntent({sent ? IntentEnd::NotConfirmed : IntentEnd::NotSent, text});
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
    flags_.clear(req::kNewIpSent);
    flags_.clear(req::kIpChanging);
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
    // The operator ends the session: nothing under way goes on, an IP
    // change included.
    parked_ = false;
    flags_.clear(req::kNewIpSent);
    flags_.clear(req::kIpChanging);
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

bool Session::mayStart(const Intent& i) const
{
    if (i.binding == Binding::Device && !i.deviceSerial.isEmpty())
        return i.deviceSerial == deviceKey_;
    return stillOn(i.deviceSerial, i.connection);
}

bool Session::pickRequest()
{
    if (intents_.inFlight()) {
        if (parked_)
            return false; // never two at once: it waits for its device
        reapInFlight();
    }
    // A device that reached the poll cycle has identified itself (a
    // controller by its information reply).
    if (smState_ != kPause && identifiedOn_ != connection_ && connectionUp_)
        deviceIdentified(false);
    // Requests bound to the device alone wait until it identified itself on
    // this connection; a job's requests until they are bound.
    const auto ready = [this](const Intent& i) {
        return i.bound() && (i.binding == Binding::Connection || identifiedOn_ == connection_);
    };
    while (std::optional<Intent> next = intents_.takeNext(ready)) {
        if (!mayStart(*next)) {
            endIntent(*next,
                      QStringLiteral("Erro: o concentrador mudou; o comando ") + next->quotedLabel()
                          + QStringLiteral(" não foi enviado."),
                      IntentEnd::NotSent);
            Q_EMIT intentsChanged();
            continue;
        }
        const IntentKind kind = next->kind;
        intents_.setInFlight(std::move(*next));
        Q_EMIT intentsChanged();
        const std::uint8_t first = picker_[static_cast<std::size_t>(kind)](*intents_.inFlight());
        if (first == 0) {
            // It could not start (its reason was said): it ends unsent.
            if (intents_.inFlight())
                finishIntent({IntentEnd::NotSent, QStringLiteral("Erro: o comando ")
                                                      + intents_.inFlight()->quotedLabel()
                                                      + QStringLiteral(" não pôde ser iniciado.")});
            continue;
        }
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

void Session::fuellingReadEnded(bool backlog)
{
    fuellingBacklog_ = backlog;
    endOfCycle();
}

void Session::cyclePause()
{
    pause(cycleStart());
    // Records wait on the device: the next cycle reads the nozzles and goes
    // on reading them at once (a request waiting still gets its turn).
    if (std::exchange(fuellingBacklog_, false))
        waitDeadline_ = now();
}

void Session::afterWirelessDiagnostics()
{
    if (fuellings_->readingEnabled()) {
        smState_ = fuellingRead_->start();
    } else {
        endOfCycle();
    }
}

void Session::endOfCycle()
{
    if (ignoreWireless_) {
        cyclePause();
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

    // An IP change waits for this identification: it is checked only on
    // the device it was chosen for.
    const Intent* ipIntent = parked_ && inFlightArgs<IpChangeRequest>() ? intents_.inFlight() : nullptr;
    const bool ipDevice = ipIntent && (ipIntent->deviceSerial.isEmpty() || ipIntent->deviceSerial == id.deviceKey);
    if (flags_.test(req::kNewIpSent) && editingNow && ipDevice) {
        // The device was given a new address: check it before anything else.
        // The device writes its address zero-padded ("192.168.000.010"):
        // compare the numbers, not the text.
        const auto& a = ipIntent->get<IpChangeRequest>()->address;
        const std::optional<Ipv4Octets> reported = parseDottedIpv4(id.ip.trimmed());
        IntentResult result;
        if (reported && *reported == a)
            result = {IntentEnd::Accepted, QStringLiteral("IP alterado com sucesso!!!")};
        else if (!reported)
            result = {IntentEnd::Refused, QStringLiteral("Erro: O endereço IP desta placa é inválido...")};
        else
            result = {IntentEnd::Refused, QStringLiteral("Erro: A placa não aplicou o novo endereço IP...")};
        say(result.text, result.accepted() ? rgb::kBlue : rgb::kRed, 5000);
        flags_.clear(req::kNewIpSent);
        finishIntent(result);
        waitDeadline_ = now() + static_cast<Ms>(waitInterval_) + 3000;
        smState_ = kSettle;
        return;
    }
    flags_.clear(req::kNewIpSent);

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

    if (flags_.test(req::kIpChanging)) {
        flags_.clear(req::kIpChanging);
        // Still the intent in flight: another device would have ended it.
        const bool ours = parked_ && inFlightArgs<IpChangeRequest>();
        if (ours && certificateValid() && accessMode_ == AccessMode::Edit) {
            if (!id.dhcp) {
                parked_ = false;
                smState_ = kIpStep1;
                return;
            }
            const QString text = QStringLiteral("Erro: A placa não mudou o DHCP de dinâmico para estático...");
            say(text, rgb::kRed, 5000);
            finishIntent({IntentEnd::Refused, text});
        }
    }
    if (parked_) {
        // Identified again without the state to go on (no longer editing):
        // the change is not confirmed, and the queue goes on.
        const QString text = QStringLiteral("Erro: a troca do endereço IP não foi confirmada.");
        say(text, rgb::kRed, 5000);
        finishIntent({IntentEnd::NotConfirmed, text});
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
        i.kind = IntentKind::User;
        i.args = u;
        i.label = u.label;
        i.requester = QStringLiteral("sessão");
        i.internal = true;
        i.deviceSerial = deviceKey_;
        i.connection = connection_;
        intents_.push(std::move(i));
    }
}

} // namespace qln
