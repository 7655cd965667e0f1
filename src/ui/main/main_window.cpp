/*
 * Builds and runs the console's main window: a nozzle panel with a hidden view column beside it, a
 * status bar, and child windows that are either made at once or made on first request through
 * `windows_`. Menu and toolbar actions are wired to operator, certificate and equipment command
 * objects. The constructor's order matters: pictures load before the panel, menus and toolbar
 * exist before windows attach to their actions, and the `whenMade` hook is set before any window
 * is added. Session and link signals all lead to `showLinkState`, which rewrites the link label
 * and the caption from one state. Live fuellings go to `liveFuellings_` until the SQLite history
 * opens, then to a `StoredFuellings` object; a 10 s single-shot timer retries a failed open.
 */
#include "ui/main/main_window.h"

#include "firmware/downloads_window.h"
#include "firmware/firmware_window.h"
#include "firmware/update_animation.h"
#include "platform/version.h"
#include "records/config/config_window.h"
#include "records/files_window.h"
#include "records/fuelling_tab_page.h"
#include "records/identifier_window.h"
#include "session/device_info.h"
#include "session/nozzle_commands.h"
#include "session/procedures/certificate_login.h"
#include "tools/tcu_link.h"
#include "tools/tcu_panel_link.h"
#include "tools/terminal_window.h"
#include "ui/main/about_window.h"
#include "ui/main/certificate_menu.h"
#include "ui/main/certificate_window.h"
#include "ui/main/change_ip_dialog.h"
#include "ui/main/equipment_commands.h"
#include "ui/main/escape_closer.h"
#include "ui/main/help_window.h"
#include "ui/main/link_status.h"
#include "ui/main/live_fuellings_window.h"
#include "ui/main/message_history.h"
#include "ui/main/message_window.h"
#include "ui/main/new_price_window.h"
#include "ui/main/notice.h"
#include "ui/main/nozzle_info_window.h"
#include "ui/main/nozzle_menu.h"
#include "ui/main/nozzle_panel.h"
#include "ui/main/operator_commands.h"
#include "ui/main/pam_dialog.h"
#include "ui/main/pointer_window.h"
#include "ui/main/preset_window.h"
#include "ui/main/status_line_label.h"
#include "ui/main/view_grid.h"
#include "views/cloud_window.h"
#include "views/diag_window.h"
#include "views/info_window.h"
#include "views/panel_actions.h"
#include "views/remote_server_window.h"
#include "widgets/accessible_names.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"
#include "widgets/picture_box.h"
#include "widgets/readable_style.h"
#include "wireless/wireless_network.h"
#include "wireless/wireless_window.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace qln {

// The base caption is the fixed text plus `versionText()`; every other caption starts from it.
QString MainWindow::caption()
{
    return QStringLiteral("QLN Console ") + versionText();
}

QString MainWindow::captionFor(int accessMode)
{
    // Mode 1 adds the query-mode suffix and 2 the edit-mode suffix; any other value, 0 or negative
    // included, gives the plain caption. Callers pass an `AccessMode` cast to int.
    switch (accessMode) {
    case 1: return caption() + QStringLiteral(" | Modo consulta");
    case 2: return caption() + QStringLiteral(" | Modo edição");
    default: return caption();
    }
}

// Protocol and target are each appended only when non-empty; e.g. mode 2, protocol "X" and an
// empty target give the base caption, " | Modo edição | Prot. Emul.: X".
QString MainWindow::captionFor(int accessMode, const QString& protocol, const QString& target)
{
    QString text = captionFor(accessMode);
    if (!protocol.isEmpty())
        text += QStringLiteral(" | Prot. Emul.: ") + protocol;
    if (!target.isEmpty())
        text += QStringLiteral(" | ") + target;
    return text;
}

MainWindow::MainWindow(ConsoleCore& core, const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent), core_(core)
{
    setObjectName(QStringLiteral("Form_Principal"));
    setWindowTitle(caption());
    // Chosen radio buttons and check boxes stand out on a dark desktop too.
    ReadableStyle::install();
    // The sink is set before anything can read a fuelling, so live readings reach the list even if
    // the history never opens; `historyOpened` later puts a storing sink in its place.
    core_.session().setFuellingSink(&liveFuellings_);
    // Sizing runs before any child widget is made; it reads only the screen's geometry.
    fitScreen();

    // Pictures first: the panel draws with them. A picture that does not load
    // is said once; the console goes on with the others.
    const QStringList failed =
        pictures_.load(options.picturePrefix.isEmpty() ? Pictures::builtInPrefix() : options.picturePrefix);

    // Status messages pass through `messageShown` into `history_`, so the messages window lists
    // each one the status line showed.
    status_ = new StatusLineLabel(core_.clock(), this);
    portLabel_ = new QLabel(QStringLiteral("Porta: "), this);
    portLabel_->setObjectName(QStringLiteral("Lbl_Porta"));
    linkLabel_ = new QLabel(this);
    linkLabel_->setObjectName(QStringLiteral("Lbl_Conexao"));
    history_ = new MessageHistoryModel(this);
    // `history_` is the connection's context: the connection ends when the model is destroyed.
    connect(status_, &StatusLineLabel::messageShown, history_,
            [this](const QString& text, quint32 rgb) { history_->add(text, rgb); });
    auto* historyButton = new QToolButton(this);
    historyButton->setObjectName(QStringLiteral("Btn_Mensagens"));
    historyButton->setText(QStringLiteral("Mensagens"));
    historyButton->setToolTip(QStringLiteral("As últimas mensagens da linha de status (duplo clique na linha também)"));
    historyButton->setAutoRaise(true);
    // Stretch 1 gives the message the free width; the permanent widgets sit on the right in the
    // order they are added.
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(historyButton);
    statusBar()->addPermanentWidget(linkLabel_);
    statusBar()->addPermanentWidget(portLabel_);

    // Menus and toolbar come first: `buildWindows`, `attachLater` and `attachAction` find their
    // actions by name in `actions_`.
    buildMenus();
    buildToolBar();
    buildCentre();
    // Every child window, as it is made: Escape closes it (but the message
    // window, whose keys are the main window's), and every control is found
    // by the words beside it (screen readers, GUI tests).
    windows_.whenMade([this](QWidget* w) {
        if (w != messageWindow_)
            closeOnEscape(w);
        nameControls(w);
        // One name per control in each window: a screen reader tells them apart.
        makeNamesUnique(w);
    });
    buildWindows();
    // Start in the disconnected state; `connectCore` switches it later from session and link
    // signals.
    setMenuState(MenuState::Disconnected);

    // The folder set is built from the program's folder and the optional data root given in the
    // options.
    files_ = makeAppFiles(QCoreApplication::applicationDirPath(), options.dataRoot);
    QString notMade;
    // A folder that cannot be made does not stop start-up: its name is shown on the status line
    // for 5 s.
    if (!createAppFiles(files_, &notMade))
        showStatusMessage(QStringLiteral("Não foi possível criar a pasta de trabalho ") + notMade, rgb::kRed, 5000);
    CertificateManager& certificates = core_.certificates();
    certificates.setSearchFolders(certificateFolders(files_), CertificateManager::systemFolders());
    certificates.setDataFolder(files_.dataFolder);
    // Both calls need `files_`: the history file lives in the data folder, and the downloads
    // window takes the downloads folder and the toolbar's update action.
    keepFuellingHistory();
    attachDownloads();

    // Connected only after the centre and windows exist, since the connections target `panel_`,
    // `status_` and `portLabel_`.
    connectCore();

    // Start-up ends in edit mode with the plain caption.
    setAccessMode(AccessMode::Edit);
    // Any title change also runs `showLinkState`, through the `windowTitleChanged` connection made
    // in `connectCore`.
    setWindowTitle(caption());

    // The messages' history.
    auto* historyWindow = new MessageHistoryWindow(*history_, this);
    // Attached with no action names; the button and a double click on the status line open it.
    attachWindow(historyWindow);
    // `historyWindow` is the receiver, so these connections end when that window goes.
    connect(historyButton, &QToolButton::clicked, historyWindow,
            [historyWindow] { WindowRegistry::present(historyWindow); });
    connect(status_, &StatusLineLabel::historyRequested, historyWindow,
            [historyWindow] { WindowRegistry::present(historyWindow); });
    // A second naming pass covers the main window's own controls, now that status bar, menus and
    // centre all exist.
    nameControls(this);
    makeNamesUnique(this);
    // The link label gets its first text here, without waiting for a signal.
    showLinkState();

    // The picture loader returns the names that failed; however many there are, one notice is
    // shown, after the window is built.
    if (!failed.isEmpty())
        showNotice(QStringLiteral("QLN Console"), QStringLiteral("LOADING RESOURCES ERROR"), QMessageBox::Critical);
}

MainWindow::~MainWindow()
{
    // The session's sink is cleared only if it still points at one of this window's objects; a
    // sink set by other code stays.
    FuellingSink* sink = core_.session().fuellingSink();
    if (sink == &liveFuellings_ || (storedFuellings_ && sink == storedFuellings_.get()))
        core_.session().setFuellingSink(nullptr);
}

void MainWindow::keepFuellingHistory()
{
    // Every fuelling read live is committed to the station database of the
    // data folder before the device lets it go; the list shows it after.
    // Without it nothing is read live: a list alone would let fuellings
    // leave the device that no file holds.
    const QString path = QDir(files_.dataFolder).filePath(QStringLiteral("fuellings.sqlite"));
    QString why;
    // The store target is the text "sqlite:" plus the file path. If it does not parse, the reason
    // is shown and the method returns before the retry timer is wired.
    const auto target = parseStoreTarget(QStringLiteral("sqlite:") + path, &why);
    if (!target) {
        historyUnavailable(why);
        return;
    }
    historyTarget_ = *target;
    // Single-shot with 10000 ms, matching the "10 s" in `historyUnavailable`'s text; each failure
    // starts it once more, so tries repeat every 10 s until one opens.
    historyRetry_.setSingleShot(true);
    historyRetry_.setInterval(10000);
    connect(&historyRetry_, &QTimer::timeout, this, [this] {
        // Retries open through `openLater` with a callback, while the first try below is the
        // blocking `open`; both end in `historyOpened` or `historyUnavailable`.
        fuellingWriter_.openLater(historyTarget_, [this](bool ok, const QString& reason) {
            if (ok)
                historyOpened();
            else
                historyUnavailable(reason);
        });
    });
    if (fuellingWriter_.open(historyTarget_, &why))
        historyOpened();
    else
        historyUnavailable(why);
}

void MainWindow::historyOpened()
{
    QString why;
    // `fuellingDb_` is a second handle on the same target, read by the Files window; if it fails,
    // only a status message follows and live storing still goes ahead.
    if (!fuellingDb_.open(historyTarget_, &why))
        showStatusMessage(why, rgb::kRed, 5000); // the Files window's history only
    else if (windows_.isMade(QStringLiteral("Form_ArquivosRegistro")))
        child<FilesWindow>().fuellingPage()->setHistory(&fuellingDb_); // else it takes it when it is made
    // The storing object gets the writer and the live list; `follow` ties it to the session and
    // the link, and its notes show in orange for 5 s.
    storedFuellings_ = std::make_unique<StoredFuellings>(fuellingWriter_, &liveFuellings_);
    storedFuellings_->follow(core_.session(), core_.link());
    connect(storedFuellings_.get(), &StoredFuellings::noted, this,
            [this](const QString& text) { showStatusMessage(text, rgb::kOrange, 5000); });
    // The sink is replaced only when it is empty or still the live list, so a sink put in place by
    // other code is not displaced.
    if (core_.session().fuellingSink() == nullptr || core_.session().fuellingSink() == &liveFuellings_)
        core_.session().setFuellingSink(storedFuellings_.get());
    // An empty text clears the live list's "not read" state.
    liveFuellings_.setUnavailable(QString());
}

void MainWindow::historyUnavailable(const QString& why)
{
    // `%1` is the reason from the parser or the writer; the text stays on the status line for the
    // same 10 s as the retry.
    const QString text =
        QStringLiteral("Abastecimentos não são lidos: o histórico não abriu (%1). Nova tentativa em 10 s.").arg(why);
    liveFuellings_.setUnavailable(text);
    showStatusMessage(text, rgb::kRed, 10000);
    // With no parsed target there is nothing to retry, so the timer starts only once
    // `historyTarget_` has text.
    if (!historyTarget_.text.isEmpty())
        historyRetry_.start();
}

void MainWindow::connectCore()
{
    Session& session = core_.session();
    Link& link = core_.link();
    // The result of a nozzle's command names the nozzle.
    connect(&session, &Session::statusMessage, this, [this](const QString& text, quint32 rgb, int ms, int size) {
        // `namingNozzle` gets the session's user request in flight, so the result text names the
        // nozzle that command was for.
        showStatusMessage(nozzle::namingNozzle(core_.session().userInFlight(), text), rgb, ms, size);
    });
    // Passed straight through, so the link's signal carries text, colour, duration and size in
    // `showStatusMessage`'s order.
    connect(&link, &Link::statusMessage, this, &MainWindow::showStatusMessage);
    connect(&link, &Link::portLabelChanged, portLabel_, &QLabel::setText);
    // The terminal status is only kept here; this method does not show it.
    connect(&link, &Link::terminalStatusChanged, this, [this](const QString& t) { terminalStatus_ = t; });
    connect(&link, &Link::connectionGivenUp, this, [this] { setMenuState(MenuState::Disconnected); });
    connect(&link, &Link::serialPortStuck, this, &MainWindow::serialPortStuck);
    connect(&session, &Session::connectedChanged, this,
            [this](bool connected) { setMenuState(connected ? MenuState::Connected : MenuState::Disconnected); });
    connect(&session, &Session::serialPortFailed, this, &MainWindow::serialPortFailed);
    connect(&session, &Session::identified, this, &MainWindow::identified);
    connect(&session, &Session::certificateStateChanged, this,
            [this](bool valid, bool) { setMenuState(valid ? MenuState::ConnectedCertificate : MenuState::Connected); });
    connect(&session, &Session::firmwareUpgradeNeeded, this, &MainWindow::firmwareUpgradeNeeded);
    connect(&session, &Session::accessModeChanged, this,
            [this] { setWindowTitle(captionFor(static_cast<int>(core_.session().accessMode()))); });
    CertificateManager& certificates = core_.certificates();
    connect(&certificates, &CertificateManager::statusCleared, status_, &StatusLineLabel::clearMessage);
    connect(&certificates, &CertificateManager::loggedOffChanged, this,
            [this](bool on) { app_.set(ApplicationState::kLoggedOff, on); });

    // Whether the board is live, and where the link goes, always in sight:
    // the board, the status bar and every window read the session's one
    // link state.
    connect(&session, &Session::liveChanged, panel_, &NozzlePanel::setLinkUp);
    connect(&session, &Session::liveChanged, this, &MainWindow::showLinkState);
    connect(&link, &Link::retryChanged, this, &MainWindow::showLinkState);
    // Each of the two link signals, taken as a member pointer, is connected in turn to the same
    // slot.
    for (auto signal : {&Link::connectionDialogRequested, &Link::connectionGivenUp})
        connect(&link, signal, this, &MainWindow::showLinkState);
    connect(&link, &Link::linkUpChanged, this, &MainWindow::showLinkState);
    connect(&link, &Link::portLabelChanged, this, &MainWindow::showLinkState);
    connect(&session, &Session::connectedChanged, this, &MainWindow::showLinkState);
    connect(&session, &Session::accessModeChanged, this, &MainWindow::showLinkState);
    // Every title change reruns `showLinkState`; its `captionBusy_` guard stops its own
    // `setWindowTitle` from starting another round.
    connect(this, &QWidget::windowTitleChanged, this, &MainWindow::showLinkState);
}

void MainWindow::showLinkState()
{
    const ComHw& hw = core_.hw();
    const Link& link = core_.link();
    const Session& session = core_.session();
    // The state is built from the session's connected and wanted flags and the link's lost flag,
    // with no retry text yet.
    LinkState state{session.connected(), link.isLost(), session.sessionWanted(), QString()};
    if (link.retrying())
        state.retry = Link::retryText(msUntil(core_.clock().nowMs(), link.retryAt()), link.retryAttempt(), QString());
    linkLabel_->setText(linkStatusText(hw, state, session.accessMode()));
    // A link that is wanted and not live reads as an error.
    QPalette pal = QPalette();
    // Red only when the link is wanted, not up and lost; a wanted link that is still connecting,
    // not lost, keeps the default colour.
    if (state.requested && !state.up && state.lost)
        pal.setColor(QPalette::WindowText, readableOn(QColor::fromRgb(rgb::kRed), pal));
    linkLabel_->setPalette(pal);
    // Set while this method writes the caption; the title change it causes would otherwise come
    // back here.
    if (captionBusy_)
        return;
    // One caption, whoever asked for a new one: the mode, the protocol and
    // the address while a link is wanted (none after "Desconectar").
    const bool wanted = state.requested || state.up || link.retrying();
    if (!wanted && !state.up)
        protocol_.clear();
    captionBusy_ = true;
    setWindowTitle(captionFor(static_cast<int>(session.accessMode()), protocol_, wanted ? linkTarget(hw) : QString()));
    captionBusy_ = false;
}

void MainWindow::fitScreen()
{
    // Wanted sizes, cut to the screen: the room a window manager's title
    // bar and border take is left free, so that the status line and the
    // menus stay on screen with or without one.
    constexpr QSize kWanted(1280, 950);
    constexpr QSize kSmallest(960, 600);
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 40;
    // With no screen of its own, the window falls back to the primary screen; with none at all,
    // the room is just the wanted size.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect room = s ? s->availableGeometry() : QRect(0, 0, kWanted.width(), kWanted.height());
    // Example: 1366×728 available gives width max(320, 1350) = 1350 and height max(240, 688) =
    // 688; the minimum becomes 960×600 and the size min(1280, 1350) × min(950, 688) = 1280×688.
    const int width = std::max(320, room.width() - kFrameWidth);
    const int height = std::max(240, room.height() - kFrameHeight);
    setMinimumSize(std::min(kSmallest.width(), width), std::min(kSmallest.height(), height));
    resize(std::min(kWanted.width(), width), std::min(kWanted.height(), height));
    // Placed at the top left of the available area, which leaves out task bars.
    move(room.topLeft());
}

void MainWindow::buildCentre()
{
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("Pnl_Centre"));
    auto* row = new QHBoxLayout(centre);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);

    panel_ = new NozzlePanel(core_.models().nozzles, pictures_, centre);
    // Stretch 1 gives the panel all spare width; the view column beside it has a fixed width.
    row->addWidget(panel_, 1);

    viewPanel_ = new QWidget(centre);
    viewPanel_->setObjectName(QStringLiteral("Pnl_View"));
    auto* viewColumn = new QVBoxLayout(viewPanel_);
    viewColumn->setContentsMargins(0, 0, 0, 0);
    // The view rows are the last reading while the link is down.
    auto* viewOffline = new OfflineNotice(viewPanel_);
    viewOffline->setObjectName(QStringLiteral("Lbl_SemComunicacaoVisualizacao"));
    viewOffline->setWordWrap(true);
    viewOffline->follow(core_.session());
    viewColumn->addWidget(viewOffline);
    viewGrid_ = new ViewGrid(core_.models().nozzles, viewPanel_);
    viewColumn->addWidget(viewGrid_);
    // The width is three fixed pixel amounts, the grid's frame on both sides, the style's scroll
    // bar extent and 4 more pixels; it does not follow the window's size.
    viewPanel_->setFixedWidth(30 + 66 + 141 + 2 * viewGrid_->frameWidth()
                              + viewGrid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    // The view column starts hidden.
    viewPanel_->hide();
    row->addWidget(viewPanel_);

    setCentralWidget(centre);

    // The menu is made here because `buildWindows` connects `commands_` to its `command` signal.
    nozzleMenu_ = new NozzleMenu(this);
    connect(panel_, &NozzlePanel::cellClicked, this, &MainWindow::nozzleClicked);
    // Each menu command reaches both `nozzleCommand` here and the `commands_` connection made in
    // `buildWindows`.
    connect(nozzleMenu_, &NozzleMenu::command, this, &MainWindow::nozzleCommand);
}

void MainWindow::buildWindows()
{
    // Made first and assigned before `add`, so the `whenMade` hook can already tell it apart and
    // later factories can capture it.
    messageWindow_ = new MessageWindow(core_.clock(), this);
    // Keys pressed in the message window go to the main window, whose `keyPressEvent` cancels an
    // inversion on Escape.
    messageWindow_->setKeyTarget(this);
    windows_.add(messageWindow_);
    // The TCU tag reader, for the windows made below (the identifier
    // window's TCU panels); it runs only while one of them starts it.
    tcu_ = new TcuLink(core_.clock(), core_.serialDriver(), core_.portSource(), core_.hw(), this);
    tcu_->setTrafficLog(&core_.trafficLog());
    tcu_->setSession(&core_.session());

    // The command object must exist before the windows below, which hold a reference to it.
    commands_ = new OperatorCommands(core_, *panel_, app_, this);
    auto* info = new NozzleInfoWindow(core_.models().nozzles, pictures_, this);
    // The info window's refresh asks the command object for that nozzle's information, with the
    // second argument true.
    info->refresh = [this](const QString& nn) { return commands_->information(nn, true); };
    info->offlineNotice()->follow(core_.session());
    auto* price = new NewPriceWindow(*commands_, this);
    auto* preset = new PresetWindow(*commands_, core_.models().nozzles, pictures_, this);
    commands_->setWindows(info, price, preset);
    connect(nozzleMenu_, &NozzleMenu::command, commands_, [this](const QString& item, int nozzle) {
        // The current text of the wireless-enable item is passed, so the command sees what the
        // menu shows at that moment.
        commands_->run(item, nozzle, nozzleMenu_->item(QStringLiteral("Pop_WifiEnable"))->text());
    });
    for (QWidget* w : std::initializer_list<QWidget*>{info, price, preset})
        windows_.add(w);

    // The other windows are made when first asked for: the start shows the
    // main window sooner, and what the operator never opens is never built.
    windows_.addLater<PamDialog>(QStringLiteral("Frm_pam"),
                                 [this] { return new PamDialog(*commands_, *messageWindow_, this); });
    attachLater<ChangeIpDialog>(QStringLiteral("Form_alteraip"),
                                [this] { return new ChangeIpDialog(core_.session(), this); }, {"Mnu_AlterarIp"});
    attachLater<PointerWindow>(QStringLiteral("Form_jumpsupplypointer"),
                               [this] { return new PointerWindow(core_.session(), *commands_, this); },
                               {"Mnu_Sincronizar"});
    attachLater<AboutWindow>(QStringLiteral("Form_about"), [this] { return new AboutWindow(this); }, {"Mnu_Sobre"});
    attachLater<HelpWindow>(QStringLiteral("Form_AjudaProtocolo"),
                            [this] {
                                return new HelpWindow(QStringLiteral("Form_AjudaProtocolo"),
                                                      QStringLiteral("Ajuda - Protocolo Emulado"),
                                                      HelpWindow::protocolText(), this);
                            },
                            {"Mnu_ProtAjuda"});
    attachLater<HelpWindow>(QStringLiteral("Form_AjudaPonteiros"),
                            [this] {
                                return new HelpWindow(QStringLiteral("Form_AjudaPonteiros"),
                                                      QStringLiteral("Ajuda - Ponteiros"), HelpWindow::pointersText(),
                                                      this);
                            },
                            {"Mnu_PonteirosAjuda"});
    attachLater<LiveFuellingsWindow>(
        QStringLiteral("Form_AbastecimentosAoVivo"),
        [this] { return new LiveFuellingsWindow(liveFuellings_, core_.session(), *commands_, this); },
        {"Tb_Abastecimentos", "Mnu_JanAbastecimentos"});
    attachLater<FilesWindow>(QStringLiteral("Form_ArquivosRegistro"),
                             [this] {
                                 auto* files = new FilesWindow(core_, this);
                                 // The folder is asked for at each use: the device's log folder
                                 // once `identified` has made one, the logs folder before.
                                 files->setWorkingFolder([this] {
                                     return files_.deviceLogFolder.isEmpty() ? files_.logsFolder
                                                                             : files_.deviceLogFolder;
                                 });
                                 // If the history opened before this window was made, it is handed
                                 // over here; otherwise `historyOpened` does it.
                                 if (fuellingDb_.isOpen())
                                     files->fuellingPage()->setHistory(&fuellingDb_);
                                 return files;
                             },
                             {"Tb_Arquivos", "Mnu_JanArquivos"});
    attachLater<IdentifierWindow>(QStringLiteral("Form_identificador"),
                                  [this] {
                                      auto* identifiers = new IdentifierWindow(core_, child<FilesWindow>(), this);
                                      // The identifier window's TCU panels share the one `tcu_`
                                      // made above.
                                      identifiers->setTcuPort(new TcuPanelLink(*tcu_, *identifiers));
                                      return identifiers;
                                  },
                                  {"Tb_Identificadores"});
    TerminalHooks terminal;
    // The terminal submits requests through the command object and shows its errors in the message
    // window.
    terminal.submit = [this](const UserRequest& r) { return commands_->submit(r); };
    terminal.message = [this](const QString& title, const QString& text, int ms) {
        // Errors close by themselves after the given time and show one "Ok" button.
        showMessageWindow(title, text, ms, true, {}, {}, {}, QStringLiteral("Ok"), MessageWindow::kError);
    };
    // Made at once: its log shows the traffic from the start.
    attachWindow(new TerminalWindow(core_, std::move(terminal), this), {"Tb_Terminal", "Mnu_JanTerminal"});
    buildCertificateAndEquipment();
}

void MainWindow::buildCertificateAndEquipment()
{
    certificateWindow_ = new CertificateWindow(core_.certificates(), this);
    windows_.add(certificateWindow_);
    certificateMenu_ = new CertificateMenu(core_, *commands_, this);
    CertificateMenu* cert = certificateMenu_;
    // The window's load request and the "Mnu_CarregarArquivo" item both lead to `chooseFile`.
    connect(certificateWindow_, &CertificateWindow::loadRequested, cert, &CertificateMenu::chooseFile);
    attachAction("Mnu_CarregarArquivo", [cert] { cert->chooseFile(); });
    attachAction("Mnu_Logoff", [cert] { cert->logoff(); });
    attachAction("Mnu_Copiar", [cert] { cert->copy(); });
    attachAction("Mnu_Colar", [cert] { cert->paste(); });
    attachAction("Mnu_Bloquear", [cert] { cert->lock(true); });
    attachAction("Mnu_Desbloquear", [cert] { cert->lock(false); });

    equipment_ = new EquipmentCommands(core_, *commands_, this);
    EquipmentCommands* e = equipment_;
    connect(e, &EquipmentCommands::statusLine, this,
            [this](const QString& text, std::uint32_t rgb, int ms) { showStatusMessage(text, rgb, ms); });
    for (const char* name : {"Mnu_ProtDelmaravic", "Mnu_ProtCBC", "Mnu_ProtCPI", "Mnu_ProtDesativar"}) {
        // The protocol is the one the item's hint names.
        QAction* item = action(QString::fromLatin1(name));
        attachAction(name, [e, item] { e->protocol(item->statusTip()); });
    }
    attachAction("Mnu_Desligar", [e] { e->switchOff(); });
    attachAction("Mnu_Reiniciar", [e] { e->restart(); });
    attachAction("Mnu_PermitirDesligamento", [e] { e->powerKey(true); });
    attachAction("Mnu_NaoPermitirDesligamento", [e] { e->powerKey(false); });
    attachAction("Mnu_AtivarReconciliacao", [e] { e->meterReconciliation(true); });
    attachAction("Mnu_DesativarReconciliacao", [e] { e->meterReconciliation(false); });
    attachAction("Mnu_AtivarSelecaoPreco", [e] { e->priceSelection(true); });
    attachAction("Mnu_DesativarSelecaoPreco", [e] { e->priceSelection(false); });
    attachAction("Mnu_Limpar", [e] { e->clearConfiguration(); });

    // The wireless engine takes the session's wireless turns.
    wireless_ = new WirelessNetwork(core_.session(), core_.models(), this);
    wireless_->install();
    // Made at once: its drawing follows every refresh of the network.
    attachWindow(
        new WirelessWindow(
            *wireless_,
            [this](const QString& title, const QString& text, const QString& first, std::function<void()> firstAction,
                   const QString& second, std::function<void()> secondAction) {
                // Each button's action is wrapped so that the message window closes first and the
                // action, if set, runs after.
                const auto closing = [this](std::function<void()> a) {
                    return [this, a = std::move(a)] {
                        messageWindow_->close();
                        if (a)
                            a();
                    };
                };
                // The second button comes before the first in `showMessageWindow`'s arguments;
                // duration 0 with no auto close keeps the question open until answered.
                return showMessageWindow(title, text, 0, false, closing(std::move(secondAction)), second,
                                         closing(std::move(firstAction)), first, MessageWindow::kConfirmation);
            },
            this),
        {"Tb_Wireless"});
    const QString configName = QStringLiteral("Form_ConfiguracaoBombas");
    attachLater<ConfigWindow>(configName,
                              [this] {
                                  auto* config = new ConfigWindow(core_, this);
                                  config->setWireless(wireless_);
                                  return config;
                              },
                              {"Tb_Configuracao"});
    // The firmware window, which owns the transfer of boot files.
    attachWindow(new FirmwareWindow(core_.session(), &wireless_->engine(), this), {"Tb_Firmware"});

    attachLater<DiagWindow>(
        QStringLiteral("Form_Diagnosticos"),
        [this, configName] {
            auto* diagnostics = new DiagWindow(core_.session(), wireless_, this);
            // The diagnostics window asks for the PAM dialog by position; the number comes from
            // the position table.
            connect(diagnostics, &DiagWindow::pamRequested, this, [this](int p) { openPamDialog(p); });
            // The panels open the configuration editor where the position lives.
            PanelActions* panels = &diagnostics->actions();
            connect(panels, &PanelActions::openEditorCablePage, this,
                    [this](int position) { child<ConfigWindow>().openForUnconfigured(position); });
            connect(panels, &PanelActions::openEditorWirelessDevice, this,
                    [this](const QString& mac) { child<ConfigWindow>().openForWireless(mac); });
            connect(panels, &PanelActions::openEditorPositionGroup, this, [this](int icom, QChar connector) {
                // Example: icom 2, connector 'B' gives (2 − 1) × 16 + 1 × 4 = 20, so each icom
                // value spans 16 positions and each connector letter 4.
                child<ConfigWindow>().openForConfigured((icom - 1) * 16 + (connector.unicode() - 'A') * 4);
            });
            connect(panels, &PanelActions::selectEditorDevice, this, [this, configName](const QString& mac, bool open) {
                // An editor never made is not in sight: only an open asks for it.
                if (open || (windows_.isMade(configName) && child<ConfigWindow>().isVisible()))
                    child<ConfigWindow>().openForWireless(mac);
            });
            return diagnostics;
        },
        {"Tb_Diagnosticos", "Mnu_JanDiagnosticos"});
    // Both information windows say whether what they show is live.
    const auto followLive = [this](InfoSheetWindow* w) {
        connect(&core_.session(), &Session::liveChanged, w,
                [this, w](bool live) { w->setLive(live, core_.session().lastAnswer()); });
        w->setLive(core_.session().connected(), core_.session().lastAnswer());
    };
    attachLater<InfoWindow>(QStringLiteral("Form_Informacoes"),
                            [this, followLive] {
                                auto* w = new InfoWindow(core_.models().device, wireless_, this);
                                followLive(w);
                                return w;
                            },
                            {"Tb_Informacoes"});
    // Added with no action names, unlike the first information window.
    windows_.addLater<InfoOrvanelWindow>(QStringLiteral("Form_InformacoesOrvanel"), [this, followLive] {
        auto* w = new InfoOrvanelWindow(core_.models().device, this);
        followLive(w);
        return w;
    });
    attachLater<CloudWindow>(QStringLiteral("Form_Nuvem"), [this] { return new CloudWindow(core_.session(), this); },
                             {"Tb_Vantorell"});
    attachLater<RemoteServerWindow>(QStringLiteral("Form_ServidorRemoto"),
                                    [this] { return new RemoteServerWindow(core_.session(), this); },
                                    {"Mnu_ServidorRemoto"});
}

bool MainWindow::showMessageWindow(const QString& title, const QString& text, int durationMs, bool autoClose,
                                   std::function<void()> secondAction, const QString& secondCaption,
                                   std::function<void()> firstAction, const QString& firstCaption, int iconKind)
{
    // Argument order puts the second button before the first; the bool is the message window's
    // answer, which `consoleDownloaded` takes as whether it was shown.
    return messageWindow_->showMessage(title, text, durationMs, autoClose, std::move(secondAction), secondCaption,
                                       std::move(firstAction), firstCaption, iconKind);
}

bool MainWindow::showWarningMessage(const QString& text)
{
    // A warning closes itself after 2.5 s and has one "Ok" button.
    return showMessageWindow(QStringLiteral("Aviso!"), text, 2500, true, {}, QString(), {}, QStringLiteral("Ok"),
                             MessageWindow::kInformation);
}

bool MainWindow::openPamDialog(int position)
{
    // Out-of-range positions return false before the dialog is asked for; in range, the pump is
    // the PAM number the position table holds.
    if (position < 0 || position >= PositionTable::kPositions)
        return false;
    return openPamDialog(position, core_.models().positions.diagnostics(position).pamNumber);
}

bool MainWindow::openPamDialog(int position, int pump)
{
    // The result is the dialog's own answer for that position and pump.
    return child<PamDialog>().openFor(position, pump);
}

QAction* MainWindow::action(const QString& name) const
{
    // An unregistered name gives nullptr.
    return actions_.value(name, nullptr);
}

void MainWindow::setAccessMode(AccessMode mode)
{
    core_.session().setAccessMode(mode);
    // The caption reads the mode back from the session, not the argument, so it shows what the
    // session kept.
    setWindowTitle(captionFor(static_cast<int>(core_.session().accessMode())));
}

// ------------------------------------------------------------ operations

void MainWindow::disconnectLink()
{
    const Transport t = core_.hw().transport;
    // Only serial and TCP links announce the disconnect and turn pairing off; other transports go
    // straight to the core.
    if (t == Transport::Serial || t == Transport::Tcp) {
        Q_EMIT aboutToDisconnect();
        // Pairing left on would keep the network open to any device.
        if (wireless_)
            wireless_->engine().switchPairingOffNow();
    }
    // Whatever the transport, the menus return to the disconnected state and an open certificate
    // prompt closes.
    core_.disconnectLink();
    setMenuState(MenuState::Disconnected);
    core_.certificates().closePrompt();
}

void MainWindow::nozzleClicked(QObject* control)
{
    Session& session = core_.session();
    const bool editing = session.editing();
    // The nozzle is the one clicked, whatever the pointer passed over before:
    // a touch screen has no pointer movement before a tap, and the margin of
    // a cell belongs to that cell, not to the nozzle pointed at last.
    if (const auto* cell = qobject_cast<const NozzleCellWidget*>(control))
        control = cell->stateImage();
    panel_->selectFromControl(control);
    // In pick mode, with an inversion draft and a nozzle now chosen, this click gives the
    // inversion's second nozzle and no menu is shown.
    if (editing && app_.test(ApplicationState::kPickMode) && commands_->inversionDraft().code == opcode::kInversion
        && !panel_->selectedNozzle().isEmpty()) {
        // The second nozzle of an inversion.
        commands_->completeInversion(panel_->selectedNozzle());
        panel_->clearSelection();
        commands_->closeInversionQuestion();
        return;
    }
    const QString nn = panel_->selectedNozzle();
    // A click that chose no nozzle clears the menu title and shows no menu.
    if (nn.isEmpty()) {
        nozzleMenu_->clearTitle();
        return;
    }
    bool ok = false;
    // A nozzle name that is not a number gives no cell and status char 0, but the menu is still
    // prepared and shown at the pointer.
    const int n = nn.toInt(&ok);
    const NozzleCellWidget* cell = ok ? panel_->cell(n) : nullptr;
    const char statusChar = cell ? core_.models().nozzles.cell(n).statusChar : 0;
    nozzleMenu_->prepare(nn, editing, cell && cell->wirelessShown(), statusChar);
    // At the pointer, or at the cell when the keyboard chose it.
    const bool pointed = cell && cell->rect().contains(cell->mapFromGlobal(QCursor::pos()));
    // Example: a tap inside the cell opens the menu at the pointer; a keyboard choice with the
    // pointer elsewhere opens it at the cell's centre.
    nozzleMenu_->popup(pointed || !cell ? QCursor::pos() : cell->mapToGlobal(cell->rect().center()));
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape outside pick mode goes to the default handling.
    if (event->key() == Qt::Key_Escape && app_.test(ApplicationState::kPickMode)) {
        // Cancels an inversion waiting for its second nozzle.
        commands_->cancelInversion();
        commands_->closeInversionQuestion();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

QMessageBox* MainWindow::showNotice(const QString& title, const QString& text, int icon, int autoCloseMs)
{
    // The int icon is cast to `QMessageBox::Icon`, so callers must pass one of its values.
    return qln::showNotice(this, title, text, static_cast<QMessageBox::Icon>(icon), autoCloseMs);
}

// ------------------------------------------------------ link and session

void MainWindow::showStatusMessage(const QString& text, std::uint32_t rgb, int durationMs, int fontSize)
{
    status_->showStatusMessage(text, rgb, durationMs, fontSize);
}

void MainWindow::serialPortStuck(const QString& text)
{
    // The port cannot be let go: the program has to end, once the operator
    // has read why.
    QMessageBox* box = showNotice(QStringLiteral("QLN Console"), text, QMessageBox::Critical);
    // The program quits when the box finishes, whichever way it is closed.
    connect(box, &QMessageBox::finished, qApp, &QApplication::quit);
}

void MainWindow::serialPortFailed()
{
    // The menus go back to disconnected before the error shows for 2.5 s.
    setMenuState(MenuState::Disconnected);
    showMessageWindow(QStringLiteral("Erro Conexão"),
                      QStringLiteral("Problema ao se conectar a Porta Serial!\nVerifique se a porta é correta!"), 2500,
                      true, {}, QString(), {}, QStringLiteral("Ok"), MessageWindow::kError);
}

void MainWindow::identified(const Identification& id, bool newDevice)
{
    // A new device gets its own log folder; the same device identified again keeps the folder it
    // has.
    if (newDevice)
        files_.deviceLogFolder = makeDeviceLogFolder(files_, id.deviceKey);
    // The caption names the protocol as "Informações" shows it.
    const QString protocol =
        id.emulatedProtocolChar ? DeviceInfo::emulatedProtocolText(id.emulatedProtocolChar) : QString();
    // The caption and label are redrawn only when the protocol text really changes.
    if (protocol != protocol_) {
        protocol_ = protocol;
        showLinkState();
    }
}

void MainWindow::firmwareUpgradeNeeded()
{
    showMessageWindow(
        QStringLiteral("Atualização de Firmware"), QStringLiteral("O firmware do equipamento deve ser atualizado!"), 0,
        false, {}, QString(),
        [this] {
            messageWindow_->close();
            // The firmware window is presented by name; if that fails, the not-available text
            // shows in orange for 5 s.
            if (!windows_.present(QStringLiteral("Form_Firmware")))
                showStatusMessage(notAvailableText(), rgb::kOrange, 5000);
        },
        QStringLiteral("Atualizar"), MessageWindow::kWarning);
}

// ------------------------------------------------------- console update

void MainWindow::attachDownloads()
{
    // Made at start-up and given the downloads folder, so it needs `files_` from `makeAppFiles`.
    downloads_ = new DownloadsWindow(core_.session(), this);
    Updater& updater = downloads_->updater();
    updater.setDownloadsFolder(files_.downloadsFolder);
    attachWindow(downloads_, {"Tb_Downloads"});
    // The button is there once an update list is.
    connect(&updater, &Updater::listStateChanged, this,
            [this] { action(QStringLiteral("Tb_Downloads"))->setVisible(downloads_->updater().hasListAddress()); });

    QAction* update = action(QStringLiteral("Tb_Atualizacao"));
    // Text beside the icon is set only if the toolbar made a tool button for the update action.
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(update)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    updateAnimation_ = new UpdateAnimation(update, this);
    attachAction("Tb_Atualizacao", [this] { offerConsoleUpdate(); });
    // The application's update flag and the button's animation both follow the updater's
    // availability.
    connect(&updater, &Updater::updateAvailableChanged, this, [this](bool available) {
        app_.set(ApplicationState::kUpdateAvailable, available);
        updateAnimation_->setRunning(available);
    });
    connect(&updater, &Updater::consoleDownloaded, this, &MainWindow::consoleDownloaded);
    connect(&updater, &Updater::consoleDownloadFailed, this,
            [this](const QString& text) { showStatusMessage(text, rgb::kRed, 5000); });
}

void MainWindow::offerConsoleUpdate()
{
    // The question names the version offered and the one running.
    QString question = QStringLiteral("Você deseja atualizar a versão do QLN Console?");
    const Updater& updater = downloads_->updater();
    // The version lines are added only when an offered version is known.
    if (const QString offered = updater.offeredConsoleVersion(); !offered.isEmpty())
        question += QStringLiteral("\n\nVersão atual: %1\nNova versão: %2")
                        .arg(updater.versionContext().consoleVersion, offered);
    showMessageWindow(
        QStringLiteral("Nova Atualização"), question, 0, false, {}, QStringLiteral("Não"),
        [this] {
            messageWindow_->close();
            // An empty reason means the update started; the downloads window is presented either
            // way.
            const QString why = downloads_->updater().startConsoleUpdate();
            if (!why.isEmpty())
                showStatusMessage(why, rgb::kRed, 5000);
            WindowRegistry::present(downloads_);
        },
        QStringLiteral("Sim"), MessageWindow::kInformation);
}

void MainWindow::consoleDownloaded(const QString& path)
{
    // The console never runs what it downloads: the operator installs it.
    const QString folder = QFileInfo(path).absolutePath();
    const bool shown = showMessageWindow(
        QStringLiteral("Nova Atualização"),
        QStringLiteral("A nova versão do QLN Console foi baixada em:\n") + path
            + QStringLiteral("\n\nFeche o QLN Console e instale a nova versão a partir desta pasta."),
        0, false,
        [this, folder] {
            messageWindow_->close();
            // `openFolder` is an optional function; when unset, the button only closes the window.
            if (downloads_->openFolder)
                downloads_->openFolder(folder);
        },
        QStringLiteral("Abrir pasta"), {}, QStringLiteral("Ok"), MessageWindow::kInformation);
    // If the message window did not show, the path goes to the status line in blue for 10 s.
    if (!shown)
        showStatusMessage(QStringLiteral("Nova versão do QLN Console baixada em ") + path, rgb::kBlue, 10000);
}

} // namespace qln
