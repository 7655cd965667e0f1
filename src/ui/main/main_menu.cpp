// The main window's menu bar and tool bar: every item in its order, with its
// picture, hint and accelerator; the enabling of each item in the three
// connection states; the gates of the tool buttons and where their windows
// appear.

#include "session/firmware_gates.h"
#include "ui/main/main_window.h"

#include "ui/main/escape_closer.h"
#include "ui/main/notice.h"
#include "ui/main/operator_commands.h"

#include <QAction>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <array>

namespace qln {

namespace {

// Property holding the enabling the connection-state table asks for. It is absent on items the
// table never touched.
constexpr char kWanted[] = "qlnWanted";
// Property holding whether the item may act at all. It is set true by markAvailable and false by
// markUnavailable.
constexpr char kAvailable[] = "qlnAvailable";
// Property holding the item's hint, kept apart so the tooltip can switch between hint and reason.
constexpr char kHint[] = "qlnHint";
// Property holding why the state table turned the item off. It is empty while the table wants the
// item on.
constexpr char kWhyOff[] = "qlnWhyOff";
// Property marking that a window has already been shown maximized once.
constexpr char kShownOnce[] = "qlnShownOnce";

// A picture read from its file only when it is first drawn or measured: a
// menu's pictures cost nothing until the menu opens.
class DeferredIcon : public QIconEngine {
public:
    // The constructor only stores the path. No file is touched until icon() runs.
    explicit DeferredIcon(QString path) : path_(std::move(path)) { }

    // Every drawing and measuring entry goes through icon(), so whichever comes first reads the
    // file.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Our own pictures are there; whether one reads is known once it is read.
    bool isNull() override { return read_ && icon_.isNull(); }
    // One fixed key for all deferred pictures.
    QString key() const override { return QStringLiteral("qln-deferred"); }
    // A clone starts unread and reads the file again on its own first use. The already-read
    // picture is not carried over.
    QIconEngine* clone() const override { return new DeferredIcon(path_); }

private:
    // read_ is set even when loading gives a null icon, so a missing file is not retried and
    // isNull then reports true.
    QIcon& icon()
    {
        if (!read_) {
            icon_ = QIcon(path_);
            read_ = true;
        }
        return icon_;
    }

    QString path_;
    QIcon icon_;
    bool read_ = false;
};

QIcon picture(const char* name)
{
    // The name maps to an SVG in the resources; for example, "sair" gives ":/icons/sair.svg".
    return QIcon(new DeferredIcon(QStringLiteral(":/icons/") + QString::fromLatin1(name) + QStringLiteral(".svg")));
}

// Enabling of the menu items and tool buttons in the three connection states
// (disconnected, connected, connected with certificate); -1 leaves the item
// as it is.
struct StateRow {
    const char* name;
    // Indexed by the MenuState value: 1 means on, 0 means off, -1 means left untouched.
    std::array<int, 3> on;
};

// For example, Mnu_Colar {0, 1, -1} is off when disconnected, on when connected, and keeps its
// previous enabling, reason and wanted value in the certificate state.
constexpr StateRow kStateRows[] = {
    {"Mnu_Desconectar", {0, 1, 1}},
    {"Mnu_ConectarEthernet", {1, 0, 0}},
    {"Mnu_ConectarRS232", {1, 0, 0}},
    {"Mnu_Certificado", {-1, 1, 1}},
    {"Mnu_CarregarArquivo", {1, 1, 1}},
    {"Mnu_Logoff", {0, 0, 1}},
    {"Mnu_Copiar", {1, 0, 1}},
    {"Mnu_Colar", {0, 1, -1}},
    {"Mnu_Bloquear", {0, 0, 1}},
    {"Mnu_Desbloquear", {0, 0, 1}},
    {"Mnu_Protocolo", {0, 0, 1}},
    {"Mnu_Desligamento", {0, 0, 1}},
    {"Mnu_Rede", {0, 0, 1}},
    {"Mnu_Janelas", {0, 1, 1}},
    {"Mnu_Ativacoes", {0, 0, 1}},
    {"Mnu_Ponteiros", {0, 0, 1}},
    {"Mnu_Configuracao", {0, 0, 1}},
    {"Tb_Abastecimentos", {0, 1, 1}},
    {"Tb_Informacoes", {0, 1, 1}},
    {"Tb_Firmware", {0, 1, 1}},
    {"Tb_Arquivos", {0, 1, 1}},
    {"Tb_Identificadores", {0, 1, 1}},
    {"Tb_Diagnosticos", {0, 0, 1}},
    {"Tb_Terminal", {0, 0, 1}},
    {"Tb_Wireless", {0, 0, 1}},
    {"Tb_Configuracao", {0, 0, 1}},
    {"Tb_Visualizacao", {0, 1, 1}},
    {"Tb_Vantorell", {0, 0, 1}},
    {"Tb_Downloads", {0, 1, 1}},
    {"Tb_Atualizacao", {1, 1, 1}},
    // The "Janelas" items follow their tool buttons.
    {"Mnu_JanAbastecimentos", {0, 1, 1}},
    {"Mnu_JanTerminal", {0, 0, 1}},
    {"Mnu_JanDiagnosticos", {0, 0, 1}},
    {"Mnu_JanArquivos", {0, 1, 1}},
};

// Why an item is off in a connection state.
QString whyOff(std::size_t column)
{
    // Column 0 asks for a connection and every other column asks for edit mode. For example,
    // Mnu_Logoff off in column 1 says "Disponível no modo edição".
    return column == 0 ? QStringLiteral("Disponível com o concentrador conectado")
                       : QStringLiteral("Disponível no modo edição");
}

// The "Janelas" items and the tool buttons they press.
struct Mirror {
    const char* item;
    const char* toolButton;
};
// Used both ways: attaching a tool button makes its item available, and activating an item runs
// the button's run.
constexpr Mirror kMirrors[] = {
    {"Mnu_JanAbastecimentos", "Tb_Abastecimentos"},
    {"Mnu_JanTerminal", "Tb_Terminal"},
    {"Mnu_JanDiagnosticos", "Tb_Diagnosticos"},
    {"Mnu_JanArquivos", "Tb_Arquivos"},
};

} // namespace

// ------------------------------------------------------------------ items

void MainWindow::markUnavailable(QAction* a)
{
    // The wanted value is kept, so a later markAvailable can restore the enabling the state table
    // asked for. The tooltip switches to the not-available text, which showWhy leaves alone while
    // the item is unavailable.
    a->setProperty(kAvailable, false);
    a->setToolTip(notAvailableText());
    a->setEnabled(false);
}

void MainWindow::markAvailable(QAction* a)
{
    a->setProperty(kAvailable, true);
    // An item the state table never touched has no wanted value and comes on as soon as it is
    // available.
    const QVariant wanted = a->property(kWanted);
    a->setEnabled(!wanted.isValid() || wanted.toBool());
    showWhy(a);
}

QAction* MainWindow::addItem(QMenu* menu, const char* name, const QString& caption, const char* icon, bool available,
                             const QString& hint, const QKeySequence& shortcut)
{
    // A null menu puts the item on the tool bar, so toolBar_ must already exist for those calls.
    QAction* a = menu ? menu->addAction(caption) : toolBar_->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (icon)
        a->setIcon(picture(icon));
    if (!hint.isEmpty()) {
        a->setProperty(kHint, hint);
        a->setStatusTip(hint);
    }
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    // actions_ maps the object name to the action. Every later lookup, the state table and the
    // mirrors all go through these names.
    actions_.insert(a->objectName(), a);
    // Whatever a feature attaches to the item runs through its gate.
    const QString itemName = a->objectName();
    // Every trigger goes through activate, which redirects mirrored items, runs the gate and calls
    // whatever run was attached later. Until then the trigger does nothing.
    connect(a, &QAction::triggered, this, [this, itemName] { activate(itemName); });
    if (available)
        markAvailable(a);
    else
        markUnavailable(a);
    return a;
}

QMenu* MainWindow::addMenu(QMenu* parent, const char* name, const QString& caption, const char* icon)
{
    // Submenus are owned by their parent menu and top menus by the window.
    auto* m = new QMenu(caption, parent ? static_cast<QWidget*>(parent) : this);
    m->setObjectName(QString::fromLatin1(name));
    m->setToolTipsVisible(true);
    // The menu action gets the menu's name, so a row such as Mnu_Protocolo in the state table
    // enables or disables the whole menu.
    m->menuAction()->setObjectName(m->objectName());
    if (icon)
        m->setIcon(picture(icon));
    actions_.insert(m->objectName(), m->menuAction());
    if (parent)
        parent->addMenu(m);
    else
        menuBar()->addMenu(m);
    return m;
}

void MainWindow::buildMenus()
{
    using K = QKeySequence;
    const auto s = [](const char* text) { return QString::fromUtf8(text); };

    QMenu* start = addMenu(nullptr, "Mnu_Iniciar", s("&Iniciar"));
    // These start-menu items are wired directly to their handlers. They are built available and
    // are still routed through activate as well.
    connect(addItem(start, "Mnu_Desconectar", s("&Desconectar"), "desconectar", true, {}, K(s("Ctrl+Shift+D"))),
            &QAction::triggered, this, &MainWindow::disconnectLink);
    connect(
        addItem(start, "Mnu_ConectarEthernet", s("Conectar &Ethernet"), "conectar_ethernet", true, {}, K(s("Ctrl+E"))),
        &QAction::triggered, this, [this] { Q_EMIT connectRequested(false); });
    connect(addItem(start, "Mnu_ConectarRS232", s("Conectar &RS-232"), "conectar_rs232", true, {}, K(s("Ctrl+R"))),
            &QAction::triggered, this, [this] { Q_EMIT connectRequested(true); });
    start->addSeparator();
    QAction* quit = addItem(start, "Mnu_Sair", s("&Sair"), "sair", true, {}, K(s("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* cert = addMenu(nullptr, "Mnu_Certificado", s("&Certificado"));
    // Items created with available = false stay off until a feature attaches a run to them.
    addItem(cert, "Mnu_CarregarArquivo", s("&Carregar de arquivo"), "carregar_certificado", false, {}, K(s("Ctrl+O")));
    addItem(cert, "Mnu_Logoff", s("&Logoff"), "logoff", false);
    addItem(cert, "Mnu_Copiar", s("C&opiar"), "copiar", false, {}, K(s("Ctrl+Shift+C")));
    addItem(cert, "Mnu_Colar", s("Col&ar"), "colar", false, {}, K(s("Ctrl+Shift+V")));
    cert->addSeparator();
    addItem(cert, "Mnu_Bloquear", s("&Bloquear"), "bloquear", false);
    addItem(cert, "Mnu_Desbloquear", s("&Desbloquear"), "desbloquear", false);

    // The protocol items are told apart by their hints.
    QMenu* protocol = addMenu(nullptr, "Mnu_Protocolo", s("&Protocolo"));
    addItem(protocol, "Mnu_ProtDelmaravic", s("&Delmaravic"), "protocolo_delmaravic", false, s("Delmaravic"));
    addItem(protocol, "Mnu_ProtCBC", s("&CBC"), "protocolo_cbc", false, s("CBC"));
    // The CPI item carries the hint "PAM", the name the protocol choice is matched by.
    addItem(protocol, "Mnu_ProtCPI", s("C&PI"), "protocolo_cpi", false, s("PAM"));
    addItem(protocol, "Mnu_ProtDesativar", s("D&esativar"), "protocolo_desativar", false, s("Desativar"));
    protocol->addSeparator();
    addItem(protocol, "Mnu_ProtAjuda", s("&Ajuda"), "ajuda", false);

    QMenu* power = addMenu(nullptr, "Mnu_Desligamento", s("&Desligamento"));
    addItem(power, "Mnu_Desligar", s("&Desligar equipamento"), "desligar", false);
    addItem(power, "Mnu_Reiniciar", s("&Reiniciar equipamento"), "reiniciar", false);
    QMenu* key = addMenu(power, "Mnu_Tecla", s("&Tecla"), "tecla");
    addItem(key, "Mnu_PermitirDesligamento", s("&Permitir desligamento"), "permitir_desligamento", false);
    addItem(key, "Mnu_NaoPermitirDesligamento", s("&Não permitir desligamento"), "nao_permitir_desligamento", false);

    QMenu* network = addMenu(nullptr, "Mnu_Rede", s("&Rede"));
    addItem(network, "Mnu_AlterarIp", s("Alterar &Ip"), "alterar_ip", false);
    // Built but hidden; the items still take part in attaching and gating.
    addItem(network, "Mnu_RedeConfiguracoes", s("&Configurações"), "configuracao", false)->setVisible(false);
    addItem(network, "Mnu_ServidorRemoto", s("&Servidor Remoto"), "servidor_remoto", false)->setVisible(false);

    QMenu* windows = addMenu(nullptr, "Mnu_Janelas", s("&Janelas"));
    addItem(windows, "Mnu_JanAbastecimentos", s("&Abastecimentos"), "abastecimentos", false, {}, K(s("Ctrl+1")));
    addItem(windows, "Mnu_JanTerminal", s("&Terminal"), "terminal", false, {}, K(s("Ctrl+2")));
    addItem(windows, "Mnu_JanDiagnosticos", s("&Diagnósticos"), "diagnosticos", false, {}, K(s("Ctrl+3")));
    addItem(windows, "Mnu_JanArquivos", s("A&rquivos"), "arquivos", false, {}, K(s("Ctrl+4")));

    QMenu* pointers = addMenu(nullptr, "Mnu_Ponteiros", s("Pon&teiros"));
    addItem(pointers, "Mnu_Sincronizar", s("&Sincronizar"), "sincronizar", false,
            s("Função permite que apenas novos abastecimentos sejam informados para o Software"));
    pointers->addSeparator();
    addItem(pointers, "Mnu_PonteirosAjuda", s("&Ajuda"), "ajuda", false);

    QMenu* config = addMenu(nullptr, "Mnu_Configuracao", s("C&onfiguração"));
    addItem(config, "Mnu_Limpar", s("&Limpar"), "limpar", false);

    QMenu* activations = addMenu(nullptr, "Mnu_Ativacoes", s("&Ativações"));
    QMenu* meter = addMenu(activations, "Mnu_Medidor", s("&Medidor"), "medidor");
    addItem(meter, "Mnu_AtivarReconciliacao", s("&Ativar Reconciliação Medidor"), "ativar_reconciliacao", false);
    addItem(meter, "Mnu_DesativarReconciliacao", s("&Desativar Reconciliação Medidor"), "desativar_reconciliacao",
            false);
    QMenu* price = addMenu(activations, "Mnu_SelecaoPreco", s("&Selecão de Preço TGA"), "preco");
    addItem(price, "Mnu_AtivarSelecaoPreco", s("&Ativar Selecão de Preço TGA"), "ativar_preco", false);
    addItem(price, "Mnu_DesativarSelecaoPreco", s("&Desativar Selecão de Preço TGA"), "desativar_preco", false);

    // "Sobre" is a command of the menu bar itself, shown by its caption (a
    // menu bar draws an item's picture in place of its text).
    QAction* about = menuBar()->addAction(s("&Sobre"));
    about->setObjectName(QStringLiteral("Mnu_Sobre"));
    // The platform's standard help key opens "Sobre".
    about->setShortcut(K(K::HelpContents));
    actions_.insert(about->objectName(), about);
    connect(about, &QAction::triggered, this, [this] { activate(QStringLiteral("Mnu_Sobre")); });
    // "Sobre" stays off until a feature attaches its run.
    markUnavailable(about);
}

void MainWindow::buildToolBar()
{
    // toolBar_ is set before any addItem with a null menu below uses it.
    toolBar_ = addToolBar(QStringLiteral("Ferramentas"));
    toolBar_->setObjectName(QStringLiteral("ToolBar_Principal"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(32, 32));
    const struct {
        const char* name;
        const char* caption;
        const char* icon;
        const char* hint;
        const char* shortcut;
    } buttons[] = {
        {"Tb_Abastecimentos", "Abastecimentos", "abastecimentos", "Leitura de abastecimentos armazenados", ""},
        {"Tb_Informacoes", "Informações", "informacoes", "Dados de versão do equipamento", "Ctrl+I"},
        {"Tb_Firmware", "Firmware", "firmware", "", ""},
        {"Tb_Arquivos", "Arquivos", "arquivos", "Download de arquivos de dados", ""},
        {"Tb_Identificadores", "Identificadores", "identificadores", "Manipulação de identificadores", "Ctrl+5"},
        {"Tb_Diagnosticos", "Diagnósticos", "diagnosticos", "Diagnóstico da instalação", ""},
        {"Tb_Terminal", "Terminal", "terminal", "Terminal de comandos", ""},
        {"Tb_Wireless", "Wireless", "wireless", "", "Ctrl+6"},
        {"Tb_Configuracao", "Configuração", "configuracao", "", "Ctrl+7"},
        {"Tb_Visualizacao", "Visualização", "visualizacao", "", "Ctrl+G"},
        {"Tb_Vantorell", "Vantorell", "vantorell", "", ""},
        {"Tb_Downloads", "Downloads", "downloads", "", ""},
        {"Tb_Atualizacao", "Atualização", "atualizacao", "", ""},
    };
    for (const auto& b : buttons) {
        // Only the view toggle is available at build time. Every other button waits for its window
        // to be attached.
        const bool view = QLatin1String(b.name) == QLatin1String("Tb_Visualizacao");
        addItem(nullptr, b.name, QString::fromUtf8(b.caption), b.icon, view, QString::fromUtf8(b.hint),
                QKeySequence(QString::fromLatin1(b.shortcut)));
    }
    action(QStringLiteral("Tb_Downloads"))->setVisible(false);
    // The update button appears only through setUpdateOffered.
    action(QStringLiteral("Tb_Atualizacao"))->setVisible(false);

    QAction* view = action(QStringLiteral("Tb_Visualizacao"));
    view->setCheckable(true);
    // The view toggle shows or hides viewPanel_ directly, so viewPanel_ must exist before the
    // first toggle.
    connect(view, &QAction::toggled, this, [this](bool on) { viewPanel_->setVisible(on); });
}

// ------------------------------------------------------------ attaching

void MainWindow::attachWindow(QWidget* window, std::initializer_list<const char*> actionNames)
{
    // The window starts hidden and is registered, so attachItems and presentTool can find it by
    // name.
    window->hide();
    windows_.add(window);
    // QPointer makes a deleted window turn the run into a no-op instead of a dangling call.
    QPointer<QWidget> target(window);
    for (const char* name : actionNames) {
        const QString itemName = QString::fromLatin1(name);
        attachAction(name, [this, target, itemName] {
            if (target)
                presentTool(target, itemName);
        });
    }
}

void MainWindow::attachItems(const QString& windowName, std::initializer_list<const char*> actionNames)
{
    for (const char* name : actionNames) {
        const QString itemName = QString::fromLatin1(name);
        // The window is looked up by name at each trigger, so the run works with a window
        // registered after attaching. If no window has that name, nothing happens.
        attachAction(name, [this, windowName, itemName] {
            if (QWidget* window = windows_.find(windowName))
                presentTool(window, itemName);
        });
    }
}

void MainWindow::attachAction(const char* actionName, std::function<void()> run)
{
    const QString name = QString::fromLatin1(actionName);
    QAction* a = action(name);
    // An unknown action name is ignored without error.
    if (!a)
        return;
    // Attaching is what makes an item available. Its final enabling still follows the wanted
    // state.
    markAvailable(a);
    runs_.insert(name, std::move(run));
    // The "Janelas" item of a tool button comes with it.
    for (const Mirror& m : kMirrors) {
        if (name == QLatin1String(m.toolButton)) {
            if (QAction* item = action(QString::fromLatin1(m.item)))
                markAvailable(item);
        }
    }
}

QString MainWindow::toolButtonOf(const QString& windowsItem)
{
    for (const Mirror& m : kMirrors) {
        if (windowsItem == QLatin1String(m.item))
            return QString::fromLatin1(m.toolButton);
    }
    // An empty result means the name is not a "Janelas" item.
    return {};
}

void MainWindow::activate(const QString& name)
{
    QString target = name;
    // A "Janelas" item presses its tool button.
    if (const QString button = toolButtonOf(name); !button.isEmpty() && runs_.contains(button))
        target = button;
    const auto it = runs_.constFind(target);
    if (it == runs_.constEnd() || !*it)
        return;
    // A refused gate has already shown its own message.
    if (!gate(target))
        return;
    const std::function<void()> run = *it; // the run may attach or detach others
    run();
}

bool MainWindow::gate(const QString& name)
{
    // Every "Tb_" name except the view toggle and the update button needs a connection.
    const bool toolButton = name.startsWith(QLatin1String("Tb_")) && name != QLatin1String("Tb_Visualizacao")
                            && name != QLatin1String("Tb_Atualizacao");
    // A "Janelas" item reaches this check under its own name only when its button has no run.
    const bool windowsItem = !toolButtonOf(name).isEmpty();
    if ((toolButton || windowsItem) && !core_.session().connected()) {
        // The red status message lasts 2000 ms.
        showStatusMessage(OperatorCommands::noConnectionText(), rgb::kRed, 2000);
        return false;
    }
    // Vantorell additionally needs a firmware number of at least fw::kVantorellWindow, read from
    // the device identification.
    if (name == QLatin1String("Tb_Vantorell")
        && core_.models().device.identification().firmwareNumber < fw::kVantorellWindow) {
        showNotice(QStringLiteral("Informações Vantorell"),
                   QStringLiteral("Opção indisponível para sua versão de firmware.\r\n Por favor atualize seu "
                                  "equipamento.\r\n"),
                   QMessageBox::Warning);
        return false;
    }
    return true;
}

MainWindow::Placement MainWindow::placementFor(const QString& name)
{
    static const QHash<QString, Placement> table{
        {QStringLiteral("Tb_Abastecimentos"), Placement::TopLeft},
        {QStringLiteral("Tb_Informacoes"), Placement::BackgroundLeft},
        {QStringLiteral("Tb_Firmware"), Placement::BackgroundLeft},
        {QStringLiteral("Tb_Arquivos"), Placement::TopLeft},
        {QStringLiteral("Tb_Identificadores"), Placement::Origin},
        {QStringLiteral("Tb_Diagnosticos"), Placement::TopLeft},
        {QStringLiteral("Tb_Terminal"), Placement::Origin},
        {QStringLiteral("Tb_Wireless"), Placement::BackgroundLeft},
        {QStringLiteral("Tb_Configuracao"), Placement::BackgroundLeft},
        {QStringLiteral("Tb_Vantorell"), Placement::BackgroundLeft},
        {QStringLiteral("Tb_Downloads"), Placement::BackgroundRight},
    };
    // Names not listed, including "Janelas" items and the view toggle, get None, and place leaves
    // those windows where they are.
    return table.value(name, Placement::None);
}

void MainWindow::presentTool(QWidget* window, const QString& name)
{
    // A controller's information has a window of its own, when there is one.
    if (name == QLatin1String("Tb_Informacoes") && core_.session().orvanel()) {
        if (QWidget* controller = windows_.find(QStringLiteral("Form_InformacoesOrvanel")))
            window = controller;
    }
    // Placement and the cloud read happen only when the window is hidden. A visible window is just
    // brought forward where it is.
    if (!window->isVisible()) {
        // Shown again: the Vantorell window reads the device's cloud state.
        if (name == QLatin1String("Tb_Vantorell")) {
            Intent read = makeIntent(IntentKind::ReadCloud, {}, QStringLiteral("Informações Vantorell"),
                                     QStringLiteral("janela principal"));
            // makeIntent's fields are overridden here so this read stays silent.
            read.internal = true; // a read of its own: nothing to say when it cannot go
            core_.session().submit(std::move(read));
        }
        // Arquivos is maximized only the first time it is shown. Later it is placed TopLeft like
        // any other window.
        if (name == QLatin1String("Tb_Arquivos") && !window->property(kShownOnce).toBool()) {
            window->setProperty(kShownOnce, true);
            window->showMaximized();
        } else {
            place(window, placementFor(name));
        }
    }
    WindowRegistry::present(window);
}

void MainWindow::place(QWidget* window, Placement placement)
{
    // Child widgets are not moved, and there is nothing to place against without a central widget.
    if (placement == Placement::None || !window->isWindow() || !centralWidget())
        return;
    // The background area is the part of the main window below the menus
    // and the tool bar.
    const QPoint origin = centralWidget()->mapToGlobal(QPoint(0, 0));
    switch (placement) {
    // TopLeft sits one pixel inside the corner of the background area.
    case Placement::TopLeft: window->move(origin + QPoint(1, 1)); break;
    case Placement::Origin:
    case Placement::BackgroundLeft: window->move(origin); break;
    case Placement::BackgroundRight:
        // Right-aligned inside the background area. For example, a central width of 1000 and a
        // window frame of 400 give x + 600. A wider window is clamped to x + 0.
        window->move(origin + QPoint(std::max(0, centralWidget()->width() - window->frameGeometry().width()), 0));
        break;
    case Placement::None: break;
    }
}

// ------------------------------------------------------------ the states

void MainWindow::showWhy(QAction* a)
{
    // An item that is off says why; one that is on says what it does.
    if (!a->property(kAvailable).toBool())
        return;
    const QString why = a->property(kWhyOff).toString();
    const QString hint = a->property(kHint).toString();
    // The reason wins over the hint, and the caption is the last fallback with its '&' removed;
    // for example, "C&opiar" shows "Copiar".
    a->setToolTip(!why.isEmpty() ? why : hint.isEmpty() ? QString(a->text()).remove(QLatin1Char('&')) : hint);
}

bool MainWindow::wantedEnabled(const QString& name) const
{
    const QAction* a = action(name);
    if (!a)
        return false;
    const QVariant wanted = a->property(kWanted);
    // Without a wanted value, the current enabling stands in.
    return wanted.isValid() ? wanted.toBool() : a->isEnabled();
}

void MainWindow::setMenuState(MenuState state)
{
    menuState_ = state;
    // The MenuState value is used as the column, so it must be 0, 1 or 2.
    const auto column = static_cast<std::size_t>(state);
    for (const StateRow& row : kStateRows) {
        QAction* a = action(QString::fromLatin1(row.name));
        const int on = row.on[column];
        if (!a || on < 0)
            continue;
        a->setProperty(kWanted, on == 1);
        a->setProperty(kWhyOff, on == 1 ? QString() : whyOff(column));
        const QVariant available = a->property(kAvailable);
        // An item is enabled only when the table wants it on and it is available. An unattached
        // item stays off whatever the table says.
        a->setEnabled(on == 1 && (!available.isValid() || available.toBool()));
        showWhy(a);
    }
    // The signal is emitted only after every row has been applied.
    Q_EMIT menuStateChanged(state);
}

void MainWindow::setUpdateOffered(bool offered)
{
    // The offer is recorded in the application state as well as on the button.
    app_.set(ApplicationState::kUpdateAvailable, offered);
    action(QStringLiteral("Tb_Atualizacao"))->setVisible(offered);
}

} // namespace qln
