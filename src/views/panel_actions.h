#pragma once
// What a click on a diagnostics panel asks for. Jumps to the configuration
// editor leave as signals (the editor connects itself to them); the sensor
// commands are stored for the session, which sends them at its next step.

#include <QObject>
#include <QString>

namespace qln {

class Session;
class WirelessNetwork;

class PanelActions : public QObject {
    Q_OBJECT
public:
    // `network` may be null.
    PanelActions(Session& session, const WirelessNetwork* network, QObject* parent = nullptr);

    // The state picture: the editor on the page that configures the position.
    void stateClicked(int position);
    // The MAC label: the position's wireless device in the editor's list.
    // False when no device serves the position.
    bool macClicked(int position, bool open);
    // "Desconfigurar Idenficador": false (with a message) when refused.
    bool unconfigureSensor(int position);
    // "Alterar número lógico identificador" `address` (1..4).
    bool renumberSensor(int position, int address);

    static QString noSensorText() { return QStringLiteral("Erro: Não há um sensor comunicando neste endereço."); }
    static QString targetTakenText()
    {
        return QStringLiteral("Erro: Já há um sensor comunicando no endereço selecionado.");
    }
    static QString busyText()
    {
        return QStringLiteral("Já existe uma tarefa em andamento... Tente novamente mais tarde...");
    }

Q_SIGNALS:
    // The editor's cable page on the position's connector, its fields reset.
    void openEditorCablePage(int position);
    // The editor's wireless page with the device row of `mac` selected and
    // opened.
    void openEditorWirelessDevice(const QString& mac);
    // The editor's page of a position group (board 1..3, connector 'A'..'D').
    void openEditorPositionGroup(int icom, QChar connector);
    // The device row of `mac` selected in the editor's list; opened too on a
    // double click.
    void selectEditorDevice(const QString& mac, bool open);

private:
    Session& session_;
    const WirelessNetwork* network_;
};

} // namespace qln
