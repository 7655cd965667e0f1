#pragma once
// The connection dialog's Ethernet page: the devices discovery lists, the
// address field with "Porta Preferencial", the chosen device's settings, the
// interfaces discovery may use, and "Conectar".
//
// The list is a view over the tracker's table (DiscoveryModel); the page
// ticks the tracker every 50 ms whether or not it is shown. What "Conectar"
// connects to is decided by a ConnectionChoice: the device chosen last, or
// the address typed last.

#include "network/connection_choice.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QComboBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qln {

class ConsoleCore;
class DeviceSettingsGroup;
class DiscoveryModel;
class NetTracker;

class EthernetPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatusLifeMs = 5000;
    static constexpr int kTrackerTickMs = 50;
    // "Porta Preferencial": the concentrator's TCP ports; 1771 is the default.
    static constexpr int kTcpPorts[] = {857, 771, 1771, 2001};
    static constexpr int kDefaultPortItem = 2;

    // Attaching resets the tracker (empty list, nothing awaited).
    EthernetPage(ConsoleCore& core, NetTracker& tracker, QWidget* parent = nullptr);

    // "     Ethernet" was chosen: the list starts empty and discovery runs.
    void begin();
    // The page was shown, or is no longer shown.
    void pageShown();
    void pageHidden();
    // The device with this address is selected when it shows up in the list.
    void selectWhenListed(const QString& ipText) { pendingSelect_ = ipText; }

    // See FormConnection.
    void setInterfaces(const QStringList& names);
    QStringList interfaces() const;
    void setLoopbackOnly(bool on);
    bool loopbackOnly() const { return loopbackOnly_; }
    void setPreferredPort(int port);
    int tcpPort() const;
    void setTrackerTimerEnabled(bool on);
    void tickTracker();
    bool addressTyped() const { return choice_.addressTyped(); }

Q_SIGNALS:
    // "Conectar" asked the core for a TCP connection.
    void connectStarted();
    // "Voltar".
    void backRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SG_NetTrackerClick(int row);
    void SG_NetTrackerDblClick(int row);
    void gridSelectionChanged();
    void LEdt_IPEnter();
    void LEdt_IPChange(const QString& text);
    void Btn_EthConnectClick();
    void Btn_BackEthTypeClick();
    void Btn_CfgChangeClick();
    void BitBtn1Click(); // "Restaurar Configuração"
    void Tmr_NetTrackerMessageTimer();

    void showStatus(const QString& text, std::uint32_t rgb);
    void redrawGrid();
    void gridUpdated();
    void applyPendingSelection();
    void selectGridRow(int row, bool focus);
    QString localAddressFor(const QString& ipText);
    void fillInterfaceList();
    void interfaceItemChanged(QListWidgetItem* item);
    void applyInterfaces(const QStringList& names);
    void openMessage(int icon, const QString& title, const QString& text);

    ConsoleCore& core_;
    NetTracker* tracker_;
    DiscoveryModel* model_ = nullptr;
    ConnectionChoice choice_;
    bool loopbackOnly_ = false;
    bool gridDirty_ = false;
    bool selecting_ = false; // the page itself selects a row
    QString pendingSelect_;

    // Controls (named as the operator's manual names them).
    QTableView* SG_NetTracker = nullptr;
    QProgressBar* PB_NetTracker = nullptr;
    QLabel* Lbl_NetTracker = nullptr;
    QLabel* Lbl_NetTrackerEmpty = nullptr;
    QComboBox* CB_Order = nullptr;
    QListWidget* LB_Interfaces = nullptr;
    DeviceSettingsGroup* GB_Cfg = nullptr;
    QLabel* Lbl_IP = nullptr;
    QLineEdit* LEdt_IP = nullptr;
    QComboBox* Cb_Port = nullptr;
    QLabel* Lbl_myIP = nullptr;
    QPushButton* Btn_EthConnect = nullptr;
    QPushButton* Btn_BackEthType = nullptr;
    QTimer* Tmr_NetTrackerMessage = nullptr;
    QTimer* Tmr_NetTracker = nullptr;

    QPointer<QMessageBox> message_;
};

} // namespace qln
