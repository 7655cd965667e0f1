/*
 * Turns the nozzle menu's items and the nozzle windows' actions into user requests and hands them
 * to the session through apply() and send(). A submission counts as handed over only when the
 * session answers Next or Queued. An inversion is held in inversion_ from startInversion() until
 * completeInversion() or cancelInversion(), and the application's pick mode stays set while it
 * waits for the second nozzle. Replies arrive through userRequestReply(), connected in the
 * constructor. Information replies fill prices_, which knownPrice() reads, and open the price or
 * information window. readLevelPrices() marks levelsFor_ so that its own reply does not pop up the
 * information window.
 */
#include "ui/main/operator_commands.h"

#include "session/catalogue.h"
#include "session/firmware_gates.h"
#include "session/procedures/user_request.h"
#include "ui/main/new_price_window.h"
#include "ui/main/notice.h"
#include "ui/main/nozzle_info_window.h"
#include "ui/main/nozzle_panel.h"
#include "ui/main/preset_window.h"

namespace qln {

OperatorCommands::OperatorCommands(ConsoleCore& core, NozzlePanel& panel, ApplicationState& app, QWidget* window)
    : QObject(window), core_(core), panel_(panel), app_(app), window_(window)
{
    setObjectName(QStringLiteral("OperatorCommands"));
    // Every reply of the user request procedure comes here; userRequestReply() itself drops all
    // but information reads.
    connect(&core_.session().userRequest(), &UserRequestProcedure::replied, this, &OperatorCommands::userRequestReply);
}

void OperatorCommands::setWindows(NozzleInfoWindow* info, NewPriceWindow* price, PresetWindow* preset)
{
    // Each window may stay null; every use of these pointers below checks them first.
    info_ = info;
    price_ = price;
    preset_ = preset;
}

nozzle::Context OperatorCommands::context() const
{
    Session& s = core_.session();
    // The context holds a pointer to the models' positions, so it must not outlive core_.
    return nozzle::Context{s.firmwareNumber(), s.deviceFamily(), &core_.models().positions};
}

QString OperatorCommands::twoDigits(int nozzle)
{
    // Zero-pads to width two in base ten: 7 gives "07", 12 gives "12". A wider value such as 100
    // is not cut.
    return QStringLiteral("%1").arg(nozzle, 2, 10, QLatin1Char('0'));
}

bool OperatorCommands::requestPending() const
{
    return !core_.session().intents().idle();
}

void OperatorCommands::showError(const QString& text)
{
    showNotice(window_, QStringLiteral("QLN Console"), text, QMessageBox::Critical);
}

bool OperatorCommands::apply(const nozzle::Result& r)
{
    // An error wins over everything else: the selection is left alone and nothing is sent.
    if (!r.error.isEmpty()) {
        showError(r.error);
        return false;
    }
    // The selection is cleared even when the result carries no request, in which case false is
    // still returned.
    if (r.clearSelection)
        panel_.clearSelection();
    if (!r.request)
        return false;
    // The connection is checked before an inversion draft is stored, so without a link no draft
    // and no pick mode are left behind.
    if (!core_.session().connected()) {
        // Never queued for whichever device connects next.
        showError(noConnectionText());
        return false;
    }
    // A result that is not ready is stored as the inversion draft and reported as handed over,
    // although nothing has gone to the session yet.
    if (!r.ready) {
        // The inversion waits for its second nozzle here, not in the
        // session's queue.
        inversion_ = *r.request;
        if (r.pickMode)
            app_.set(ApplicationState::kPickMode);
        return true;
    }
    if (r.pickMode)
        app_.set(ApplicationState::kPickMode);
    return send(*r.request);
}

bool OperatorCommands::send(const UserRequest& request)
{
    // Queued behind whatever waits (the session says so); never over it.
    const Submitted s = core_.session().submit(request, QStringLiteral("janela principal"));
    // Next and Queued both count as accepted; any other Submitted value counts as refused.
    return s == Submitted::Next || s == Submitted::Queued;
}

bool OperatorCommands::completeInversion(const QString& secondNozzle)
{
    // Without a stored inversion draft, or with an empty second nozzle, nothing changes and false
    // is returned.
    if (inversion_.code != opcode::kInversion || secondNozzle.isEmpty())
        return false;
    UserRequest request = inversion_;
    // The draft is cleared and pick mode dropped before sending, so a later pick finds no draft.
    inversion_.clear();
    app_.set(ApplicationState::kPickMode, false);
    // The first nozzle's two characters, padded with '0' when short, are followed by at most two
    // characters of the second nozzle. For example, "03" and "12" give "0312".
    QByteArray args = request.args.left(2).leftJustified(2, '0');
    args += secondNozzle.toLatin1().left(2);
    request.args = args;
    request.argLength = 4;
    // The send's own result is not passed on: true means the inversion was completed, not that the
    // session accepted it.
    send(request);
    return true;
}

bool OperatorCommands::submit(const UserRequest& request)
{
    // Wraps the request in an otherwise default result so it passes through the same checks in
    // apply() as the menu's commands.
    nozzle::Result r;
    r.request = request;
    return apply(r);
}

void OperatorCommands::run(const QString& item, int nozzle, const QString& wirelessCaption)
{
    // Numbers outside 1..99 are dropped silently, which keeps twoDigits() at two characters.
    if (nozzle < 1 || nozzle > 99)
        return;
    const QString nn = twoDigits(nozzle);
    using nozzle::Mode;
    // The mode items share one path and are matched first, by exact name.
    static const struct {
        const char* item;
        Mode mode;
    } modes[] = {
        {"BeakFree", Mode::Free},
        {"BeakAutor", Mode::Authorised},
        {"BeakBloqued", Mode::Blocked},
        {"BeakStop", Mode::Stop},
        {"BeakPause", Mode::Pause},
        {"Pop_HabilitarSensorTga", Mode::SensorOn},
        {"Pop_DesabilitarSensorTga", Mode::SensorOff},
    };
    for (const auto& m : modes) {
        if (item == QLatin1String(m.item)) {
            apply(nozzle::modeCommand(m.mode, nn));
            return;
        }
    }
    // An item named nowhere in this chain does nothing.
    if (item == QLatin1String("Pop_WifiEnable"))
        apply(nozzle::wirelessCommand(wirelessCaption, nn));
    else if (item == QLatin1String("Pop_Informacoes"))
        information(nn);
    else if (item == QLatin1String("Pop_AlterarPreco"))
        apply(nozzle::priceReadCommand(nn, context()));
    else if (item == QLatin1String("Pop_Preset")) {
        if (preset_)
            preset_->openFor(nn);
    } else if (item == QLatin1String("Pop_InverterBicos"))
        startInversion(nn);
    else if (item == QLatin1String("Pop_ConfigurarSensorTga"))
        apply(nozzle::configureSensorCommand(nn, context()));
    else if (item == QLatin1String("Pop_DesconfigurarSensorTga"))
        apply(nozzle::removeSensorCommand(nn, context()));
    else if (item == QLatin1String("Pop_ClrCfg"))
        apply(nozzle::unconfigureNozzleCommand(nn));
}

bool OperatorCommands::information(const QString& nn, bool quiet)
{
    const nozzle::Result r = nozzle::informationCommand(nn, context());
    // The quiet refresh bypasses apply(): it shows no error box, changes no selection and sets no
    // pick mode. It counts only when the request goes out next, not when it would queue.
    if (quiet) {
        // The refresh never goes before the operator's own request (nor
        // while an inversion waits for its second nozzle) and waits for a
        // link to ask on.
        if (!r.request || requestPending() || inversion_.code == opcode::kInversion || !core_.connected())
            return false;
        return core_.session().submit(*r.request, QStringLiteral("informações do bico")) == Submitted::Next;
    }
    // The information window is pointed at the nozzle only after the request was handed over.
    if (!apply(r))
        return false;
    if (info_)
        info_->setNozzle(nn.toInt());
    return true;
}

void OperatorCommands::startInversion(const QString& nn)
{
    // apply() stores the draft and sets pick mode; the question opens only if that succeeded.
    if (!apply(nozzle::inversionStart(nn)))
        return;
    // The QPointer lets the callback notice that this object is gone by the time the box is
    // answered.
    QPointer<OperatorCommands> self(this);
    inversionBox_ = askYesNo(window_, QMessageBox::Question, QStringLiteral("Inversão de Bicos"), inversionText(nn),
                             [self](bool yes) {
                                 // Only "Não" cancels; "Sim" leaves the draft waiting for the pick
                                 // on the panel.
                                 if (self && !yes)
                                     self->cancelInversion();
                             });
}

void OperatorCommands::cancelInversion()
{
    // With pick mode already off there is nothing to cancel, so a late "Não" after completion
    // changes nothing.
    if (!app_.test(ApplicationState::kPickMode))
        return; // already completed or cancelled
    app_.set(ApplicationState::kPickMode, false);
    inversion_.clear();
}

QString OperatorCommands::inversionText(const QString& nn)
{
    return QStringLiteral("Inverter o bico %1: esta pergunta vem antes da escolha. Com ela aberta, clique no painel no "
                          "bico que deseja inverter com o bico %1; \"Não\" cancela a operação.")
        .arg(nn);
}

QMessageBox* OperatorCommands::inversionQuestion() const
{
    return inversionBox_;
}

void OperatorCommands::closeInversionQuestion()
{
    // inversionBox_ is a QPointer, so a box that has been destroyed reads as null here.
    if (inversionBox_)
        inversionBox_->close();
}

void OperatorCommands::userRequestReply(const UserRequest& u, const ReplyView& r)
{
    // Only an information request answered by an information reply goes on.
    if (u.code != opcode::kInfo || r.code() != code::kInfo)
        return;
    const QByteArray args = u.sentArgs();
    // The sent arguments hold the nozzle in their first two characters and the kind of read in the
    // fourth; shorter arguments are ignored.
    if (args.size() < 4)
        return;
    const QString nn = QString::fromLatin1(args.left(2));
    const int n = nn.toInt();
    const char sub = args.at(3);
    // What a read tells of the nozzle's prices, kept for the price window.
    // What a read tells of the nozzle's prices, kept for the price window:
    // a whole field of digits only.
    auto keep = [&](int level, const QByteArray& digits, int width) {
        // A field is kept only when it has exactly the expected width and every character is a
        // digit; otherwise the level's last known price stays. prices_[n] creates the nozzle's
        // entry the first time a field is kept.
        if (digits.isEmpty() || digits.size() != width)
            return;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return;
        }
        prices_[n][static_cast<std::size_t>(level)] = QString::fromLatin1(digits);
    };
    switch (sub) {
    // Price reads keep level 0 at whatever width the digits came in, so only empty or non-digit
    // text is rejected. The price window then opens with those digits.
    case '3':
    case '7': {
        const QString digits = nozzle::priceDigitsOf(r, sub);
        keep(0, digits.toLatin1(), static_cast<int>(digits.size()));
        Q_EMIT pricesRead(n);
        if (price_)
            price_->openFor(nn, digits);
        break;
    }
    case '4':
    case '8': {
        // Kind '8' carries three six-digit levels from offset 32: level 0 at 32, level 1 at 38 and
        // level 2 at 44.
        if (sub == '8') {
            for (int level = 0; level < 3; ++level)
                keep(level, r.mid(32 + 6 * level, 6), 6);
        } else {
            // Kind '4' carries level 0 only: six digits from firmware kWideValues on, four before
            // it.
            const int width = core_.session().firmwareNumber() >= fw::kWideValues ? 6 : 4;
            keep(0, r.mid(32, width), width);
        }
        Q_EMIT pricesRead(n);
        // The levelsFor_ mark is consumed by the first such reply, for whichever nozzle that reply
        // is.
        const bool forPriceWindow = levelsFor_ == nn;
        levelsFor_.clear();
        // The price window's own read does not open the information window.
        if (forPriceWindow && info_ && (!info_->isVisible() || info_->nozzle() != n))
            break;
        if (info_)
            info_->showReply(nn, r, sub, core_.session().firmwareNumber());
        break;
    }
    default: break;
    }
}

QString OperatorCommands::knownPrice(int n, int level) const
{
    // An unknown nozzle and a level outside 0..2 both give an empty string.
    if (level < 0 || level > 2)
        return {};
    const auto it = prices_.constFind(n);
    return it == prices_.constEnd() ? QString() : (*it)[static_cast<std::size_t>(level)];
}

bool OperatorCommands::readLevelPrices(const QString& nn)
{
    // Only the extended read carries the levels; the price read told level 0.
    const nozzle::Result r = nozzle::informationCommand(nn, context());
    // Only an information request whose sent arguments carry "08" at characters 2..3 reads the
    // levels. With no request, another kind of read, or no link, nothing goes out.
    if (!r.request || r.request->sentArgs().mid(2, 2) != "08" || !core_.connected())
        return false;
    const Submitted s = core_.session().submit(*r.request, QStringLiteral("preços por nível"));
    if (s != Submitted::Next && s != Submitted::Queued)
        return false;
    // The mark is set only after acceptance, so a refused read never marks a nozzle.
    levelsFor_ = nn;
    return true;
}

} // namespace qln
