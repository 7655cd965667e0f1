#include "ui/main/main_window.h"

#include "platform/version.h"
#include "session/nozzle_commands.h"
#include "session/procedures/certificate_login.h"
#include "ui/controls/palette_colours.h"
#include "ui/controls/picture_box.h"
#include "ui/main/about_window.h"
#include "ui/main/change_ip_dialog.h"
#include "ui/main/escape_closer.h"
#include "ui/main/link_status.h"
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

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace qln {

namespace {

constexpr char kWanted[] = "qlnWanted";
constexpr char kAvailable[] = "qlnAvailable";

// Enabling of the menu items and tool buttons in the three connection states
// (disconnected, connected, connected with certificate); -1 leaves the item
// as it is.
struct StateRow {
    const char* name;
    std::array<int, 3> on;
};

constexpr StateRow kStateRows[] = {
    {"Mnu_Desconectar", {0, 1, 1}},    {"Mnu_ConectarEthernet", {1, 0, 0}}, {"Mnu_ConectarRS232", {1, 0, 0}},
    {"Mnu_Certificado", {-1, 1, 1}},   {"Mnu_CarregarArquivo", {1, 1, 1}},  {"Mnu_Logoff", {0, 0, 1}},
    {"Mnu_Copiar", {1, 0, 1}},         {"Mnu_Colar", {0, 1, -1}},           {"Mnu_Bloquear", {0, 0, 1}},
    {"Mnu_Desbloquear", {0, 0, 1}},    {"Mnu_Protocolo", {0, 0, 1}},        {"Mnu_Desligamento", {0, 0, 1}},
    {"Mnu_Rede", {0, 0, 1}},           {"Mnu_Janelas", {0, 0, 1}},          {"Mnu_Ativacoes", {0, 0, 1}},
    {"Mnu_Ponteiros", {0, 0, 1}},      {"Mnu_Configuracao", {0, 0, 1}},     {"Tb_Abastecimentos", {0, 1, 1}},
    {"Tb_Informacoes", {0, 1, 1}},     {"Tb_Firmware", {0, 1, 1}},          {"Tb_Arquivos", {0, 1, 1}},
    {"Tb_Identificadores", {0, 1, 1}}, {"Tb_Diagnosticos", {0, 0, 1}},      {"Tb_Terminal", {0, 0, 1}},
    {"Tb_Wireless", {0, 0, 1}},        {"Tb_Configuracao", {0, 0, 1}},      {"Tb_Visualizacao", {0, 1, 1}},
    {"Tb_Vantorell", {0, 0, 1}},       {"Tb_Downloads", {0, 1, 1}},         {"Tb_Atualizacao", {1, 1, 1}},
};

} // namespace

QString MainWindow::caption()
{
    return captionText();
}

QString MainWindow::captionFor(int accessMode)
{
    switch (accessMode) {
    case 1: return caption() + QStringLiteral("| [MODO CONSULTA]");
    case 2: return caption() + QStringLiteral("| [MODO EDIÇÃO]");
    default: return caption();
    }
}

MainWindow::MainWindow(ConsoleCore& core, const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent), core_(core)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(caption());
    setMinimumSize(1010, 785);
    resize(1280, 950);

    // Pictures first: the panel draws with them. A picture that does not load
    // is said once; the console goes on with the others.
    const QStringList failed =
        pictures_.load(options.picturePrefix.isEmpty() ? Pictures::builtInPrefix() : options.picturePrefix);

    status_ = new StatusLineLabel(core_.clock(), this);
    portLabel_ = new QLabel(QStringLiteral("Porta: "), this);
    portLabel_->setObjectName(QStringLiteral("Lbl_Porta"));
    linkLabel_ = new QLabel(this);
    linkLabel_->setObjectName(QStringLiteral("Lbl_Conexao"));
    history_ = new MessageHistoryModel(this);
    connect(status_, &StatusLineLabel::messageShown, history_,
            [this](const QString& text, quint32 rgb) { history_->add(text, rgb); });
    auto* historyButton = new QToolButton(this);
    historyButton->setObjectName(QStringLiteral("Btn_Mensagens"));
    historyButton->setText(QStringLiteral("Mensagens"));
    historyButton->setToolTip(QStringLiteral("As últimas mensagens da linha de status (duplo clique na linha também)"));
    historyButton->setAutoRaise(true);
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(historyButton);
    statusBar()->addPermanentWidget(linkLabel_);
    statusBar()->addPermanentWidget(portLabel_);

    buildMenus();
    buildToolBar();
    buildCentre();
    buildWindows();
    setMenuState(MenuState::Disconnected);

    files_ = makeAppFiles(QCoreApplication::applicationDirPath(), options.dataRoot);
    QString notMade;
    if (!createAppFiles(files_, &notMade))
        showStatusMessage(QStringLiteral("Não foi possível criar a pasta de trabalho ") + notMade, rgb::kRed, 5000);

    connectCore();

    // Start-up ends in edit mode with the plain caption.
    setAccessMode(AccessMode::Edit);
    setWindowTitle(caption());

    // The messages' history, and Escape for every child window but the
    // message window (whose keys are the main window's).
    auto* historyWindow = new MessageHistoryWindow(*history_, this);
    attachWindow(historyWindow);
    connect(historyButton, &QToolButton::clicked, historyWindow,
            [historyWindow] { WindowRegistry::present(historyWindow); });
    connect(status_, &StatusLineLabel::historyRequested, historyWindow,
            [historyWindow] { WindowRegistry::present(historyWindow); });
    for (QWidget* w : windows_.all()) {
        if (w != messageWindow_)
            closeOnEscape(w);
    }
    showLinkState();

    if (!failed.isEmpty())
        showNotice(QStringLiteral("QLNConsole"), QStringLiteral("LOADING RESOURCES ERROR"), QMessageBox::Critical);
}

MainWindow::~MainWindow() = default;

void MainWindow::connectCore()
{
    Session& session = core_.session();
    Link& link = core_.link();
    // The result of a nozzle's command names the nozzle.
    connect(&session, &Session::statusMessage, this, [this](const QString& text, quint32 rgb, int ms, int size) {
        showStatusMessage(nozzle::namingNozzle(core_.session().requests().user, text), rgb, ms, size);
    });
    connect(&link, &Link::statusMessage, this, &MainWindow::showStatusMessage);
    connect(&link, &Link::portLabelChanged, portLabel_, &QLabel::setText);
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

    // Whether the board is live, and where the link goes, always in sight.
    connect(&link, &Link::linkUpChanged, panel_, &NozzlePanel::setLinkUp);
    for (auto signal : {&Link::connectionDialogRequested, &Link::connectionGivenUp})
        connect(&link, signal, this, &MainWindow::showLinkState);
    connect(&link, &Link::linkUpChanged, this, &MainWindow::showLinkState);
    connect(&link, &Link::portLabelChanged, this, &MainWindow::showLinkState);
    connect(&session, &Session::connectedChanged, this, &MainWindow::showLinkState);
    connect(&session, &Session::accessModeChanged, this, &MainWindow::showLinkState);
    connect(this, &QWidget::windowTitleChanged, this, &MainWindow::showLinkState);
}

void MainWindow::showLinkState()
{
    const ComHw& hw = core_.hw();
    const Link& link = core_.link();
    const LinkState state{link.isUp(), link.isLost(), core_.session().flags().test(req::kSession)};
    linkLabel_->setText(linkStatusText(hw, state, core_.session().accessMode()));
    // A link that is wanted and not live reads as an error.
    QPalette pal = QPalette();
    if (state.requested && !state.up && state.lost)
        pal.setColor(QPalette::WindowText, readableOn(QColor::fromRgb(rgb::kRed), pal));
    linkLabel_->setPalette(pal);
    if (captionBusy_)
        return;
    // The caption keeps whatever its owners put in front (version, access
    // mode) and ends with the transport and the address; the bare transport
    // tag the connection dialog puts there gives way to it.
    QString base = windowTitle();
    if (!linkSuffix_.isEmpty() && base.endsWith(linkSuffix_))
        base.chop(linkSuffix_.size());
    const QString suffix = linkCaptionSuffix(hw);
    if (!suffix.isEmpty()) {
        for (const QLatin1String tag : {QLatin1String(" | [SERIAL]"), QLatin1String(" | [ETHERNET]")}) {
            if (base.endsWith(tag))
                base.chop(tag.size());
        }
    }
    linkSuffix_ = suffix;
    captionBusy_ = true;
    setWindowTitle(base + suffix);
    captionBusy_ = false;
}

// ------------------------------------------------------------------ menus

void MainWindow::markUnavailable(QAction* a)
{
    a->setProperty(kAvailable, false);
    a->setToolTip(notAvailableText());
    a->setEnabled(false);
}

void MainWindow::attachWindow(QWidget* window, std::initializer_list<const char*> actionNames)
{
    window->hide();
    windows_.add(window);
    closeOnEscape(window);
    QPointer<QWidget> target(window);
    for (const char* name : actionNames) {
        attachAction(name, [target] {
            if (target)
                WindowRegistry::present(target);
        });
    }
}

void MainWindow::attachAction(const char* actionName, std::function<void()> run)
{
    QAction* a = action(QString::fromLatin1(actionName));
    if (!a)
        return;
    a->setProperty(kAvailable, true);
    if (a->toolTip() == notAvailableText())
        a->setToolTip(a->statusTip().isEmpty() ? a->text() : a->statusTip());
    const QVariant wanted = a->property(kWanted);
    a->setEnabled(!wanted.isValid() || wanted.toBool());
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
}

QAction* MainWindow::addItem(QMenu* menu, const char* name, const QString& caption, bool available)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    actions_.insert(a->objectName(), a);
    if (!available)
        markUnavailable(a);
    return a;
}

QMenu* MainWindow::addMenu(QMenu* parent, const char* name, const QString& caption)
{
    auto* m = new QMenu(caption, parent ? static_cast<QWidget*>(parent) : this);
    m->setObjectName(QString::fromLatin1(name));
    m->setToolTipsVisible(true);
    m->menuAction()->setObjectName(m->objectName());
    actions_.insert(m->objectName(), m->menuAction());
    if (parent)
        parent->addMenu(m);
    else
        menuBar()->addMenu(m);
    return m;
}

void MainWindow::buildMenus()
{
    QMenu* start = addMenu(nullptr, "Mnu_Iniciar", QStringLiteral("Iniciar"));
    connect(addItem(start, "Mnu_Desconectar", QStringLiteral("Desconectar"), true), &QAction::triggered, this,
            &MainWindow::disconnectLink);
    connect(addItem(start, "Mnu_ConectarEthernet", QStringLiteral("Conectar Ethernet"), true), &QAction::triggered,
            this, [this] { Q_EMIT connectRequested(false); });
    connect(addItem(start, "Mnu_ConectarRS232", QStringLiteral("Conectar RS-232"), true), &QAction::triggered, this,
            [this] { Q_EMIT connectRequested(true); });

    QMenu* cert = addMenu(nullptr, "Mnu_Certificado", QStringLiteral("Certificado"));
    addItem(cert, "Mnu_CarregarArquivo", QStringLiteral("Carregar de arquivo"), false);
    addItem(cert, "Mnu_Logoff", QStringLiteral("Logoff"), false);
    addItem(cert, "Mnu_Copiar", QStringLiteral("Copiar"), false);
    addItem(cert, "Mnu_Colar", QStringLiteral("Colar"), false);
    addItem(cert, "Mnu_Bloquear", QStringLiteral("Bloquear"), false);
    addItem(cert, "Mnu_Desbloquear", QStringLiteral("Desbloquear"), false);

    // The protocol items are told apart by their hints.
    QMenu* protocol = addMenu(nullptr, "Mnu_Protocolo", QStringLiteral("Protocolo"));
    addItem(protocol, "Mnu_ProtDelmaravic", QStringLiteral("Delmaravic"), false)
        ->setStatusTip(QStringLiteral("Delmaravic"));
    addItem(protocol, "Mnu_ProtCBC", QStringLiteral("CBC"), false)->setStatusTip(QStringLiteral("CBC"));
    addItem(protocol, "Mnu_ProtCPI", QStringLiteral("CPI"), false)->setStatusTip(QStringLiteral("PAM"));
    addItem(protocol, "Mnu_ProtDesativar", QStringLiteral("Desativar"), false)
        ->setStatusTip(QStringLiteral("Desativar"));
    addItem(protocol, "Mnu_ProtAjuda", QStringLiteral("Ajuda"), false);

    QMenu* power = addMenu(nullptr, "Mnu_Desligamento", QStringLiteral("Desligamento"));
    addItem(power, "Mnu_Desligar", QStringLiteral("Desligar equipamento"), false);
    addItem(power, "Mnu_Reiniciar", QStringLiteral("Reiniciar equipamento"), false);
    QMenu* key = addMenu(power, "Mnu_Tecla", QStringLiteral("Tecla"));
    addItem(key, "Mnu_PermitirDesligamento", QStringLiteral("Permitir desligamento"), false);
    addItem(key, "Mnu_NaoPermitirDesligamento", QStringLiteral("Não permitir desligamento"), false);

    QMenu* network = addMenu(nullptr, "Mnu_Rede", QStringLiteral("Rede"));
    addItem(network, "Mnu_AlterarIp", QStringLiteral("Alterar Ip"), true);
    addItem(network, "Mnu_RedeConfiguracoes", QStringLiteral("Configurações"), false)->setVisible(false);
    addItem(network, "Mnu_ServidorRemoto", QStringLiteral("Servidor Remoto"), false)->setVisible(false);

    QMenu* windows = addMenu(nullptr, "Mnu_Janelas", QStringLiteral("Janelas"));
    addItem(windows, "Mnu_JanAbastecimentos", QStringLiteral("Abastecimentos"), false);
    addItem(windows, "Mnu_JanTerminal", QStringLiteral("Terminal"), false);
    addItem(windows, "Mnu_JanDiagnosticos", QStringLiteral("Diagnósticos"), false);
    addItem(windows, "Mnu_JanArquivos", QStringLiteral("Arquivos"), false);

    QMenu* pointers = addMenu(nullptr, "Mnu_Ponteiros", QStringLiteral("Ponteiros"));
    QAction* sync = addItem(pointers, "Mnu_Sincronizar", QStringLiteral("Sincronizar"), true);
    sync->setStatusTip(
        QStringLiteral("Função permite que apenas novos abastecimentos sejam informados para o Software"));

    addItem(pointers, "Mnu_PonteirosAjuda", QStringLiteral("Ajuda"), false);

    QMenu* config = addMenu(nullptr, "Mnu_Configuracao", QStringLiteral("Configuração"));
    addItem(config, "Mnu_Limpar", QStringLiteral("Limpar"), false);

    QMenu* activations = addMenu(nullptr, "Mnu_Ativacoes", QStringLiteral("Ativações"));
    QMenu* meter = addMenu(activations, "Mnu_Medidor", QStringLiteral("Medidor"));
    addItem(meter, "Mnu_AtivarReconciliacao", QStringLiteral("Ativar Reconciliação Medidor"), false);
    addItem(meter, "Mnu_DesativarReconciliacao", QStringLiteral("Desativar Reconciliação Medidor"), false);
    QMenu* price = addMenu(activations, "Mnu_SelecaoPreco", QStringLiteral("Selecão de Preço TGA"));
    addItem(price, "Mnu_AtivarSelecaoPreco", QStringLiteral("Ativar Selecão de Preço TGA"), false);
    addItem(price, "Mnu_DesativarSelecaoPreco", QStringLiteral("Desativar Selecão de Preço TGA"), false);

    QAction* about = menuBar()->addAction(QStringLiteral("Sobre"));
    about->setObjectName(QStringLiteral("Mnu_Sobre"));
    actions_.insert(about->objectName(), about);
}

void MainWindow::buildToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("Ferramentas"));
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
    } buttons[] = {
        {"Tb_Abastecimentos", "Abastecimentos", "Leitura de abastecimentos armazenados"},
        {"Tb_Informacoes", "Informações", "Dados de versão do equipamento"},
        {"Tb_Firmware", "Firmware", ""},
        {"Tb_Arquivos", "Arquivos", "Download de arquivos de dados"},
        {"Tb_Identificadores", "Identificadores", "Manipulação de identificadores"},
        {"Tb_Diagnosticos", "Diagnósticos", "Diagnóstico da instalação"},
        {"Tb_Terminal", "Terminal", "Terminal de comandos"},
        {"Tb_Wireless", "Wireless", ""},
        {"Tb_Configuracao", "Configuração", ""},
        {"Tb_Visualizacao", "Visualização", ""},
        {"Tb_Vantorell", "Vantorell", ""},
        {"Tb_Downloads", "Downloads", ""},
        {"Tb_Atualizacao", "Atualização", ""},
    };
    for (const auto& b : buttons) {
        QAction* a = toolBar_->addAction(QString::fromUtf8(b.caption));
        a->setObjectName(QString::fromLatin1(b.name));
        a->setStatusTip(QString::fromUtf8(b.hint));
        actions_.insert(a->objectName(), a);
        if (a->objectName() != QLatin1String("Tb_Visualizacao"))
            markUnavailable(a);
    }
    action(QStringLiteral("Tb_Downloads"))->setVisible(false);
    action(QStringLiteral("Tb_Atualizacao"))->setVisible(false);

    QAction* view = action(QStringLiteral("Tb_Visualizacao"));
    view->setCheckable(true);
    connect(view, &QAction::toggled, this, [this](bool on) { viewPanel_->setVisible(on); });
}

void MainWindow::buildCentre()
{
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("Pnl_Centre"));
    auto* row = new QHBoxLayout(centre);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);

    panel_ = new NozzlePanel(core_.models().nozzles, pictures_, centre);
    row->addWidget(panel_, 1);

    viewPanel_ = new QWidget(centre);
    viewPanel_->setObjectName(QStringLiteral("Pnl_View"));
    auto* viewColumn = new QVBoxLayout(viewPanel_);
    viewColumn->setContentsMargins(0, 0, 0, 0);
    viewGrid_ = new ViewGrid(core_.models().nozzles, viewPanel_);
    viewColumn->addWidget(viewGrid_);
    viewPanel_->setFixedWidth(30 + 66 + 141 + 2 * viewGrid_->frameWidth()
                              + viewGrid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    viewPanel_->hide();
    row->addWidget(viewPanel_);

    setCentralWidget(centre);

    nozzleMenu_ = new NozzleMenu(this);
    connect(panel_, &NozzlePanel::cellClicked, this, &MainWindow::nozzleClicked);
    connect(nozzleMenu_, &NozzleMenu::command, this, &MainWindow::nozzleCommand);
}

void MainWindow::buildWindows()
{
    messageWindow_ = new MessageWindow(core_.clock(), this);
    messageWindow_->setKeyTarget(this);
    windows_.add(messageWindow_);

    commands_ = new OperatorCommands(core_, *panel_, app_, this);
    auto* info = new NozzleInfoWindow(core_.models().nozzles, pictures_, this);
    info->refresh = [this](const QString& nn) { return commands_->information(nn, true); };
    auto* price = new NewPriceWindow(*commands_, this);
    auto* preset = new PresetWindow(*commands_, core_.models().nozzles, pictures_, this);
    commands_->setWindows(info, price, preset);
    connect(nozzleMenu_, &NozzleMenu::command, commands_, [this](const QString& item, int nozzle) {
        commands_->run(item, nozzle, nozzleMenu_->item(QStringLiteral("Pop_WifiEnable"))->text());
    });

    for (QWidget* w :
         std::initializer_list<QWidget*>{info, price, preset, new PamDialog(*commands_, *messageWindow_, this)})
        windows_.add(w);
    attachWindow(new ChangeIpDialog(core_.session(), this), {"Mnu_AlterarIp"});
    attachWindow(new PointerWindow(core_.session(), *commands_, this), {"Mnu_Sincronizar"});
    attachWindow(new AboutWindow(this), {"Mnu_Sobre"});
}

bool MainWindow::showMessageWindow(const QString& title, const QString& text, int durationMs, bool autoClose,
                                   std::function<void()> secondAction, const QString& secondCaption,
                                   std::function<void()> firstAction, const QString& firstCaption, int iconKind)
{
    return messageWindow_->showMessage(title, text, durationMs, autoClose, std::move(secondAction), secondCaption,
                                       std::move(firstAction), firstCaption, iconKind);
}

bool MainWindow::showWarningMessage(const QString& text)
{
    return showMessageWindow(QStringLiteral("Aviso!"), text, 2500, true, {}, QString(), {}, QStringLiteral("Ok"),
                             MessageWindow::kInformation);
}

bool MainWindow::openPamDialog(int position)
{
    if (position < 0 || position >= PositionTable::kPositions)
        return false;
    return openPamDialog(position, core_.models().positions.diagnostics(position).pamNumber);
}

bool MainWindow::openPamDialog(int position, int pump)
{
    return child<PamDialog>().openFor(position, pump);
}

QAction* MainWindow::action(const QString& name) const
{
    return actions_.value(name, nullptr);
}

bool MainWindow::wantedEnabled(const QString& name) const
{
    const QAction* a = action(name);
    if (!a)
        return false;
    const QVariant wanted = a->property(kWanted);
    return wanted.isValid() ? wanted.toBool() : a->isEnabled();
}

void MainWindow::setMenuState(MenuState state)
{
    menuState_ = state;
    const auto column = static_cast<std::size_t>(state);
    for (const StateRow& row : kStateRows) {
        QAction* a = action(QString::fromLatin1(row.name));
        const int on = row.on[column];
        if (!a || on < 0)
            continue;
        a->setProperty(kWanted, on == 1);
        const QVariant available = a->property(kAvailable);
        a->setEnabled(on == 1 && (!available.isValid() || available.toBool()));
    }
}

void MainWindow::setAccessMode(AccessMode mode)
{
    core_.session().setAccessMode(mode);
    setWindowTitle(captionFor(static_cast<int>(core_.session().accessMode())));
}

// ------------------------------------------------------------ operations

void MainWindow::disconnectLink()
{
    core_.disconnectLink();
    setMenuState(MenuState::Disconnected);
}

void MainWindow::nozzleClicked(QObject* control)
{
    Session& session = core_.session();
    UserRequest& request = session.requests().user;
    const bool editing = session.editing();
    // The nozzle is the one clicked, whatever the pointer passed over before:
    // a touch screen has no pointer movement before a tap, and the margin of
    // a cell belongs to that cell, not to the nozzle pointed at last.
    if (const auto* cell = qobject_cast<const NozzleCellWidget*>(control))
        control = cell->stateImage();
    panel_->selectFromControl(control);
    if (editing && request.pending()) {
        if (app_.test(ApplicationState::kPickMode) && request.code == opcode::kInversion
            && !panel_->selectedNozzle().isEmpty()) {
            // The second nozzle of an inversion.
            app_.set(ApplicationState::kPickMode, false);
            QByteArray args = request.args.left(2).leftJustified(2, '0');
            args += panel_->selectedNozzle().toLatin1().left(2);
            request.args = args;
            request.argLength = 4;
            session.submitUserRequest();
            panel_->clearSelection();
            commands_->closeInversionQuestion();
            return;
        }
        showNotice(QStringLiteral("QLNConsole"),
                   QStringLiteral("Já existe uma tarefa em andamento... Tente novamente mais tarde..."),
                   QMessageBox::Information);
        return;
    }
    const QString nn = panel_->selectedNozzle();
    if (nn.isEmpty()) {
        nozzleMenu_->clearTitle();
        return;
    }
    bool ok = false;
    const int n = nn.toInt(&ok);
    const NozzleCellWidget* cell = ok ? panel_->cell(n) : nullptr;
    const char statusChar = cell ? core_.models().nozzles.cell(n).statusChar : 0;
    nozzleMenu_->prepare(nn, editing, cell && cell->wirelessShown(), statusChar);
    // At the pointer, or at the cell when the keyboard chose it.
    const bool pointed = cell && cell->rect().contains(cell->mapFromGlobal(QCursor::pos()));
    nozzleMenu_->popup(pointed || !cell ? QCursor::pos() : cell->mapToGlobal(cell->rect().center()));
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && app_.test(ApplicationState::kPickMode)) {
        // Cancels an inversion waiting for its second nozzle.
        app_.set(ApplicationState::kPickMode, false);
        UserRequest& request = core_.session().requests().user;
        if (request.code == opcode::kInversion && !core_.session().flags().test(req::kUserRequest))
            request.clear();
        commands_->closeInversionQuestion();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

QMessageBox* MainWindow::showNotice(const QString& title, const QString& text, int icon, int autoCloseMs)
{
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
    QMessageBox* box = showNotice(QStringLiteral("QLNConsole"), text, QMessageBox::Critical);
    connect(box, &QMessageBox::finished, qApp, &QApplication::quit);
}

void MainWindow::serialPortFailed()
{
    setMenuState(MenuState::Disconnected);
    showMessageWindow(QStringLiteral("Erro Conexão"),
                      QStringLiteral("Problema ao se conectar a Porta Serial!\nVerifique se a porta é correta!"), 2500,
                      true, {}, QString(), {}, QStringLiteral("Ok"), MessageWindow::kError);
}

void MainWindow::identified(const Identification& id, bool newDevice)
{
    if (newDevice)
        files_.deviceLogFolder = makeDeviceLogFolder(files_, id.deviceKey);
}

void MainWindow::firmwareUpgradeNeeded()
{
    showMessageWindow(
        QStringLiteral("Atualização de Firmware"), QStringLiteral("O firmware do equipamento deve ser atualizado!"), 0,
        false, {}, QString(),
        [this] {
            messageWindow_->close();
            if (!windows_.present(QStringLiteral("TFrm_Firmware")))
                showStatusMessage(notAvailableText(), rgb::kOrange, 5000);
        },
        QStringLiteral("Atualizar"), MessageWindow::kWarning);
}

} // namespace qln
