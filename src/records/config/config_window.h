#pragma once
// The configuration editor "Configuração" (Form_ConfiguracaoBombas): the wireless page
// with the list of wireless devices, the cable page with the drawing of the
// concentrator and its twelve connectors, the page of the position group
// (four logical addresses of four nozzle slots each, with their Tagvera
// sensor) and the message page with the log of the writes. The side panel
// holds the connector, the MAC, the virtual channel, the pump protocol, the
// hardware and the decimal places, and the buttons. The configuration mode
// (wireless or cable) follows the page last shown. Closing only hides it.

#include "records/config/config_form.h"

#include <QGroupBox>
#include <QWidget>

#include <array>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTextEdit;

namespace qln {

class ConnectorBoard;
class ConsoleCore;
class WirelessNetwork;

// One logical address of the position group page.
class AddressGroup : public QGroupBox {
    Q_OBJECT
public:
    AddressGroup(int address, QWidget* parent = nullptr);

    config::AddressForm form() const;
    void setForm(const config::AddressForm& f);
    // The slot fields take input only while a pump is chosen.
    void setPumpChosen(bool chosen);
    void setFamily(const QString& family);

    QCheckBox* enabledBox() const { return enabled_; }
    QSpinBox* nozzleField(int slot) const { return nozzle_[static_cast<std::size_t>(slot)]; }
    QSpinBox* tankField(int slot) const { return tank_[static_cast<std::size_t>(slot)]; }
    QSpinBox* fuelField(int slot) const { return fuel_[static_cast<std::size_t>(slot)]; }
    QLabel* fuelName(int slot) const { return fuelName_[static_cast<std::size_t>(slot)]; }
    QCheckBox* sensorBox() const { return sensor_; }
    QComboBox* sensorTypeList() const { return sensorType_; }
    QComboBox* sensorModeList() const { return sensorMode_; }
    QComboBox* sensorTimeList() const { return sensorTime_; }

private:
    void showFuelName(int slot);

    QCheckBox* enabled_ = nullptr;
    QLabel* hint_ = nullptr;
    std::array<QSpinBox*, 4> nozzle_{}, tank_{}, fuel_{};
    std::array<QLabel*, 4> fuelName_{};
    std::array<QWidget*, 4> slots_{};
    QCheckBox* sensor_ = nullptr;
    QComboBox* sensorTime_ = nullptr;
    QLabel* sensorTypeCode_ = nullptr;
    QComboBox* sensorType_ = nullptr;
    QLabel* sensorModeCode_ = nullptr;
    QComboBox* sensorMode_ = nullptr;
    QString family_;
};

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    enum Page { kWirelessPage = 0, kCablePage, kGroupPage, kMessagePage };

    explicit ConfigWindow(ConsoleCore& core, QWidget* parent = nullptr);

    // The wireless network: its device list fills the wireless page, its
    // server version limits the virtual channels.
    void setWireless(WirelessNetwork* wireless);
    // The device list alone (the wireless page's model).
    void setDeviceModel(QAbstractItemModel* model);
    // What the wireless engine says: the serial requirements not met (shown
    // in place of the device grid; empty shows the grid), the number of
    // virtual channels the server has (8 or 12).
    void showRequirements(const QString& text);
    void setChannelCount(int count);

    // Entry points for the diagnostics view. An unconfigured position opens
    // the cable page on its connector with the groups reset; a configured
    // one opens its connector's position group; a wireless board opens the
    // position group of the device with this MAC.
    void openForUnconfigured(int position);
    void openForConfigured(int position);
    void openForWireless(const QString& mac);

    // What the controls hold, and the mode the last page shown chose.
    config::ConfigForm form() const;
    config::Mode mode() const { return mode_; }

    // Selects a connector as a click on its panel does.
    void selectConnector(int icom, char connector);
    // Chooses a wireless device as a double click on its row does.
    bool chooseDevice(const QString& mac);
    // "Enviar": checks the form and hands the write to the session; false
    // when a check failed (its text is shown) or nothing was started.
    bool send();
    // "Limpar Campos" once confirmed.
    void clearFields();
    // ConfigResultLog: a dated line of the log in its colour; the message
    // page is shown.
    void appendLog(const QString& text, quint32 rgb);

    QTabWidget* pages() const { return pages_; }
    ConnectorBoard* board() const { return board_; }
    AddressGroup* group(int address) const { return groups_[static_cast<std::size_t>(address)]; }
    QComboBox* icomList() const { return icom_; }
    QComboBox* connectorList() const { return connector_; }
    QComboBox* channelList() const { return channel_; }
    QTableView* deviceView() const { return deviceView_; }
    QLabel* requirementsLabel() const { return requirements_; }
    QCheckBox* unconfigureBox() const { return unconfigure_; }
    QComboBox* protocolNames() const { return protocolName_; }
    QComboBox* protocolCodes() const { return protocolCode_; }
    QComboBox* hardwareList() const { return hardware_; }
    QSpinBox* decimalsField(int k) const { return decimals_[static_cast<std::size_t>(k)]; }
    QLabel* macLabel() const { return mac_; }
    QLabel* channelLabel() const { return channelText_; }
    QTextEdit* log() const { return log_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* configureButton() const { return configure_; }

Q_SIGNALS:
    // A check of "Enviar" failed (the text shown in the timed message).
    void refused(const QString& text);

private:
    QWidget* buildSidePanel();
    void pageShown(int page);
    void protocolChosen(int code);
    void connectorChanged();
    void loadShownChannel(int channel);
    void setForm(const config::ConfigForm& f);
    void deviceActivated(const QModelIndex& index);
    void updateButtons();
    int serverVersion() const;

    ConsoleCore& core_;
    WirelessNetwork* wireless_ = nullptr;
    QAbstractItemModel* devices_ = nullptr;
    config::Mode mode_ = config::Mode::None;
    bool syncing_ = false;

    QTabWidget* pages_ = nullptr;
    QTableView* deviceView_ = nullptr;
    QLabel* requirements_ = nullptr;
    ConnectorBoard* board_ = nullptr;
    std::array<AddressGroup*, 4> groups_{};
    QTextEdit* log_ = nullptr;
    QComboBox* icom_ = nullptr;
    QComboBox* connector_ = nullptr;
    QLabel* channelText_ = nullptr;
    QLabel* mac_ = nullptr;
    QComboBox* channel_ = nullptr;
    QCheckBox* unconfigure_ = nullptr;
    QComboBox* protocolName_ = nullptr;
    QComboBox* protocolCode_ = nullptr;
    std::array<QSpinBox*, 3> decimals_{};
    QComboBox* hardware_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* configure_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* clear_ = nullptr;
};

} // namespace qln
