#pragma once
// The main window "Form_Principal": menus and tool bar in the three connection
// states, the nozzle panel with its menu, the "Visualização" grid, the status
// line and the port label. It connects itself to the link's and session's
// signals, keeps its child windows in a registry (made hidden, most of them on
// first use, shown by menu and tool bar), and hands the operator's connect and nozzle commands
// on through signals. The certificate window and menu and the equipment
// commands live in their own classes beside it.

#include "link/colours.h"
#include "records/fuelling_db.h"
#include "records/fuelling_writer.h"
#include "records/live_fuellings.h"
#include "records/stored_fuellings.h"
#include "session/console_core.h"
#include "ui/main/app_files.h"
#include "ui/main/app_state.h"
#include "ui/main/window_registry.h"
#include "widgets/pictures.h"

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QToolBar;

namespace qln {

class CertificateMenu;
class CertificateWindow;
class EquipmentCommands;
class DownloadsWindow;
class MessageHistoryModel;
class MessageWindow;
class NozzleMenu;
class NozzlePanel;
class OperatorCommands;
class StatusLineLabel;
class TcuLink;
class UpdateAnimation;
class ViewGrid;
class WirelessNetwork;

struct MainWindowOptions {
    QString dataRoot;      // where "_QLN Files" is made; empty: the user's data folder
    QString picturePrefix; // where the pictures are loaded from; empty: the built-in ones
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class MenuState { Disconnected = 0, Connected = 1, ConnectedCertificate = 2 };

    // "QLN Console 1.8.00": the program and its version.
    static QString caption();
    // The caption for an access mode (1 consult, 2 edit, else plain): the
    // mode named as the status line names it ("Modo consulta").
    static QString captionFor(int accessMode);
    // The whole caption, in its one format: program, access mode, the
    // emulated protocol as the device last said it (when known) and, while a
    // link is wanted, where it goes.
    static QString captionFor(int accessMode, const QString& protocol, const QString& target);
    static QString notAvailableText() { return QStringLiteral("Função ainda não disponível nesta versão."); }

    explicit MainWindow(ConsoleCore& core, const MainWindowOptions& options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    ConsoleCore& core() { return core_; }
    // The fuellings the session reads while "Ler Abastecimentos" is on.
    LiveFuellings& liveFuellings() { return liveFuellings_; }
    ApplicationState& application() { return app_; }
    const AppFiles& files() const { return files_; }
    // The station database of the data folder (fuellings.sqlite).
    FuellingDb& fuellingDb() { return fuellingDb_; }
    NozzlePanel& nozzlePanel() { return *panel_; }
    NozzleMenu& nozzleMenu() { return *nozzleMenu_; }
    ViewGrid& viewGrid() { return *viewGrid_; }
    StatusLineLabel& statusLabel() { return *status_; }
    QLabel& portLabel() { return *portLabel_; }
    // The status bar's link text: transport, address or port, live or not,
    // access mode (the caption carries the transport and address too).
    QLabel& linkLabel() { return *linkLabel_; }
    // The status line's messages, kept for the "Mensagens" window.
    MessageHistoryModel& messageHistory() { return *history_; }
    const QString& terminalStatus() const { return terminalStatus_; }
    const Pictures& pictures() const { return pictures_; }
    // The wireless network behind the concentrator: its engine, device list
    // and refresh, for every window that shows it.
    WirelessNetwork& wireless() { return *wireless_; }
    // The TCU tag reader's link, for the identifier window's TCU panels.
    TcuLink& tcu() { return *tcu_; }

    // The operator's commands and the windows the main window owns (made
    // hidden, most of them when first asked for, alive until the main window
    // goes).
    OperatorCommands& commands() { return *commands_; }
    EquipmentCommands& equipment() { return *equipment_; }
    CertificateMenu& certificateMenu() { return *certificateMenu_; }
    CertificateWindow& certificateWindow() { return *certificateWindow_; }
    WindowRegistry& windows() { return windows_; }
    // The child window of type T, made now if it was not yet (it lives for
    // the whole run).
    template <class T> T& child() const
    {
        T* w = windows_.get<T>();
        Q_ASSERT(w);
        return *w;
    }

    // The message window (one message at a time; false when another is
    // shown). `iconKind` 0 warning, 1 error, 2 information, else confirmation.
    bool showMessageWindow(const QString& title, const QString& text, int durationMs, bool autoClose,
                           std::function<void()> secondAction, const QString& secondCaption,
                           std::function<void()> firstAction, const QString& firstCaption, int iconKind);
    // "Aviso!" with the text, "Ok", closing by itself after 2.5 s.
    bool showWarningMessage(const QString& text);
    // The CPI settings of pump position `position` (0..47), with the pump
    // number the device's CPI map gives it.
    bool openPamDialog(int position);
    bool openPamDialog(int position, int pump);

    // Makes `window` one of the main window's child windows (hidden until
    // asked for) and the window that the named menu items and tool buttons
    // open or bring to the front (placed as its tool button places it when it
    // was hidden); those items become available and follow the connection
    // state.
    void attachWindow(QWidget* window, std::initializer_list<const char*> actionNames = {});
    // The same for a window made only when it is first asked for (by those
    // items, by its name or by its type): `name` is its object name.
    template <class T>
    void attachLater(const QString& name, std::function<T*()> make, std::initializer_list<const char*> actionNames = {})
    {
        windows_.addLater<T>(name, std::move(make));
        attachItems(name, actionNames);
    }
    // Makes a menu item or tool button available (its feature exists) and
    // runs `run` when it is triggered. Tool buttons and the "Janelas" items
    // first need a link ("Não há conexão com o concentrador !"); "Vantorell"
    // also needs firmware 806 or later; "Informações" opens the child window
    // "Form_InformacoesOrvanel" instead when the device is a controller and that
    // window exists. A "Janelas" item presses the tool button of its name
    // once that one is attached.
    void attachAction(const char* actionName, std::function<void()> run);

    // A menu item, submenu or tool button by its object name, or nullptr.
    QAction* action(const QString& name) const;
    // Whether the connection state wants the item enabled (items whose
    // feature is not built yet stay disabled whatever it wants).
    bool wantedEnabled(const QString& name) const;

    // "Set access mode": stores it in the session and shows it in the caption.
    void setAccessMode(AccessMode mode);
    MenuState menuState() const { return menuState_; }
    void setMenuState(MenuState state);
    // "Atualização" is shown while a console update is offered.
    void setUpdateOffered(bool offered);

    // A device was identified: a new one gets its working folder.
    void identified(const Identification& id, bool newDevice);
    // The status line (text, 0xRRGGBB, duration, font size or 0).
    void showStatusMessage(const QString& text, std::uint32_t rgb, int durationMs, int fontSize = 0);

public Q_SLOTS:
    // A click on a control of a nozzle cell.
    void nozzleClicked(QObject* control);
    // "Desconectar".
    void disconnectLink();

Q_SIGNALS:
    // "Conectar Ethernet" (false) or "Conectar RS-232" (true).
    void connectRequested(bool serial);
    // "Desconectar" is about to close the link: whatever must still reach
    // the device (the wireless pairing turned off) goes now.
    void aboutToDisconnect();
    // The menus went to another connection state (windows with items of
    // their own follow it).
    void menuStateChanged(qln::MainWindow::MenuState state);
    // A command of the nozzle menu: the item's name and the nozzle number.
    void nozzleCommand(const QString& item, int nozzle);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Placement { None, TopLeft, Origin, BackgroundLeft, BackgroundRight };

    // A menu item or tool button: `caption` may carry its mnemonic ('&'),
    // `icon` names its picture; `available` false marks a feature still to
    // come.
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, const char* icon, bool available,
                     const QString& hint = QString(), const QKeySequence& shortcut = QKeySequence());
    QMenu* addMenu(QMenu* parent, const char* name, const QString& caption, const char* icon = nullptr);
    void buildMenus();
    void buildToolBar();
    void buildCentre();
    void buildWindows();
    void buildCertificateAndEquipment();
    void connectCore();
    // The named items show the window of that name (making it first).
    void attachItems(const QString& windowName, std::initializer_list<const char*> actionNames);
    void markUnavailable(QAction* a);
    void markAvailable(QAction* a);
    // Runs what is attached to the item (through its tool button for a
    // "Janelas" item), when its gate lets it.
    void activate(const QString& name);
    bool gate(const QString& name);
    void presentTool(QWidget* window, const QString& name);
    void place(QWidget* window, Placement placement);
    static Placement placementFor(const QString& name);
    static QString toolButtonOf(const QString& windowsItem);
    void serialPortStuck(const QString& text);
    void serialPortFailed();
    void firmwareUpgradeNeeded();
    void showLinkState();
    // The tooltip of an item: why it is off in this state, else its hint.
    void showWhy(QAction* a);
    // The normal size and the minimum that the screen's available area
    // holds (a laptop's 1366×768 with a window manager's frame and panel).
    void fitScreen();
    // The Downloads window, the "Atualização" button and the console update.
    void attachDownloads();
    void keepFuellingHistory();
    // The history is open: fuellings are read live into it.
    void historyOpened();
    // The history could not be opened: no fuelling is read live (the list
    // and the status line say why) until a later attempt opens it.
    void historyUnavailable(const QString& why);
    void offerConsoleUpdate();
    void consoleDownloaded(const QString& path);
    // A message box that does not hold up the console: the session goes on
    // while it is shown. `autoCloseMs` > 0 closes it by itself.
    QMessageBox* showNotice(const QString& title, const QString& text, int icon, int autoCloseMs = 0);

    ConsoleCore& core_;
    LiveFuellings liveFuellings_;
    FuellingDb fuellingDb_;         // the history as the Files window reads it
    FuellingWriter fuellingWriter_; // the history as the live read writes it
    std::unique_ptr<StoredFuellings> storedFuellings_;
    StoreTarget historyTarget_;
    QTimer historyRetry_;
    ApplicationState app_;
    AppFiles files_;
    Pictures pictures_;
    QHash<QString, QAction*> actions_;
    QHash<QString, std::function<void()>> runs_;
    MenuState menuState_ = MenuState::Disconnected;

    NozzlePanel* panel_ = nullptr;
    NozzleMenu* nozzleMenu_ = nullptr;
    ViewGrid* viewGrid_ = nullptr;
    QWidget* viewPanel_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    StatusLineLabel* status_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    MessageHistoryModel* history_ = nullptr;
    bool captionBusy_ = false;
    // "Prot. Emul." as the device's identification says it.
    QString protocol_;
    QString terminalStatus_;

    OperatorCommands* commands_ = nullptr;
    EquipmentCommands* equipment_ = nullptr;
    CertificateMenu* certificateMenu_ = nullptr;
    CertificateWindow* certificateWindow_ = nullptr;
    MessageWindow* messageWindow_ = nullptr;
    DownloadsWindow* downloads_ = nullptr;
    UpdateAnimation* updateAnimation_ = nullptr;
    WirelessNetwork* wireless_ = nullptr;
    TcuLink* tcu_ = nullptr;
    WindowRegistry windows_;
};

} // namespace qln
