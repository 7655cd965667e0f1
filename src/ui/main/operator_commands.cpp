#include "ui/main/operator_commands.h"

#include "session/catalogue.h"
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
    connect(&core_.session().userRequest(), &UserRequestProcedure::replied, this, &OperatorCommands::userRequestReply);
}

void OperatorCommands::setWindows(NozzleInfoWindow* info, NewPriceWindow* price, PresetWindow* preset)
{
    info_ = info;
    price_ = price;
    preset_ = preset;
}

nozzle::Context OperatorCommands::context() const
{
    Session& s = core_.session();
    return nozzle::Context{s.firmwareNumber(), s.deviceFamily(), &core_.models().positions};
}

QString OperatorCommands::twoDigits(int nozzle)
{
    return QStringLiteral("%1").arg(nozzle, 2, 10, QLatin1Char('0'));
}

bool OperatorCommands::requestPending() const
{
    return !core_.session().intents().idle();
}

void OperatorCommands::showError(const QString& text)
{
    showNotice(window_, QStringLiteral("QLNConsole"), text, QMessageBox::Critical);
}

bool OperatorCommands::apply(const nozzle::Result& r)
{
    if (!r.error.isEmpty()) {
        showError(r.error);
        return false;
    }
    if (r.clearSelection)
        panel_.clearSelection();
    if (!r.request)
        return false;
    if (!core_.session().connected()) {
        // Never queued for whichever device connects next.
        showError(noConnectionText());
        return false;
    }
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
    return s == Submitted::Next || s == Submitted::Queued;
}

bool OperatorCommands::completeInversion(const QString& secondNozzle)
{
    if (inversion_.code != opcode::kInversion || secondNozzle.isEmpty())
        return false;
    UserRequest request = inversion_;
    inversion_.clear();
    app_.set(ApplicationState::kPickMode, false);
    QByteArray args = request.args.left(2).leftJustified(2, '0');
    args += secondNozzle.toLatin1().left(2);
    request.args = args;
    request.argLength = 4;
    send(request);
    return true;
}

bool OperatorCommands::submit(const UserRequest& request)
{
    nozzle::Result r;
    r.request = request;
    return apply(r);
}

void OperatorCommands::run(const QString& item, int nozzle, const QString& wirelessCaption)
{
    if (nozzle < 1 || nozzle > 99)
        return;
    const QString nn = twoDigits(nozzle);
    using nozzle::Mode;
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
    if (quiet) {
        // The refresh never goes before the operator's own request (nor
        // while an inversion waits for its second nozzle) and waits for a
        // link to ask on.
        if (!r.request || requestPending() || inversion_.code == opcode::kInversion || !core_.connected())
            return false;
        return core_.session().submit(*r.request, QStringLiteral("informações do bico")) == Submitted::Next;
    }
    if (!apply(r))
        return false;
    if (info_)
        info_->setNozzle(nn.toInt());
    return true;
}

void OperatorCommands::startInversion(const QString& nn)
{
    if (!apply(nozzle::inversionStart(nn)))
        return;
    QPointer<OperatorCommands> self(this);
    inversionBox_ =
        askYesNo(window_, QMessageBox::Question, QStringLiteral("Inversão de Bicos"),
                 QStringLiteral("Clique no bico que deseja inverter ou cancele a operação"), [self](bool yes) {
                     if (self && !yes)
                         self->cancelInversion();
                 });
}

void OperatorCommands::cancelInversion()
{
    if (!app_.test(ApplicationState::kPickMode))
        return; // already completed or cancelled
    app_.set(ApplicationState::kPickMode, false);
    inversion_.clear();
}

QMessageBox* OperatorCommands::inversionQuestion() const
{
    return inversionBox_;
}

void OperatorCommands::closeInversionQuestion()
{
    if (inversionBox_)
        inversionBox_->close();
}

void OperatorCommands::userRequestReply(const UserRequest& u, const ReplyView& r)
{
    if (u.code != opcode::kInfo || r.code() != code::kInfo)
        return;
    const QByteArray args = u.sentArgs();
    if (args.size() < 4)
        return;
    const QString nn = QString::fromLatin1(args.left(2));
    switch (args.at(3)) {
    case '3':
    case '7':
        if (price_)
            price_->openFor(nn, nozzle::priceDigitsOf(r, args.at(3)));
        break;
    case '4':
    case '8':
        if (info_)
            info_->showReply(nn, r, args.at(3), core_.session().firmwareNumber());
        break;
    default: break;
    }
}

} // namespace qln
