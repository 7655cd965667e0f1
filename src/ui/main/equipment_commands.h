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

#include <cstdint>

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
    // "Desligar equipamento": asks first ("Não" the default); "Sim" hands
    // the request over and the device's answer goes to the status line.
    QMessageBox* switchOff();
    // "Reiniciar equipamento": controllers only; asks first like switchOff().
    QMessageBox* restart();
    // The power question while it is open.
    QMessageBox* powerQuestion() const { return powerBox_; }
    // "Permitir desligamento" (true) and "Não permitir desligamento".
    bool powerKey(bool allow);
    // "Ativar" (true) and "Desativar Reconciliação Medidor".
    bool meterReconciliation(bool on);
    // "Ativar" (true) and "Desativar Selecão de Preço TGA".
    bool priceSelection(bool on);
    // "Limpar": asks first; Yes hands the request over.
    QMessageBox* clearConfiguration();
    QMessageBox* clearQuestion() const { return clearBox_; }

Q_SIGNALS:
    // The device's answer to a power command, for the status line.
    void statusLine(const QString& text, std::uint32_t rgb, int durationMs);

private:
    bool submit(const UserRequest& r);
    QMessageBox* askPower(const QString& title, const QString& text, const char* args);

    ConsoleCore& core_;
    OperatorCommands& commands_;
    QWidget* window_;
    QPointer<QMessageBox> clearBox_;
    QPointer<QMessageBox> powerBox_;
};

} // namespace qln
