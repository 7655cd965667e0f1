#pragma once
// The main window "TForm1": menus and tool bar in the three connection
// states, the nozzle panel with its menu, the "Visualização" grid, the status
// line and the port label. It shows what the console core's link and session
// report (it is their StatusLine, LinkUi and SessionUi) and hands the
// operator's connect and nozzle commands on through signals.

#include "link/link_ui.h"
#include "session/console_core.h"
#include "session/session_ports.h"
#include "ui/controls/pictures.h"
#include "ui/main/app_files.h"
#include "ui/main/app_state.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QToolBar;

namespace qln {

class NozzleMenu;
class NozzlePanel;
class StatusLineLabel;
class ViewGrid;

struct MainWindowOptions {
    QString dataRoot;      // where "_QLN Files" is made; empty: the user's data folder
    QString picturePrefix; // where the pictures are loaded from; empty: the built-in ones
};

class MainWindow : public QMainWindow, public StatusLine, public LinkUi, public SessionUi {
    Q_OBJECT
public:
    enum class MenuState { Disconnected = 0, Connected = 1, ConnectedCertificate = 2 };

    static QString caption() { return QStringLiteral("QLNConsole Vr 1.8.00 | Delmaravic"); }
    // The caption for an access mode (1 consult, 2 edit, else plain).
    static QString captionFor(int accessMode);
    static QString notAvailableText() { return QStringLiteral("Função ainda não disponível nesta versão."); }

    explicit MainWindow(ConsoleCore& core, const MainWindowOptions& options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    ConsoleCore& core() { return core_; }
    ApplicationState& application() { return app_; }
    const AppFiles& files() const { return files_; }
    NozzlePanel& nozzlePanel() { return *panel_; }
    NozzleMenu& nozzleMenu() { return *nozzleMenu_; }
    ViewGrid& viewGrid() { return *viewGrid_; }
    StatusLineLabel& statusLabel() { return *status_; }
    QLabel& portLabel() { return *portLabel_; }
    const QString& terminalStatus() const { return terminalStatus_; }
    const Pictures& pictures() const { return pictures_; }

    // A menu item, submenu or tool button by its object name, or nullptr.
    QAction* action(const QString& name) const;
    // Whether the connection state wants the item enabled (items whose
    // feature is not built yet stay disabled whatever it wants).
    bool wantedEnabled(const QString& name) const;

    // "Set access mode": stores it in the session and shows it in the caption.
    void setAccessMode(int mode);
    MenuState menuState() const { return menuState_; }
    void setMenuState(MenuState state);

    // The 50 ms housekeeping duties of the main window.
    void housekeepingTick();

    // StatusLine
    void showStatusMessage(const QString& text, std::uint32_t rgb, int durationMs, int fontSize = 0) override;
    // LinkUi
    void setPortLabel(const QString& text) override;
    void setTerminalStatus(const QString& text) override { terminalStatus_ = text; }
    void setMenusDisconnected() override { setMenuState(MenuState::Disconnected); }
    void serialPortStuck(const QString& text) override;
    // SessionUi
    void linkUp() override { setMenuState(MenuState::Connected); }
    void serialPortFailed() override;
    void identified(const Identification& id, bool newDevice) override;
    void certificateState(bool valid, bool locked) override;

public Q_SLOTS:
    // A click on a control of a nozzle cell.
    void nozzleClicked(QObject* control);
    // "Desconectar".
    void disconnectLink();

Q_SIGNALS:
    // "Conectar Ethernet" (false) or "Conectar RS-232" (true).
    void connectRequested(bool serial);
    // A command of the nozzle menu: the item's name and the nozzle number.
    void nozzleCommand(const QString& item, int nozzle);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, bool available);
    QMenu* addMenu(QMenu* parent, const char* name, const QString& caption);
    void buildMenus();
    void buildToolBar();
    void buildCentre();
    void markUnavailable(QAction* a);
    // A message box that does not hold up the console: the session goes on
    // while it is shown. `autoCloseMs` > 0 closes it by itself.
    QMessageBox* showNotice(const QString& title, const QString& text, int icon, int autoCloseMs = 0);

    ConsoleCore& core_;
    ApplicationState app_;
    AppFiles files_;
    Pictures pictures_;
    QHash<QString, QAction*> actions_;
    MenuState menuState_ = MenuState::Disconnected;

    NozzlePanel* panel_ = nullptr;
    NozzleMenu* nozzleMenu_ = nullptr;
    ViewGrid* viewGrid_ = nullptr;
    QWidget* viewPanel_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    StatusLineLabel* status_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QString terminalStatus_;
    QTimer housekeeping_;
};

} // namespace qln
