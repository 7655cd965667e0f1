/*
 * Turns the equipment menu items into user requests. Most go through the operator command path;
 * power commands go straight to the session, with a callback that writes the device's answer to
 * the status line. Power and clear commands first ask a yes/no question. While that question is
 * visible, its box is kept in a guarded pointer and returned again, so no second box opens. A
 * protocol choice is recorded on the models only after its request was handed over.
 */
#include "ui/main/equipment_commands.h"

#include "link/colours.h"
#include "session/console_core.h"
#include "session/intents.h"
#include "ui/main/notice.h"
#include "ui/main/operator_commands.h"

namespace qln {

namespace {

// Clearing uses its own code with no argument characters, not the equipment code.
constexpr std::uint8_t kClearConfiguration = 0x16;

} // namespace

EquipmentCommands::EquipmentCommands(ConsoleCore& core, OperatorCommands& commands, QWidget* window)
    : QObject(window), core_(core), commands_(commands), window_(window)
{
    setObjectName(QStringLiteral("EquipmentCommands"));
}

// argLength is fixed at 2, and every caller in this file passes two characters.
UserRequest EquipmentCommands::request(const char* args, const QString& label)
{
    UserRequest r;
    r.code = opcode::kEquipment;
    r.args = QByteArray(args);
    r.argLength = 2;
    r.label = label;
    return r;
}

bool EquipmentCommands::submit(const UserRequest& r)
{
    return commands_.submit(r);
}

bool EquipmentCommands::protocol(const QString& hint)
{
    static const struct {
        const char* hint;
        const char* name;
    } protocols[] = {{"Desativar", "Desativado"}, {"Delmaravic", "Delmaravic"}, {"CBC", "CBC"}, {"PAM", "CPI"}};
    // The table index p both builds the argument and is the protocol number recorded. For "CBC", p
    // is 2: 0xA0 + 2 = 0xA2, QByteArray::number(0xA2, 16) gives "a2", and toUpper makes it "A2".
    for (int p = 0; p < 4; ++p) {
        if (hint != QLatin1String(protocols[p].hint))
            continue;
        const QByteArray args = QByteArray::number(0xA0 + p, 16).toUpper();
        if (!submit(
                request(args.constData(), QStringLiteral("Protocolo Emulado: ") + QLatin1String(protocols[p].name))))
            return false;
        // Recorded only after the request was handed over, so a refused request keeps the protocol
        // recorded before.
        core_.models().positions.setEmulatedProtocol(p);
        return true;
    }
    // A hint that matches no table entry ends here with an error box, and nothing is sent.
    showNotice(window_, QStringLiteral("QLN Console"), QStringLiteral("Erro, escolha um protocolo válido..."),
               QMessageBox::Critical);
    return false;
}

QMessageBox* EquipmentCommands::askPower(const QString& title, const QString& text, const char* args)
{
    // A visible question is returned as it is; a box that is hidden but not yet deleted gets
    // replaced by a new one.
    if (powerBox_ && powerBox_->isVisible())
        return powerBox_;
    // The argument characters are copied into a QByteArray so that the deferred callbacks carry
    // their own copy.
    const QByteArray sent(args);
    // Guarded, because the answer or the device's result can arrive after this object is gone; the
    // callbacks then do nothing.
    QPointer<EquipmentCommands> self(this);
    powerBox_ = askYesNo(window_, QMessageBox::Warning, title, text, [self, title, sent](bool yes) {
        if (!self || !yes)
            return;
        // The link is checked again when the operator answers, since it may have dropped while the
        // question was open.
        if (!self->core_.session().connected()) {
            self->commands_.showError(OperatorCommands::noConnectionText());
            return;
        }
        // Only the device's accepting answer to this very request is a
        // success; anything else says why on the status line.
        self->core_.session().submit(
            request(sent.constData(), title), QStringLiteral("janela principal"),
            [self, title](const IntentResult& r) {
                if (!self)
                    return;
                if (r.accepted()) {
                    Q_EMIT self->statusLine(title + QStringLiteral(": aceito pelo concentrador."), rgb::kBlue, 8000);
                    return;
                }
                // An empty result text is shown as no answer from the concentrator; the head tells
                // a refusal apart from any other unconfirmed end.
                const QString why = r.text.isEmpty() ? QStringLiteral("sem resposta do concentrador") : r.text;
                const QString head = r.end == IntentEnd::Refused ? QStringLiteral(": recusado pelo concentrador – ")
                                                                 : QStringLiteral(": não confirmado – ");
                Q_EMIT self->statusLine(title + head + why, rgb::kRed, 8000);
            },
            self);
    });
    return powerBox_;
}

QMessageBox* EquipmentCommands::switchOff()
{
    return askPower(QStringLiteral("Desligar equipamento"),
                    QStringLiteral("Desligar o concentrador? Os bicos param até ele ser ligado de novo."), "5A");
}

QMessageBox* EquipmentCommands::restart()
{
    // Only the orvanel family gets the question; any other device gets an error box and nullptr,
    // with no question opened.
    if (!core_.session().orvanel()) {
        showNotice(window_, QStringLiteral("QLN Console"),
                   QStringLiteral("Erro, Comando não habilitado para este modelo de equipamento!"),
                   QMessageBox::Critical);
        return nullptr;
    }
    return askPower(QStringLiteral("Reiniciar equipamento"),
                    QStringLiteral("Reiniciar o concentrador? Os bicos param até ele voltar a funcionar."), "5B");
}

bool EquipmentCommands::powerKey(bool allow)
{
    // No label is given, so this request has no result line.
    return submit(request(allow ? "B0" : "B1"));
}

bool EquipmentCommands::meterReconciliation(bool on)
{
    return submit(request(on ? "B4" : "B2"));
}

bool EquipmentCommands::priceSelection(bool on)
{
    return submit(request(on ? "B7" : "B8"));
}

QMessageBox* EquipmentCommands::clearConfiguration()
{
    // The same single-box rule as askPower: a visible question is returned instead of a second
    // one.
    if (clearBox_ && clearBox_->isVisible())
        return clearBox_;
    clearBox_ =
        askYesNo(window_, QMessageBox::Question, QStringLiteral("Confirmação de Limpeza"),
                 QStringLiteral("Você realmente deseja 'LIMPAR A CONFIGURAÇÃO' da Quillonex?"), [this](bool yes) {
                     if (!yes)
                         return;
                     UserRequest r;
                     r.code = kClearConfiguration;
                     // No argument characters: the clear code is sent on its own.
                     r.argLength = 0;
                     r.label = QStringLiteral("Limpar Configuração");
                     submit(r);
                 });
    return clearBox_;
}

} // namespace qln
