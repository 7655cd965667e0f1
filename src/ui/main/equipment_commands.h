#pragma once
// The commands that act on the concentrator as a whole, from the menus
// "Protocolo", "Desligamento", "Ativações" and "Configuração": each one is a
// user request (code 0x1C with two argument characters, or 0x16 to clear the
// configuration) handed to the session like a nozzle command, refused while
// another request is pending, without a link, and by the session in
// consult mode.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace qln {

class ConsoleCore;
class OperatorCommands;
struct UserRequest;

class EquipmentCommands : public QObject {
    Q_OBJECT
public:
    EquipmentCommands(ConsoleCore& core, OperatorCommands& commands, QWidget* window);

    // The request of an equipment command: code 0x1C, the two argument
    // characters, the label (empty: no result line).
    static UserRequest request(const char* args, const QString& label = QString());

    // A "Protocolo" item by its hint ("Delmaravic", "CBC", "PAM",
    // "Desativar"); the protocol chosen is also recorded for the
    // configuration and the diagnostics view.
    bool protocol(const QString& hint);
    // "Desligar equipamento": at once, without a question.
    bool switchOff();
    // "Reiniciar equipamento": controllers only.
    bool restart();
    // "Permitir desligamento" (true) and "Não permitir desligamento".
    bool powerKey(bool allow);
    // "Ativar" (true) and "Desativar Reconciliação Medidor".
    bool meterReconciliation(bool on);
    // "Ativar" (true) and "Desativar Selecão de Preço TGA".
    bool priceSelection(bool on);
    // "Limpar": asks first; Yes hands the request over.
    QMessageBox* clearConfiguration();
    QMessageBox* clearQuestion() const { return clearBox_; }

private:
    bool submit(const UserRequest& r);

    ConsoleCore& core_;
    OperatorCommands& commands_;
    QWidget* window_;
    QPointer<QMessageBox> clearBox_;
};

} // namespace qln
