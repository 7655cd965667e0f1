#pragma once
// The connection dialog ("Conexão"): where the operator chooses how to reach
// the concentrator. Over a serial port, found automatically or picked by hand
// (listed, or typed as a name or a device path); over Ethernet, by picking a
// device that discovery lists or by typing its address, with one of the
// concentrator's TCP ports. It also changes a listed device's network
// settings and restores its configuration.
//
// "Conectar" fills the link object and asks the console core for a session;
// from then on the connect procedures report into this dialog through the
// link's signals (connection text, error-code line, connecting, first and
// closing pages). The dialog hides itself once the session is up.
//
// Discovery only ever uses the network interfaces the operator ticks in the
// dialog (none until then); setLoopbackOnly() keeps discovery and connections
// on this computer (demo mode, tests).
//
// Nothing here waits: every message box is opened without a local event
// loop, and the discovery tracker is ticked by a 50 ms timer of the dialog.

#include "link/link_buffer.h"
#include "link/colours.h"
#include "network/net_tracker.h"
#include "platform/port_list.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace qln {

class ConsoleCore;

class FormConnection : public QDialog {
    Q_OBJECT
public:
    // The pages, in the order of the page control.
    enum Page { Home = 0, Uart = 1, Eth = 2, Start = 3, Finish = 4 };

    static constexpr int kUartFindMs = 500;
    static constexpr int kStatusLifeMs = 5000;
    static constexpr int kTrackerTickMs = 50;
    // "Porta Preferencial": the concentrator's TCP ports; 1771 is the default.
    static constexpr int kTcpPorts[] = {857, 771, 1771, 2001};
    static constexpr int kDefaultPortItem = 2;

    // The dialog with the tracker the caller owns, or with a tracker of its
    // own on the core's clock. The core and the tracker must outlive the
    // dialog. Attaching resets the tracker (empty list, nothing awaited).
    FormConnection(ConsoleCore& core, NetTracker& tracker, QWidget* parent = nullptr);
    explicit FormConnection(ConsoleCore& core, QWidget* parent = nullptr);
    ~FormConnection() override;

    ConsoleCore& core() const { return core_; }
    NetTracker& tracker() const { return *tracker_; }

    // Connects the dialog to the link's connect procedure (once).
    void install();

    // --- opening (the main window's menu) ---
    // "Conectar" (general), "Conectar RS-232", "Conectar Ethernet". When the
    // dialog is already visible they only switch the page.
    void showHome();
    void showForSerial();
    void showForEthernet();

    // --- settings ---
    // The network interfaces discovery may use ("eth0", "lo"...); none at
    // first. The operator changes them with the interface list of the
    // Ethernet page. Ignored in loopback-only mode.
    void setInterfaces(const QStringList& names);
    QStringList interfaces() const;
    // Demo mode and tests: discovery on "lo" only (the interface list is
    // locked) and connections to loopback addresses only.
    void setLoopbackOnly(bool on);
    bool loopbackOnly() const { return loopbackOnly_; }
    // Where the serial page reads its port list (nullptr: the core's own
    // list of this computer's ports).
    void setPortSource(const PortSource* source) { portSource_ = source; }
    // Ports given by path that the serial page lists besides the system's
    // (a simulator's pseudo-terminal, a virtual port).
    void setExtraPorts(const QStringList& paths) { extraPorts_ = paths; }
    // Chooses a port in "Porta Preferencial"; a port that is not one of the
    // four is added to the list (a simulator on a free port).
    void setPreferredPort(int port);
    int tcpPort() const;
    // The dialog ticks the tracker every 50 ms; tests that drive the clock
    // turn the timer off and call tickTracker().
    void setTrackerTimerEnabled(bool on);
    void tickTracker();

    // --- state ---
    Page page() const;
    bool addressTyped() const { return addressTyped_; }
    // The main window's caption for an access mode and a transport.
    static QString captionFor(int accessMode, Transport transport);

    // --- the connect procedure's texts and pages ---
    void showConnectionDialog();
    void setConnectionText(const QString& text);
    void showConnectingPage();
    void showFirstPage();
    void setErrorCodeLine(const QString& text);
    void showClosingPage(const QString& text);
    void closeConnectionDialog();

Q_SIGNALS:
    // "Conectar" started a connection over `transport`.
    void connectionStarted(qln::Transport transport);
    // "Cancelar" on the connecting page: the main window shows the
    // disconnected state.
    void connectionCancelled();
    // The session is up; the dialog has hidden itself.
    void connected();
    // The main window's caption after choosing "Serial" or "Ethernet".
    void captionChanged(const QString& caption);
    // A serial connection started: the terminal window hides its warning,
    // reads "Pausar Terminal" on its pause button and sets its interval to 50.
    void serialConnectStarted();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildHome();
    QWidget* buildUart();
    QWidget* buildEth();
    QWidget* buildStart();
    QWidget* buildFinish();
    void setPage(Page page);

    // Home
    void Btn_TypeSerialClick();
    void Btn_TypeEthClick();
    // Serial page
    void RB_ConAutoClick();
    void RB_ConManualClick();
    void LB_COMsClick();
    void LB_COMsDblClick();
    void LEdt_PortChange();
    void Btn_UartConnectClick();
    void Tmr_UartFindTimer();
    void STS_UARTHide();
    void Btn_BackUartTypeClick();
    // Ethernet page
    void STS_ETHShow();
    void SG_NetTrackerClick(int row);
    void SG_NetTrackerDblClick(int row);
    void LEdt_IPEnter();
    void LEdt_IPChange(const QString& text);
    void Btn_EthConnectClick();
    void Btn_BackEthTypeClick();
    void CK_CfgDHCPClick();
    void Btn_CfgChangeClick();
    void BitBtn1Click();   // "Restaurar Configuração"
    // Connecting page
    void BitBtn3Click();   // "Cancelar"
    void Tmr_NetTrackerMessageTimer();

    // Serial helpers
    QList<PortInfo> currentPorts();
    void fillPortList(const QList<PortInfo>& ports);
    void updateUartConnect();
    // The port the operator picked by hand: a listed name, or the typed
    // text when it is a port name or a device path; empty when none.
    QString chosenPort(QString* error) const;

    // Ethernet helpers
    void showStatus(const QString& text, std::uint32_t rgb);
    void redrawGrid();
    void applyPendingSelection();
    void selectGridRow(int index, bool focus);
    const NetTrackerDevice* deviceAt(int index) const;
    // The chosen device as listed now (found by its MAC), else as it was
    // when clicked.
    std::optional<NetTrackerDevice> chosenDevice() const;
    QString localAddressFor(const QString& ipText);
    // The three outcomes of an address check against this computer's
    // address; false when the local address is unknown.
    bool checkAgainstLocal(const QString& deviceIp);
    void checkConfigFields();
    void setCfgEnabled(bool on);
    void clearCfg();
    void fillInterfaceList();
    void interfaceItemChanged(QListWidgetItem* item);
    void applyInterfaces(const QStringList& names);
    void openMessage(int icon, const QString& title, const QString& text);

    ConsoleCore& core_;
    std::unique_ptr<NetTracker> ownTracker_;
    NetTracker* tracker_ = nullptr;
    bool installed_ = false;
    const PortSource* portSource_ = nullptr;
    QStringList extraPorts_;
    bool loopbackOnly_ = false;
    bool addressTyped_ = false;
    bool refreshing_ = false;
    bool gridDirty_ = false;
    Transport chosenTransport_ = Transport::None;
    QString pendingSelect_;
    std::uint64_t chosenMac_ = 0;
    std::optional<NetTrackerDevice> chosen_;
    QList<PortInfo> listedPorts_;

    // Controls (named as the operator's manual names them).
    QStackedWidget* PC_Connect = nullptr;
    // STS_HOME
    QPushButton* Btn_TypeSerial = nullptr;
    QPushButton* Btn_TypeEth = nullptr;
    QGroupBox* GB_Continue = nullptr;
    QCheckBox* CK_AutoContinue = nullptr;
    // STS_UART
    QRadioButton* RB_ConAuto = nullptr;
    QRadioButton* RB_ConManual = nullptr;
    QButtonGroup* RG_ConType = nullptr;
    QLabel* Lbl_COMs = nullptr;
    QListWidget* LB_COMs = nullptr;
    QLabel* Lbl_UartError = nullptr;
    QLabel* Lbl_TypedPort = nullptr;
    QLineEdit* LEdt_Port = nullptr;
    QLabel* Lbl_PortCheck = nullptr;
    QPushButton* Btn_UartConnect = nullptr;
    QPushButton* Btn_BackUartType = nullptr;
    QTimer* Tmr_UartFind = nullptr;
    // STS_ETH
    QTableWidget* SG_NetTracker = nullptr;
    QProgressBar* PB_NetTracker = nullptr;
    QLabel* Lbl_NetTracker = nullptr;
    QLabel* Lbl_NetTrackerEmpty = nullptr;
    QComboBox* CB_Order = nullptr;
    QListWidget* LB_Interfaces = nullptr;
    QGroupBox* GB_Cfg = nullptr;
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
    QLabel* Lbl_IP = nullptr;
    QLineEdit* LEdt_IP = nullptr;
    QComboBox* Cb_Port = nullptr;
    QLabel* Lbl_myIP = nullptr;
    QPushButton* Btn_EthConnect = nullptr;
    QPushButton* Btn_BackEthType = nullptr;
    QTimer* Tmr_NetTrackerMessage = nullptr;
    QTimer* Tmr_NetTracker = nullptr;
    // STS_START
    QLabel* Lbl_ConnectionText = nullptr;
    QLabel* Lbl_TcpErrorCode = nullptr;
    QPushButton* BitBtn3 = nullptr;
    // STS_FINISH
    QLabel* Lbl_ClosingText = nullptr;

    QPointer<QMessageBox> message_;
};

} // namespace qln
