#pragma once
// The Ethernet page's settings group (" . : : Configurações : : . "): the
// network settings of the chosen device as the operator edits them, with the
// captions of the fields that do not pass in red, and the two commands
// "Alterar" and "Restaurar Configuração".

#include "network/connection_choice.h"

#include <QGroupBox>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qln {

class DeviceSettingsGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DeviceSettingsGroup(QWidget* parent = nullptr);

    // Shows a listed device's settings.
    void showDevice(const ConnectionChoice::DeviceSettings& settings);
    // Empty fields, DHCP off, no host-name letter.
    void clear();
    // The settings as typed, for "Alterar": the first field that does not
    // pass turns its caption red and gives the error; when all pass every
    // caption is back to normal.
    std::optional<discovery::NetworkSettings> takeSettings(QString* error);

Q_SIGNALS:
    void changeClicked();  // "Alterar"
    void restoreClicked(); // "Restaurar Configuração"

private:
    void CK_CfgDHCPClick();
    void checkConfigFields();
    QLabel* captionOf(ConnectionChoice::SettingsCheck::Field field) const;

    QCheckBox* CK_CfgDHCP = nullptr;
    QLabel* Lbl_CfgIP = nullptr;
    QLineEdit* LEdt_CfgIP = nullptr;
    QLabel* Lbl_CfgMask = nullptr;
    QLineEdit* LEdt_CfgMask = nullptr;
    QLabel* Lbl_CfgGateway = nullptr;
    QLineEdit* LEdt_CfgGateway = nullptr;
    QLabel* Lbl_CfgHost = nullptr;
    QComboBox* CB_CfgHost = nullptr;
    QPushButton* Btn_CfgChange = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

} // namespace qln
