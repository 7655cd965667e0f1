#pragma once
// The connection dialog's serial page: the port found automatically or picked
// by hand (listed, or typed as a name or a device path), and "Conectar".
// While the manual list is shown it follows the ports that come and go.

#include "platform/port_list.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qln {

class ConsoleCore;

class SerialPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUartFindMs = 500;

    explicit SerialPage(ConsoleCore& core, QWidget* parent = nullptr);

    // Where the port list comes from (nullptr: the core's list of this
    // computer's ports), and ports given by path listed besides the system's.
    void setPortSource(const PortSource* source) { portSource_ = source; }
    void setExtraPorts(const QStringList& paths) { extraPorts_ = paths; }

    // "      Serial" was chosen: no way of finding the port chosen yet.
    void reset();
    // The page is no longer shown.
    void pageHidden();

Q_SIGNALS:
    // "Conectar" asked the core for a serial connection.
    void connectStarted();
    // "Voltar": the link is closed; the first page is wanted.
    void backRequested();

private:
    void RB_ConAutoClick();
    void RB_ConManualClick();
    void LB_COMsClick();
    void LB_COMsDblClick();
    void LEdt_PortChange();
    void Btn_UartConnectClick();
    void Tmr_UartFindTimer();
    void Btn_BackUartTypeClick();

    QList<PortInfo> currentPorts();
    void fillPortList(const QList<PortInfo>& ports);
    void updateUartConnect();
    void setListShown(bool shown);
    // The port the operator picked by hand: a listed name, or the typed
    // text when it is a port name or a device path; empty when none.
    QString chosenPort(QString* error) const;

    ConsoleCore& core_;
    const PortSource* portSource_ = nullptr;
    QStringList extraPorts_;
    QList<PortInfo> listedPorts_;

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
};

} // namespace qln
