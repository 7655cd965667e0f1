#pragma once
// The connection dialog ("Conexão"): where the operator chooses how to reach
// the concentrator. Over a serial port, found automatically or picked by hand
// (listed, or typed as a name or a device path); over Ethernet, by picking a
// device that discovery lists or by typing its address, with one of the
// concentrator's TCP ports. It also changes a listed device's network
// settings and restores its configuration.
//
// The dialog is a stack of pages, each a widget of its own (HomePage,
// SerialPage, EthernetPage, ConnectingPage, ClosingPage); the dialog owns
// the stack, switches pages and passes the pages' requests on.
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
#include "network/net_tracker.h"
#include "platform/port_list.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QStackedWidget;

namespace qln {

class ClosingPage;
class ConnectingPage;
class ConsoleCore;
class EthernetPage;
class HomePage;
class SerialPage;

class FormConnection : public QDialog {
    Q_OBJECT
public:
    // The pages, in the order of the page control.
    enum Page { Home = 0, Uart = 1, Eth = 2, Start = 3, Finish = 4 };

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
    bool loopbackOnly() const;
    // Where the serial page reads its port list (nullptr: the core's own
    // list of this computer's ports).
    void setPortSource(const PortSource* source);
    // Ports given by path that the serial page lists besides the system's
    // (a simulator's pseudo-terminal, a virtual port).
    void setExtraPorts(const QStringList& paths);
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
    bool addressTyped() const;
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

private:
    // Shows the dialog, over the main window (modal) or beside it.
    void showModal(bool modal);
    void build();
    void setPage(Page page);

    void Btn_TypeSerialClick();
    void Btn_TypeEthClick();
    void serialConnectRequested();
    void ethernetConnectRequested();
    void BitBtn3Click(); // "Cancelar"

    ConsoleCore& core_;
    std::unique_ptr<NetTracker> ownTracker_;
    NetTracker* tracker_ = nullptr;
    bool installed_ = false;
    Transport chosenTransport_ = Transport::None;

    QStackedWidget* PC_Connect = nullptr;
    HomePage* home_ = nullptr;
    SerialPage* serial_ = nullptr;
    EthernetPage* ethernet_ = nullptr;
    ConnectingPage* connecting_ = nullptr;
    ClosingPage* closing_ = nullptr;
};

} // namespace qln
