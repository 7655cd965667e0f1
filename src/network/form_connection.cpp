#include "network/form_connection.h"

#include "platform/version.h"

#include "session/console_core.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

namespace {

const QString kAllOk = QStringLiteral("\tTudo OK!!! Clique no botão 'Conectar'");
const QString kBadDeviceAddress = QStringLiteral("Erro. Endereço do dispositivo é inválido...");
const QString kNoLocalAddress = QStringLiteral("Erro. Não foi possível capturar o IP Local deste computador...");
const QString kLoopbackOnlyAddress =
    QStringLiteral("Erro. Neste modo o console conecta apenas a este computador (endereços 127.x.x.x)...");
const QString kNoPorts = QStringLiteral("<- Nenhuma porta foi encontrada...");
const QString kBadPortName = QStringLiteral("Erro. Nome de porta inválido: digite um nome como ttyUSB0 ou um caminho como /dev/ttyUSB0...");
const QString kPortNotFound = QStringLiteral("Erro. A porta %1 não existe ou não é uma porta serial...");

constexpr std::uint32_t kStatusOrange = 0xFF8C00;   // RGB 255,140,0
constexpr int kColumnWidths[7] = {80, 90, 80, 60, 70, 40, 90};

QString differentNetworkText(const QString& local, const QString& device)
{
    return QStringLiteral("AVISO: O seu computador e o disposito target estão em uma faixa IP diferente... "
                          "Recomanda-se que você modifique o IP do seu \r\nPC (através das configurações de rede) "
                          "ou altere o IP do equipamento (campo configurações ao lado)\r\n\t\tSeu PC: ")
           + local + QStringLiteral("     Equipamento: ") + device;
}

void setTextColour(QWidget* w, std::uint32_t rgb)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(static_cast<QRgb>(rgb)));
    p.setColor(QPalette::Text, QColor::fromRgb(static_cast<QRgb>(rgb)));
    w->setPalette(p);
}

bool sameNetwork(const Ipv4Octets& a, const Ipv4Octets& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// An address a device may take: dotted, first and last octet not 0.
std::optional<Ipv4Octets> hostAddressOf(const QString& text)
{
    const auto ip = parseDottedIpv4(text);
    if (!ip || (*ip)[0] == 0 || (*ip)[3] == 0)
        return std::nullopt;
    return ip;
}

QPushButton* button(const QString& name, const QString& text)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    // Return in a field must not press whatever button happens to be first.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const QString& name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

// A port typed by hand: a plain device name ("ttyUSB0") or an absolute path.
bool plausiblePortText(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.:-]*$"));
    static const QRegularExpression path(QStringLiteral("^(/[A-Za-z0-9_.:+-]+)+$"));
    if (text.startsWith(QLatin1Char('/')))
        return path.match(text).hasMatch() && !text.contains(QLatin1String("/../"));
    return name.match(text).hasMatch();
}

} // namespace

// --------------------------------------------------------------- creation

FormConnection::FormConnection(ConsoleCore& core, NetTracker& tracker, QWidget* parent)
    : QDialog(parent), core_(core), tracker_(&tracker)
{
    build();
}

FormConnection::FormConnection(ConsoleCore& core, QWidget* parent)
    : QDialog(parent), core_(core), ownTracker_(std::make_unique<NetTracker>(core.clock())), tracker_(ownTracker_.get())
{
    build();
}

FormConnection::~FormConnection()
{
    if (tracker_)
        tracker_->disconnect(this);
}

void FormConnection::install()
{
    if (installed_)
        return;
    installed_ = true;
    Link& link = core_.link();
    connect(&link, &Link::connectionDialogRequested, this, &FormConnection::showConnectionDialog);
    connect(&link, &Link::connectionTextChanged, this, &FormConnection::setConnectionText);
    connect(&link, &Link::connectingPageRequested, this, &FormConnection::showConnectingPage);
    connect(&link, &Link::firstPageRequested, this, &FormConnection::showFirstPage);
    connect(&link, &Link::errorCodeLineChanged, this, &FormConnection::setErrorCodeLine);
    connect(&link, &Link::closingPageRequested, this, &FormConnection::showClosingPage);
    connect(&link, &Link::connectionDialogDone, this, &FormConnection::closeConnectionDialog);
}

void FormConnection::build()
{
    setObjectName(QStringLiteral("TFrm_Connect"));
    setWindowTitle(QStringLiteral("Conexão"));
    // The main window is out of reach while the dialog is shown; show() never
    // waits, so the session's timers keep running.
    setWindowModality(Qt::WindowModal);

    PC_Connect = new QStackedWidget(this);
    PC_Connect->setObjectName(QStringLiteral("PC_Connect"));
    PC_Connect->addWidget(buildHome());
    PC_Connect->addWidget(buildUart());
    PC_Connect->addWidget(buildEth());
    PC_Connect->addWidget(buildStart());
    PC_Connect->addWidget(buildFinish());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PC_Connect);

    Tmr_UartFind = new QTimer(this);
    Tmr_UartFind->setObjectName(QStringLiteral("Tmr_UartFind"));
    Tmr_UartFind->setInterval(kUartFindMs);
    connect(Tmr_UartFind, &QTimer::timeout, this, &FormConnection::Tmr_UartFindTimer);

    // The status label is emptied 5 s after its last message.
    Tmr_NetTrackerMessage = new QTimer(this);
    Tmr_NetTrackerMessage->setObjectName(QStringLiteral("Tmr_NetTrackerMessage"));
    Tmr_NetTrackerMessage->setSingleShot(true);
    Tmr_NetTrackerMessage->setInterval(kStatusLifeMs);
    connect(Tmr_NetTrackerMessage, &QTimer::timeout, this, &FormConnection::Tmr_NetTrackerMessageTimer);

    Tmr_NetTracker = new QTimer(this);
    Tmr_NetTracker->setObjectName(QStringLiteral("Tmr_NetTracker"));
    Tmr_NetTracker->setInterval(kTrackerTickMs);
    connect(Tmr_NetTracker, &QTimer::timeout, this, &FormConnection::tickTracker);
    Tmr_NetTracker->start();

    // Attaching to the tracker: an empty list, nothing awaited.
    tracker_->reset();
    connect(tracker_, &NetTracker::devicesChanged, this, &FormConnection::redrawGrid);
    connect(tracker_, &NetTracker::progressChanged, PB_NetTracker, &QProgressBar::setValue);
    connect(tracker_, &NetTracker::status, this, &FormConnection::showStatus);
    connect(tracker_, &NetTracker::awaitedDeviceFound, this, [this](int index) { selectGridRow(index, false); });
    connect(&core_.session(), &Session::connectedChanged, this, [this](bool up) {
        if (!up)
            return;
        hide();
        Q_EMIT connected();
    });

    Btn_EthConnect->setEnabled(!LEdt_IP->text().isEmpty());
    fillInterfaceList();
    setPage(Eth);
}

QWidget* FormConnection::buildHome()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("STS_HOME"));
    Btn_TypeSerial = button(QStringLiteral("Btn_TypeSerial"), QStringLiteral("      Serial"));
    Btn_TypeEth = button(QStringLiteral("Btn_TypeEth"), QStringLiteral("     Ethernet"));
    for (QPushButton* b : {Btn_TypeSerial, Btn_TypeEth})
        b->setMinimumSize(200, 80);
    connect(Btn_TypeSerial, &QPushButton::clicked, this, &FormConnection::Btn_TypeSerialClick);
    connect(Btn_TypeEth, &QPushButton::clicked, this, &FormConnection::Btn_TypeEthClick);

    // Continuing a saved connection needs the program's settings file, which
    // this console does not keep: the group stays disabled.
    GB_Continue = new QGroupBox(QStringLiteral("Continuar o programa"));
    GB_Continue->setObjectName(QStringLiteral("GB_Continue"));
    auto* g = new QGridLayout(GB_Continue);
    g->addWidget(button(QStringLiteral("Btn_LoadCfg"), QStringLiteral("Continuar")), 0, 0);
    CK_AutoContinue = new QCheckBox(QStringLiteral("Auto-Continuar"));
    CK_AutoContinue->setObjectName(QStringLiteral("CK_AutoContinue"));
    g->addWidget(CK_AutoContinue, 0, 1);
    int row = 1;
    for (const char* caption : {"Tipo:", "Conexão:", "Ender IP:", "MAC:", "Nº Série:"})
        g->addWidget(new QLabel(QString::fromUtf8(caption)), row++, 0);
    GB_Continue->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_TypeSerial);
    buttons->addWidget(Btn_TypeEth);
    auto* v = new QVBoxLayout(page);
    v->addLayout(buttons);
    v->addWidget(GB_Continue);
    v->addStretch();
    return page;
}

QWidget* FormConnection::buildUart()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("STS_UART"));
    RB_ConAuto = new QRadioButton(QStringLiteral("Gostaria que o QLNConsole procurasse a porta automaticamente."));
    RB_ConAuto->setObjectName(QStringLiteral("RB_ConAuto"));
    RB_ConManual = new QRadioButton(QStringLiteral("Vou selecionar a porta manualmente."));
    RB_ConManual->setObjectName(QStringLiteral("RB_ConManual"));
    RG_ConType = new QButtonGroup(page);
    RG_ConType->addButton(RB_ConAuto);
    RG_ConType->addButton(RB_ConManual);
    connect(RB_ConAuto, &QRadioButton::clicked, this, &FormConnection::RB_ConAutoClick);
    connect(RB_ConManual, &QRadioButton::clicked, this, &FormConnection::RB_ConManualClick);

    Lbl_COMs = label(QStringLiteral("Lbl_COMs"), QStringLiteral("2) Selecione uma das portas listadas:"));
    LB_COMs = new QListWidget;
    LB_COMs->setObjectName(QStringLiteral("LB_COMs"));
    connect(LB_COMs, &QListWidget::itemSelectionChanged, this, &FormConnection::LB_COMsClick);
    connect(LB_COMs, &QListWidget::itemDoubleClicked, this, &FormConnection::LB_COMsDblClick);
    Lbl_UartError = label(QStringLiteral("Lbl_UartError"), kNoPorts);
    setTextColour(Lbl_UartError, rgb::kRed);

    Lbl_TypedPort = label(QStringLiteral("Lbl_TypedPort"), QStringLiteral("Ou digite a porta:"));
    LEdt_Port = new QLineEdit;
    LEdt_Port->setObjectName(QStringLiteral("LEdt_Port"));
    LEdt_Port->setPlaceholderText(QStringLiteral("ttyUSB0 ou /dev/ttyUSB0"));
    connect(LEdt_Port, &QLineEdit::textEdited, this, &FormConnection::LEdt_PortChange);
    connect(LEdt_Port, &QLineEdit::returnPressed, this, [this] {
        if (Btn_UartConnect->isEnabled())
            Btn_UartConnectClick();
    });
    Lbl_PortCheck = label(QStringLiteral("Lbl_PortCheck"), QString());
    Lbl_PortCheck->setWordWrap(true);
    setTextColour(Lbl_PortCheck, rgb::kRed);

    Btn_UartConnect = button(QStringLiteral("Btn_UartConnect"), QStringLiteral("Conectar"));
    Btn_BackUartType = button(QStringLiteral("Btn_BackUartType"), QStringLiteral("Voltar"));
    connect(Btn_UartConnect, &QPushButton::clicked, this, &FormConnection::Btn_UartConnectClick);
    connect(Btn_BackUartType, &QPushButton::clicked, this, &FormConnection::Btn_BackUartTypeClick);

    auto* v = new QVBoxLayout(page);
    v->addWidget(label(QStringLiteral("Lbl_UartQuestion"), QStringLiteral("1) Como você gostaria de realizar a conexão serial?")));
    v->addWidget(RB_ConAuto);
    v->addWidget(RB_ConManual);
    v->addWidget(Lbl_COMs);
    auto* list = new QHBoxLayout;
    list->addWidget(LB_COMs);
    list->addWidget(Lbl_UartError, 0, Qt::AlignTop);
    v->addLayout(list);
    auto* typed = new QHBoxLayout;
    typed->addWidget(Lbl_TypedPort);
    typed->addWidget(LEdt_Port);
    v->addLayout(typed);
    v->addWidget(Lbl_PortCheck);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_BackUartType);
    buttons->addWidget(Btn_UartConnect);
    v->addLayout(buttons);
    return page;
}

QWidget* FormConnection::buildEth()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("STS_ETH"));

    SG_NetTracker = new QTableWidget(1, 7);
    SG_NetTracker->setObjectName(QStringLiteral("SG_NetTracker"));
    SG_NetTracker->setHorizontalHeaderLabels({QStringLiteral("Endereço IP"), QStringLiteral("Endereço MAC"),
                                              QStringLiteral("Nome (NetBios)"), QStringLiteral("Nr Série"),
                                              QStringLiteral("Máscara"), QStringLiteral("DHCP"), QStringLiteral("Gateway")});
    for (int c = 0; c < 7; ++c)
        SG_NetTracker->setColumnWidth(c, kColumnWidths[c]);
    SG_NetTracker->setMinimumWidth(520);
    SG_NetTracker->verticalHeader()->hide();
    SG_NetTracker->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_NetTracker->setSelectionMode(QAbstractItemView::SingleSelection);
    SG_NetTracker->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(SG_NetTracker, &QTableWidget::cellClicked, this, [this](int row, int) { SG_NetTrackerClick(row); });
    connect(SG_NetTracker, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { SG_NetTrackerDblClick(row); });
    // Moving through the rows with the keyboard chooses them as a click does.
    connect(SG_NetTracker, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (!refreshing_ && row >= 0 && row != previous && SG_NetTracker->hasFocus())
            SG_NetTrackerClick(row);
    });

    PB_NetTracker = new QProgressBar;
    PB_NetTracker->setObjectName(QStringLiteral("PB_NetTracker"));
    PB_NetTracker->setRange(0, 100);
    PB_NetTracker->setValue(0);
    Lbl_NetTracker = label(QStringLiteral("Lbl_NetTracker"), QString());
    Lbl_NetTracker->setWordWrap(true);
    Lbl_NetTrackerEmpty = label(QStringLiteral("Lbl_NetTrackerEmpty"), QStringLiteral("Nenhum dispositivo foi encontrado..."));
    Lbl_NetTrackerEmpty->hide();

    CB_Order = new QComboBox;
    CB_Order->setObjectName(QStringLiteral("CB_Order"));
    CB_Order->addItems({QStringLiteral("Número Série"), QStringLiteral("Endereço MAC"), QStringLiteral("Endereço IP"),
                        QStringLiteral("Versão"), QStringLiteral("Data"), QStringLiteral("Host (NetBios)")});
    CB_Order->setCurrentIndex(static_cast<int>(tracker_ ? tracker_->order() : NetTracker::Order::SerialNumber));
    connect(CB_Order, &QComboBox::currentIndexChanged, this, [this](int i) {
        tracker_->setOrder(static_cast<NetTracker::Order>(std::clamp(i, 0, 5)));
    });

    LB_Interfaces = new QListWidget;
    LB_Interfaces->setObjectName(QStringLiteral("LB_Interfaces"));
    LB_Interfaces->setMaximumHeight(70);
    LB_Interfaces->setToolTip(QStringLiteral("Marque as interfaces de rede em que o QLNConsole pode procurar dispositivos."));
    connect(LB_Interfaces, &QListWidget::itemChanged, this, &FormConnection::interfaceItemChanged);

    // Settings of the chosen device.
    GB_Cfg = new QGroupBox(QStringLiteral(" . : : Configurações : : . "));
    GB_Cfg->setObjectName(QStringLiteral("GB_Cfg"));
    CK_CfgDHCP = new QCheckBox(QStringLiteral("Obter IP automático"));
    CK_CfgDHCP->setObjectName(QStringLiteral("CK_CfgDHCP"));
    connect(CK_CfgDHCP, &QCheckBox::clicked, this, &FormConnection::CK_CfgDHCPClick);
    Lbl_CfgIP = label(QStringLiteral("Lbl_CfgIP"), QStringLiteral("IP:"));
    Lbl_CfgMask = label(QStringLiteral("Lbl_CfgMask"), QStringLiteral("Máscara:"));
    Lbl_CfgGateway = label(QStringLiteral("Lbl_CfgGateway"), QStringLiteral("Gateway:"));
    LEdt_CfgIP = new QLineEdit;
    LEdt_CfgIP->setObjectName(QStringLiteral("LEdt_CfgIP"));
    LEdt_CfgMask = new QLineEdit;
    LEdt_CfgMask->setObjectName(QStringLiteral("LEdt_CfgMask"));
    LEdt_CfgGateway = new QLineEdit;
    LEdt_CfgGateway->setObjectName(QStringLiteral("LEdt_CfgGateway"));
    for (QLineEdit* e : {LEdt_CfgIP, LEdt_CfgMask, LEdt_CfgGateway}) {
        e->setMaxLength(16);
        connect(e, &QLineEdit::textEdited, this, &FormConnection::checkConfigFields);
    }
    Lbl_CfgHost = label(QStringLiteral("Lbl_CfgHost"), QStringLiteral("Inv.: "));
    CB_CfgHost = new QComboBox;
    CB_CfgHost->setObjectName(QStringLiteral("CB_CfgHost"));
    CB_CfgHost->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                          QStringLiteral("E"), QStringLiteral("F")});
    CB_CfgHost->setCurrentIndex(-1);
    Btn_CfgChange = button(QStringLiteral("Btn_CfgChange"), QStringLiteral("Alterar"));
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("Restaurar Configuração"));
    connect(Btn_CfgChange, &QPushButton::clicked, this, &FormConnection::Btn_CfgChangeClick);
    connect(BitBtn1, &QPushButton::clicked, this, &FormConnection::BitBtn1Click);
    auto* cfg = new QGridLayout(GB_Cfg);
    cfg->addWidget(CK_CfgDHCP, 0, 0, 1, 2);
    cfg->addWidget(Lbl_CfgIP, 1, 0);
    cfg->addWidget(LEdt_CfgIP, 1, 1);
    cfg->addWidget(Lbl_CfgMask, 2, 0);
    cfg->addWidget(LEdt_CfgMask, 2, 1);
    cfg->addWidget(Lbl_CfgGateway, 3, 0);
    cfg->addWidget(LEdt_CfgGateway, 3, 1);
    cfg->addWidget(Lbl_CfgHost, 4, 0);
    cfg->addWidget(CB_CfgHost, 4, 1);
    cfg->addWidget(Btn_CfgChange, 5, 0);
    cfg->addWidget(BitBtn1, 5, 1);
    setCfgEnabled(false);

    Lbl_IP = label(QStringLiteral("Lbl_IP"), QStringLiteral("Endereço IP"));
    LEdt_IP = new QLineEdit;
    LEdt_IP->setObjectName(QStringLiteral("LEdt_IP"));
    LEdt_IP->installEventFilter(this);
    connect(LEdt_IP, &QLineEdit::textEdited, this, [this](const QString& text) {
        addressTyped_ = true;   // typing is entering the field
        LEdt_IPChange(text);
    });
    connect(LEdt_IP, &QLineEdit::returnPressed, this, [this] {
        if (Btn_EthConnect->isEnabled())
            Btn_EthConnectClick();
    });
    Cb_Port = new QComboBox;
    Cb_Port->setObjectName(QStringLiteral("Cb_Port"));
    for (int p : kTcpPorts)
        Cb_Port->addItem(QString::number(p), p);
    Cb_Port->setCurrentIndex(kDefaultPortItem);
    Lbl_myIP = label(QStringLiteral("Lbl_myIP"), QString());
    Lbl_myIP->hide();

    Btn_EthConnect = button(QStringLiteral("Btn_EthConnect"), QStringLiteral("Conectar"));
    Btn_BackEthType = button(QStringLiteral("Btn_BackEthType"), QStringLiteral("Voltar"));
    connect(Btn_EthConnect, &QPushButton::clicked, this, &FormConnection::Btn_EthConnectClick);
    connect(Btn_BackEthType, &QPushButton::clicked, this, &FormConnection::Btn_BackEthTypeClick);

    auto* v = new QVBoxLayout(page);
    v->addWidget(label(QStringLiteral("Lbl_EthQuestion"), QStringLiteral("1) Selecione um dos dispositivos listados:")));
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(SG_NetTracker);
    left->addWidget(Lbl_NetTrackerEmpty);
    left->addWidget(PB_NetTracker);
    auto* order = new QHBoxLayout;
    order->addWidget(label(QStringLiteral("Lbl_Order"), QStringLiteral("Ordenar por:")));
    order->addWidget(CB_Order);
    order->addStretch();
    left->addLayout(order);
    left->addWidget(label(QStringLiteral("Lbl_Interfaces"), QStringLiteral("Interfaces para a busca:")));
    left->addWidget(LB_Interfaces);
    top->addLayout(left, 1);
    top->addWidget(GB_Cfg);
    v->addLayout(top);
    v->addWidget(Lbl_NetTracker);
    auto* address = new QHBoxLayout;
    address->addWidget(Lbl_IP);
    address->addWidget(LEdt_IP);
    address->addWidget(label(QStringLiteral("Lbl_Port"), QStringLiteral("Porta Preferencial")));
    address->addWidget(Cb_Port);
    address->addWidget(Lbl_myIP);
    address->addStretch();
    address->addWidget(Btn_BackEthType);
    address->addWidget(Btn_EthConnect);
    v->addLayout(address);
    return page;
}

QWidget* FormConnection::buildStart()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("STS_START"));
    Lbl_ConnectionText = label(QStringLiteral("Lbl_ConnectionText"), QString());
    Lbl_ConnectionText->setWordWrap(true);
    Lbl_TcpErrorCode = label(QStringLiteral("Lbl_TcpErrorCode"), QString());
    Lbl_TcpErrorCode->setWordWrap(true);
    setTextColour(Lbl_TcpErrorCode, rgb::kRed);
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("Cancelar"));
    connect(BitBtn3, &QPushButton::clicked, this, &FormConnection::BitBtn3Click);
    auto* v = new QVBoxLayout(page);
    v->addWidget(label(QStringLiteral("Lbl_Connecting"), QStringLiteral("Conectando....")));
    v->addWidget(Lbl_ConnectionText);
    v->addWidget(Lbl_TcpErrorCode);
    v->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    v->addLayout(buttons);
    return page;
}

QWidget* FormConnection::buildFinish()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("STS_FINISH"));
    Lbl_ClosingText = label(QStringLiteral("Lbl_ClosingText"), QString());
    Lbl_ClosingText->setWordWrap(true);
    auto* v = new QVBoxLayout(page);
    v->addWidget(label(QStringLiteral("Lbl_Disconnecting"), QStringLiteral("Desconectando.....")));
    v->addWidget(Lbl_ClosingText);
    v->addStretch();
    return page;
}

// ------------------------------------------------------------------ pages

FormConnection::Page FormConnection::page() const
{
    return static_cast<Page>(PC_Connect->currentIndex());
}

void FormConnection::setPage(Page p)
{
    const int previous = PC_Connect->currentIndex();
    if (previous == p)
        return;
    PC_Connect->setCurrentIndex(p);
    if (previous == Uart)
        STS_UARTHide();
    if (previous == Eth)
        tracker_->stop();   // the Ethernet page is hidden
    if (p == Eth && isVisible())
        STS_ETHShow();
}

void FormConnection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The device used last is selected again when it shows up in the list.
    pendingSelect_ = core_.hw().hostAddress;
    if (page() == Eth)
        STS_ETHShow();
}

void FormConnection::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    STS_UARTHide();
    if (page() == Eth)
        tracker_->stop();
}

bool FormConnection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LEdt_IP && event->type() == QEvent::FocusIn)
        LEdt_IPEnter();
    return QDialog::eventFilter(watched, event);
}

void FormConnection::showHome()
{
    setPage(Home);
    if (!isVisible())
        show();
}

void FormConnection::showForSerial()
{
    if (isVisible()) {
        setPage(Uart);
        return;
    }
    Btn_TypeSerialClick();
    show();
}

void FormConnection::showForEthernet()
{
    if (isVisible()) {
        setPage(Eth);
        return;
    }
    Btn_TypeEthClick();
    show();
}

QString FormConnection::captionFor(int accessMode, Transport transport)
{
    const QString suffix = transport == Transport::Serial ? QStringLiteral("[SERIAL]") : QStringLiteral("[ETHERNET]");
    switch (accessMode) {
    case 1: return captionText() + QStringLiteral("| [MODO CONSULTA] | ") + suffix;
    case 2: return captionText() + QStringLiteral("| [MODO EDIÇÃO] | ") + suffix;
    default: return captionText() + QStringLiteral(" | ") + suffix;
    }
}

// ------------------------------------------------------------------- home

void FormConnection::Btn_TypeSerialClick()
{
    // The transport of the link object changes only when "Conectar" starts a
    // connection: a session that is up keeps running meanwhile.
    chosenTransport_ = Transport::Serial;
    RG_ConType->setExclusive(false);
    RB_ConAuto->setChecked(false);
    RB_ConManual->setChecked(false);
    RG_ConType->setExclusive(true);
    LB_COMs->clear();
    listedPorts_.clear();
    for (QWidget* w : {static_cast<QWidget*>(LB_COMs), static_cast<QWidget*>(Lbl_COMs), static_cast<QWidget*>(Lbl_TypedPort),
                       static_cast<QWidget*>(LEdt_Port), static_cast<QWidget*>(Lbl_PortCheck), static_cast<QWidget*>(Lbl_UartError)})
        w->hide();
    LEdt_Port->clear();
    Lbl_PortCheck->clear();
    Btn_UartConnect->setEnabled(false);
    Tmr_UartFind->stop();
    Q_EMIT captionChanged(captionFor(static_cast<int>(core_.session().accessMode()), Transport::Serial));
    setPage(Uart);
}

void FormConnection::Btn_TypeEthClick()
{
    chosenTransport_ = Transport::Tcp;
    Q_EMIT captionChanged(captionFor(static_cast<int>(core_.session().accessMode()), Transport::Tcp));
    // The grid starts empty and is drawn again from the live list.
    refreshing_ = true;
    SG_NetTracker->clearContents();
    SG_NetTracker->setRowCount(1);
    refreshing_ = false;
    gridDirty_ = true;
    Btn_EthConnect->setEnabled(false);
    tracker_->start();
    setPage(Eth);
}

// ------------------------------------------------------------ serial page

QList<PortInfo> FormConnection::currentPorts()
{
    if (portSource_)
        return portSource_->ports().value_or(QList<PortInfo>{});
    core_.portSource().setExtraPorts(extraPorts_);
    return core_.portSource().ports().value_or(QList<PortInfo>{});
}

void FormConnection::fillPortList(const QList<PortInfo>& ports)
{
    const QListWidgetItem* selected = LB_COMs->currentItem();
    const QString keep = selected && selected->isSelected() ? selected->data(Qt::UserRole).toString() : QString();
    LB_COMs->blockSignals(true);
    LB_COMs->clear();
    listedPorts_ = ports;
    for (const PortInfo& p : ports) {
        const QString suffix = p.kind == kOnBoardPortKind ? QStringLiteral(" (Porta Física)") : QStringLiteral(" (Porta Virtual)");
        auto* item = new QListWidgetItem(p.name + suffix, LB_COMs);
        item->setData(Qt::UserRole, p.name);
    }
    LB_COMs->setCurrentRow(-1);
    // A port the operator had chosen stays chosen while it is listed.
    if (!keep.isEmpty()) {
        for (int i = 0; i < LB_COMs->count(); ++i) {
            if (LB_COMs->item(i)->data(Qt::UserRole).toString() == keep)
                LB_COMs->setCurrentRow(i);
        }
    }
    LB_COMs->blockSignals(false);
    Lbl_UartError->setVisible(ports.isEmpty());
    updateUartConnect();
}

void FormConnection::RB_ConAutoClick()
{
    core_.session().flags().clear(req::kManualSerial);
    for (QWidget* w : {static_cast<QWidget*>(LB_COMs), static_cast<QWidget*>(Lbl_COMs), static_cast<QWidget*>(Lbl_TypedPort),
                       static_cast<QWidget*>(LEdt_Port), static_cast<QWidget*>(Lbl_PortCheck), static_cast<QWidget*>(Lbl_UartError)})
        w->hide();
    Tmr_UartFind->stop();
    Btn_UartConnect->setEnabled(true);
}

void FormConnection::RB_ConManualClick()
{
    LB_COMs->clear();
    listedPorts_.clear();
    core_.session().flags().set(req::kManualSerial);
    fillPortList(currentPorts());
    LB_COMs->setCurrentRow(-1);
    Tmr_UartFind->start();
    for (QWidget* w : {static_cast<QWidget*>(LB_COMs), static_cast<QWidget*>(Lbl_COMs), static_cast<QWidget*>(Lbl_TypedPort),
                       static_cast<QWidget*>(LEdt_Port), static_cast<QWidget*>(Lbl_PortCheck)})
        w->show();
    updateUartConnect();
}

void FormConnection::updateUartConnect()
{
    if (!RB_ConManual->isChecked()) {
        Btn_UartConnect->setEnabled(RB_ConAuto->isChecked());
        return;
    }
    const QListWidgetItem* item = LB_COMs->currentItem();
    const bool listed = item && item->isSelected();
    const QString typed = LEdt_Port->text().trimmed();
    Btn_UartConnect->setEnabled(listed || (!typed.isEmpty() && plausiblePortText(typed)));
}

void FormConnection::LB_COMsClick()
{
    const QListWidgetItem* item = LB_COMs->currentItem();
    if (item && item->isSelected() && !LEdt_Port->text().isEmpty()) {
        // One choice at a time: the list wins over a typed port.
        LEdt_Port->clear();
        Lbl_PortCheck->clear();
    }
    updateUartConnect();
}

void FormConnection::LB_COMsDblClick()
{
    LB_COMsClick();
    if (Btn_UartConnect->isEnabled())
        Btn_UartConnectClick();
}

void FormConnection::LEdt_PortChange()
{
    const QString typed = LEdt_Port->text().trimmed();
    if (!typed.isEmpty())
        LB_COMs->clearSelection();
    Lbl_PortCheck->setText(typed.isEmpty() || plausiblePortText(typed) ? QString() : kBadPortName);
    updateUartConnect();
}

QString FormConnection::chosenPort(QString* error) const
{
    error->clear();
    const QListWidgetItem* item = LB_COMs->currentItem();
    if (item && item->isSelected())
        return item->data(Qt::UserRole).toString();
    const QString typed = LEdt_Port->text().trimmed();
    if (typed.isEmpty())
        return {};
    if (!plausiblePortText(typed)) {
        *error = kBadPortName;
        return {};
    }
    for (const PortInfo& p : listedPorts_) {
        if (p.name == typed)
            return typed;
    }
    // Not listed: it must be a terminal device this computer has.
    const QString path = serialDevicePath(typed);
    if (!isTerminalDevice(path)) {
        *error = kPortNotFound.arg(path);
        return {};
    }
    return path;
}

void FormConnection::Btn_UartConnectClick()
{
    const bool manual = RB_ConManual->isChecked();
    QString port;
    if (manual) {
        QString error;
        port = chosenPort(&error);
        if (port.isEmpty()) {
            Lbl_PortCheck->setText(error.isEmpty() ? kBadPortName : error);
            Lbl_PortCheck->show();
            Btn_UartConnect->setEnabled(false);
            return;
        }
        // A name the core does not list (another port source) is opened by
        // its device path.
        const std::optional<QList<PortInfo>> system = core_.portSource().ports();
        const bool known = system && std::any_of(system->cbegin(), system->cend(), [&](const PortInfo& p) { return p.name == port; });
        if (!known)
            port = serialDevicePath(port);
    } else if (!RB_ConAuto->isChecked()) {
        return;
    }
    ComHw& hw = core_.hw();
    hw.setLogFlag(ComHw::kLogEnabled, true);
    hw.setLogFlag(ComHw::kManualPort, manual);
    chosenTransport_ = Transport::Serial;
    Tmr_UartFind->stop();
    core_.connectSerial(port, manual);
    Q_EMIT serialConnectStarted();
    setPage(Start);
    Q_EMIT connectionStarted(Transport::Serial);
}

void FormConnection::Tmr_UartFindTimer()
{
    if (page() != Uart || !RB_ConManual->isChecked()) {
        Tmr_UartFind->stop();
        return;
    }
    const QList<PortInfo> ports = currentPorts();
    if (ports != listedPorts_)
        fillPortList(ports);
}

void FormConnection::STS_UARTHide()
{
    Tmr_UartFind->stop();
}

void FormConnection::Btn_BackUartTypeClick()
{
    core_.disconnectLink();
    core_.hw().attempts = Link::kMaxAttempts + 1;
    setPage(Home);
}

// ---------------------------------------------------------- Ethernet page

void FormConnection::STS_ETHShow()
{
    fillInterfaceList();
    // A field left from an earlier visit is checked again: "Conectar" is
    // enabled only for an address that passes.
    if (LEdt_IP->text().isEmpty())
        Btn_EthConnect->setEnabled(false);
    else
        LEdt_IPChange(LEdt_IP->text());
    tracker_->start();
    gridDirty_ = true;
    Lbl_myIP->setText(tracker_->localAddress());
}

void FormConnection::tickTracker()
{
    tracker_->tick();
    if (gridDirty_ && tracker_->isRunning())
        redrawGrid();
    applyPendingSelection();
}

void FormConnection::setTrackerTimerEnabled(bool on)
{
    if (on)
        Tmr_NetTracker->start();
    else
        Tmr_NetTracker->stop();
}

const NetTrackerDevice* FormConnection::deviceAt(int index) const
{
    const QList<NetTrackerDevice>& list = tracker_->devices();
    if (index < 0 || index >= list.size())
        return nullptr;
    return &list[index];
}

void FormConnection::redrawGrid()
{
    gridDirty_ = false;
    const QList<NetTrackerDevice>& list = tracker_->devices();
    refreshing_ = true;
    const int focusColumn = std::max(SG_NetTracker->currentColumn(), 0);
    SG_NetTracker->clearSelection();
    // One empty row follows the devices.
    SG_NetTracker->setRowCount(static_cast<int>(list.size()) + 1);
    auto put = [this](int row, int column, const QString& text) {
        QTableWidgetItem* item = SG_NetTracker->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            SG_NetTracker->setItem(row, column, item);
        }
        item->setText(text);
    };
    int chosenRow = -1;
    for (int r = 0; r < list.size(); ++r) {
        const NetTrackerDevice& d = list[r];
        const QString cells[] = {d.ipText, d.macText, d.hostName, d.serialText, d.maskText, d.dhcpText, d.gatewayText};
        for (int c = 0; c < 7; ++c)
            put(r, c, cells[c]);
        if (chosenMac_ != 0 && d.mac == chosenMac_)
            chosenRow = r;
    }
    for (int c = 0; c < 7; ++c)
        put(static_cast<int>(list.size()), c, QString());
    // Columns keep their usual widths and grow to show what they hold.
    SG_NetTracker->resizeColumnsToContents();
    for (int c = 0; c < 7; ++c)
        SG_NetTracker->setColumnWidth(c, std::max(SG_NetTracker->columnWidth(c), kColumnWidths[c]));
    // The chosen device stays chosen wherever the new order puts it.
    if (chosenRow >= 0) {
        SG_NetTracker->setCurrentCell(chosenRow, focusColumn);
        SG_NetTracker->selectRow(chosenRow);
    }
    refreshing_ = false;
    Lbl_NetTrackerEmpty->setVisible(tracker_->isRunning() && list.isEmpty());
}

void FormConnection::selectGridRow(int index, bool focus)
{
    if (index < 0 || index >= tracker_->listed())
        return;
    refreshing_ = true;
    SG_NetTracker->setCurrentCell(index, 0);
    SG_NetTracker->selectRow(index);
    refreshing_ = false;
    if (focus)
        SG_NetTracker->setFocus();
}

void FormConnection::applyPendingSelection()
{
    if (pendingSelect_.isEmpty() || page() != Eth || !isVisible())
        return;
    const int index = tracker_->indexOfAddress(pendingSelect_);
    if (index < 0)
        return;
    selectGridRow(index, true);
    pendingSelect_.clear();
}

void FormConnection::showStatus(const QString& text, std::uint32_t rgb)
{
    Lbl_NetTracker->setText(NetTracker::statusLabelText(text, QTime::currentTime()));
    setTextColour(Lbl_NetTracker, rgb);
    Tmr_NetTrackerMessage->start();
}

void FormConnection::Tmr_NetTrackerMessageTimer()
{
    Lbl_NetTracker->clear();
}

QString FormConnection::localAddressFor(const QString& ipText)
{
    const QString viaTracker = tracker_->localAddressFor(ipText);
    if (!viaTracker.isEmpty())
        return viaTracker;
    // No interface is open to discovery: this computer's address on the
    // device's network, else its first address (reading them sends nothing).
    const auto ip = parseDottedIpv4(ipText);
    QString first;
    QString loopback;
    for (const QNetworkInterface& ifc : QNetworkInterface::allInterfaces()) {
        if (!(ifc.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : ifc.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (ip && e.prefixLength() > 0 && QHostAddress(ipv4Key(*ip)).isInSubnet(e.ip(), e.prefixLength()))
                return e.ip().toString();
            if (e.ip().isLoopback()) {
                if (loopback.isEmpty())
                    loopback = e.ip().toString();
            } else if (first.isEmpty()) {
                first = e.ip().toString();
            }
        }
    }
    return first.isEmpty() ? loopback : first;
}

bool FormConnection::checkAgainstLocal(const QString& deviceIp)
{
    const auto device = parseDottedIpv4(deviceIp);
    const QString local = localAddressFor(deviceIp);
    const auto own = parseDottedIpv4(local);
    if (!device || !own) {
        showStatus(kNoLocalAddress, rgb::kRed);
        Btn_EthConnect->setEnabled(false);
        return false;
    }
    if (sameNetwork(*device, *own))
        showStatus(kAllOk, rgb::kBlue);
    else
        showStatus(differentNetworkText(local, deviceIp), kStatusOrange);
    Btn_EthConnect->setEnabled(true);
    return true;
}

void FormConnection::LEdt_IPEnter()
{
    addressTyped_ = true;
}

void FormConnection::LEdt_IPChange(const QString& text)
{
    const bool dotted = parseDottedIpv4(text).has_value();
    QHostAddress v6;
    const bool ipv6 = !dotted && text.contains(QLatin1Char(':')) && v6.setAddress(text)
                      && v6.protocol() == QAbstractSocket::IPv6Protocol;
    if (!dotted && !ipv6) {
        setTextColour(Lbl_IP, rgb::kRed);
        showStatus(kBadDeviceAddress, rgb::kRed);
        Btn_EthConnect->setEnabled(false);
        return;
    }
    setTextColour(Lbl_IP, rgb::kBlack);
    if (loopbackOnly_ && !core_.link().hostAllowed(text)) {
        showStatus(kLoopbackOnlyAddress, rgb::kRed);
        Btn_EthConnect->setEnabled(false);
        return;
    }
    if (ipv6) {
        showStatus(kAllOk, rgb::kBlue);
        Btn_EthConnect->setEnabled(true);
        return;
    }
    checkAgainstLocal(text);
}

void FormConnection::setCfgEnabled(bool on)
{
    GB_Cfg->setEnabled(on);
}

void FormConnection::clearCfg()
{
    LEdt_CfgIP->clear();
    LEdt_CfgMask->clear();
    LEdt_CfgGateway->clear();
    CK_CfgDHCP->setChecked(false);
    CB_CfgHost->setCurrentIndex(-1);
    for (QLabel* l : {Lbl_CfgIP, Lbl_CfgMask, Lbl_CfgGateway})
        setTextColour(l, rgb::kBlack);
}

void FormConnection::checkConfigFields()
{
    const auto ip = hostAddressOf(LEdt_CfgIP->text());
    const auto gateway = hostAddressOf(LEdt_CfgGateway->text());
    setTextColour(Lbl_CfgIP, ip ? rgb::kBlack : rgb::kRed);
    setTextColour(Lbl_CfgMask, parseDottedIpv4(LEdt_CfgMask->text()) ? rgb::kBlack : rgb::kRed);
    setTextColour(Lbl_CfgGateway, gateway && ip && sameNetwork(*ip, *gateway) ? rgb::kBlack : rgb::kRed);
}

void FormConnection::SG_NetTrackerClick(int row)
{
    core_.hw().setLogFlag(ComHw::kRetryTcp, true);
    addressTyped_ = false;
    const NetTrackerDevice* d = deviceAt(row);
    const QString ip = d ? d->ipText : QString();
    chosen_ = d ? std::optional<NetTrackerDevice>(*d) : std::nullopt;
    chosenMac_ = d ? d->mac : 0;
    LEdt_IP->setText(ip);
    pendingSelect_ = ip;
    if (ip.isEmpty()) {
        Btn_EthConnect->setEnabled(false);
        setCfgEnabled(false);
        clearCfg();
        return;
    }
    setTextColour(Lbl_IP, rgb::kBlack);
    // A device that cannot be reached leaves nothing to connect to or to set.
    setCfgEnabled(false);
    if (!parseDottedIpv4(ip)) {
        showStatus(kBadDeviceAddress, rgb::kRed);
        Btn_EthConnect->setEnabled(false);
        return;
    }
    if (loopbackOnly_ && !core_.link().hostAllowed(ip)) {
        showStatus(kLoopbackOnlyAddress, rgb::kRed);
        Btn_EthConnect->setEnabled(false);
        return;
    }
    if (!checkAgainstLocal(ip))
        return;
    setCfgEnabled(true);

    // Host-name letter and family, from the device's name.
    const int letter = hostLetterIndex(d->hostName, CB_CfgHost->count());
    CB_CfgHost->setCurrentIndex(letter);
    const QString family = d->hostName.left(3);
    core_.session().setDeviceFamily(family);
    if (family == QLatin1String("QUI"))
        Lbl_CfgHost->setText(QStringLiteral("Quillon: "));
    else if (family == QLatin1String("Orv"))
        Lbl_CfgHost->setText(QStringLiteral("Orvanel: "));
    else
        Lbl_CfgHost->setText(QStringLiteral("Inv.: "));

    const bool dhcp = d->dhcpText.trimmed().toInt() != 0;
    CK_CfgDHCP->setChecked(dhcp);
    CK_CfgDHCPClick();
    CB_CfgHost->setEnabled(true);
    LEdt_CfgIP->setText(d->ipText);
    LEdt_CfgMask->setText(d->maskText);
    LEdt_CfgGateway->setText(d->gatewayText);
    checkConfigFields();
}

void FormConnection::SG_NetTrackerDblClick(int row)
{
    SG_NetTrackerClick(row);
    if (Btn_EthConnect->isEnabled())
        Btn_EthConnectClick();
}

std::optional<NetTrackerDevice> FormConnection::chosenDevice() const
{
    if (chosenMac_ != 0) {
        for (const NetTrackerDevice& d : tracker_->devices()) {
            if (d.mac == chosenMac_)
                return d;
        }
    }
    return chosen_;
}

int FormConnection::tcpPort() const
{
    const QVariant v = Cb_Port->currentData();
    return v.isValid() ? v.toInt() : 1771;
}

void FormConnection::setPreferredPort(int port)
{
    if (port <= 0 || port > 65535)
        return;
    int index = Cb_Port->findData(port);
    if (index < 0) {
        Cb_Port->addItem(QString::number(port), port);
        index = Cb_Port->count() - 1;
    }
    Cb_Port->setCurrentIndex(index);
}

void FormConnection::Btn_EthConnectClick()
{
    ComHw& hw = core_.hw();
    const QString typed = LEdt_IP->text().trimmed();
    QString host;
    QString mac;
    QString name;
    QString serial;
    bool manual = false;
    if (hw.hasLogFlag(ComHw::kRetryTcp) && addressTyped_) {
        const int index = tracker_->indexOfAddress(typed);
        host = typed;
        if (const NetTrackerDevice* d = deviceAt(index)) {
            mac = d->macText;
            name = d->hostName;
            serial = d->serialText;
        } else {
            manual = true;
        }
    } else if (hw.hasLogFlag(ComHw::kRetryTcp)) {
        const std::optional<NetTrackerDevice> d = chosenDevice();
        host = d ? d->ipText : typed;
        if (d) {
            mac = d->macText;
            name = d->hostName;
            serial = d->serialText;
        }
    } else {
        host = typed;
        selectGridRow(tracker_->indexOfAddress(typed), true);
    }
    if (host.isEmpty()) {
        showStatus(kBadDeviceAddress, rgb::kRed);
        Btn_EthConnect->setEnabled(false);
        return;
    }
    hw.setLogFlag(ComHw::kLogEnabled, true);
    hw.setLogFlag(ComHw::kManualPort, manual);
    hw.deviceMac = mac;
    hw.deviceName = name;
    hw.deviceDescription = serial;
    // The device's second address (where the session reconnects after
    // turning DHCP off) is not known here.
    hw.hostAddress2.clear();
    core_.session().requests().secondAddress.clear();
    chosenTransport_ = Transport::Tcp;
    core_.connectTcp(host, tcpPort());
    tracker_->stop();
    setPage(Start);
    Q_EMIT connectionStarted(Transport::Tcp);
}

void FormConnection::Btn_BackEthTypeClick()
{
    setPage(Home);
    tracker_->stop();
}

void FormConnection::CK_CfgDHCPClick()
{
    const bool fixed = !CK_CfgDHCP->isChecked();
    LEdt_CfgIP->setEnabled(fixed);
    LEdt_CfgMask->setEnabled(fixed);
    LEdt_CfgGateway->setEnabled(fixed);
}

void FormConnection::openMessage(int icon, const QString& title, const QString& text)
{
    if (message_)
        message_->close();
    auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("NetTrackerMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    message_ = box;
    box->open();
}

void FormConnection::Btn_CfgChangeClick()
{
    const std::optional<NetTrackerDevice> d = chosenDevice();
    if (!d || d->ipText.isEmpty() || d->macText.isEmpty())
        return;
    const auto mac = parseMac(d->macText);
    if (!mac)
        return;
    auto refuse = [this](QLabel* caption, const QString& text) {
        setTextColour(caption, rgb::kRed);
        showStatus(text, rgb::kRed);
        openMessage(QMessageBox::Critical, QStringLiteral("NetTracker"), text);
    };
    const auto ip = hostAddressOf(LEdt_CfgIP->text());
    if (!ip)
        return refuse(Lbl_CfgIP, QStringLiteral("Endereço IP inválido..."));
    const auto mask = parseDottedIpv4(LEdt_CfgMask->text());
    if (!mask)
        return refuse(Lbl_CfgMask, QStringLiteral("Sub-Máscara inválida..."));
    const auto gateway = hostAddressOf(LEdt_CfgGateway->text());
    if (!gateway)
        return refuse(Lbl_CfgGateway, QStringLiteral("Gateway inválido..."));
    if (!sameNetwork(*ip, *gateway))
        return refuse(Lbl_CfgGateway, QStringLiteral("Erro... Endereço IP e Gateway devem estar na mesma faixa..."));
    for (QLabel* l : {Lbl_CfgIP, Lbl_CfgMask, Lbl_CfgGateway})
        setTextColour(l, rgb::kBlack);

    discovery::NetworkSettings s;
    s.dhcp = CK_CfgDHCP->isChecked();
    s.hostLetter = CB_CfgHost->currentIndex() >= 0 ? CB_CfgHost->currentText().at(0).toLatin1() : 'A';
    s.ip = *ip;
    s.mask = *mask;
    s.gateway = *gateway;
    // A send that fails is reported in the status label by the tracker.
    tracker_->sendNetworkSettings(d->ipText, s, *mac);
}

void FormConnection::BitBtn1Click()
{
    const std::optional<NetTrackerDevice> d = chosenDevice();
    if (!d || d->ipText.isEmpty())
        return;
    const auto mac = parseMac(d->macText);
    if (!mac)
        return;
    if (message_)
        message_->close();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Configuração URL"),
                                QStringLiteral("Resetar Configuração ... Deseja continuar "),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("RestoreQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QString ip = d->ipText;
    const std::uint64_t target = *mac;
    connect(box, &QMessageBox::finished, this, [this, box, ip, target](int) {
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
            tracker_->sendRestoreConfig(ip, target);
    });
    message_ = box;
    box->open();
}

// --------------------------------------------------------- connecting page

void FormConnection::BitBtn3Click()
{
    const Transport t = core_.hw().transport != Transport::None ? core_.hw().transport : chosenTransport_;
    Lbl_ConnectionText->setText(QStringLiteral("..."));
    core_.disconnectLink();
    core_.hw().attempts = Link::kMaxAttempts + 1;
    setPage(t == Transport::Serial ? Uart : Eth);
    Q_EMIT connectionCancelled();
}

// ------------------------------------------------------------- interfaces

QStringList FormConnection::interfaces() const
{
    return tracker_->interfaces();
}

void FormConnection::setInterfaces(const QStringList& names)
{
    if (loopbackOnly_)
        return;
    applyInterfaces(names);
    fillInterfaceList();
}

void FormConnection::applyInterfaces(const QStringList& names)
{
    if (names == tracker_->interfaces())
        return;
    // New interfaces take effect on a new socket: discovery starts over.
    const bool wasRunning = tracker_->isRunning();
    tracker_->setInterfaces(names);
    tracker_->reset();
    chosenMac_ = 0;
    if (wasRunning)
        tracker_->start();
    gridDirty_ = true;
}

void FormConnection::setLoopbackOnly(bool on)
{
    loopbackOnly_ = on;
    core_.setLoopbackOnly(on);
    if (on)
        applyInterfaces({QStringLiteral("lo")});
    fillInterfaceList();
}

void FormConnection::fillInterfaceList()
{
    LB_Interfaces->blockSignals(true);
    LB_Interfaces->clear();
    const QStringList allowed = tracker_->interfaces();
    QStringList shown;
    for (const QNetworkInterface& ifc : QNetworkInterface::allInterfaces()) {
        const bool loopback = ifc.flags() & QNetworkInterface::IsLoopBack;
        if (loopbackOnly_ && !loopback)
            continue;
        if (!(ifc.flags() & QNetworkInterface::IsUp))
            continue;
        QString address;
        for (const QNetworkAddressEntry& e : ifc.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                address = e.ip().toString();
                break;
            }
        }
        if (address.isEmpty())
            continue;
        auto* item = new QListWidgetItem(ifc.name() + QStringLiteral(" (") + address + QLatin1Char(')'));
        item->setData(Qt::UserRole, ifc.name());
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(allowed.contains(ifc.name()) ? Qt::Checked : Qt::Unchecked);
        // This computer's own networks first, loopback last.
        if (loopback)
            LB_Interfaces->addItem(item);
        else
            LB_Interfaces->insertItem(static_cast<int>(shown.size()), item);
        if (!loopback)
            shown << ifc.name();
    }
    LB_Interfaces->setEnabled(!loopbackOnly_);
    LB_Interfaces->blockSignals(false);
}

void FormConnection::interfaceItemChanged(QListWidgetItem*)
{
    if (loopbackOnly_)
        return;
    QStringList names;
    for (int i = 0; i < LB_Interfaces->count(); ++i) {
        const QListWidgetItem* item = LB_Interfaces->item(i);
        if (item->checkState() == Qt::Checked)
            names << item->data(Qt::UserRole).toString();
    }
    applyInterfaces(names);
}

// ------------------------------------------------------- connect procedure

void FormConnection::showConnectionDialog()
{
    if (!isVisible())
        show();
}

void FormConnection::setConnectionText(const QString& text)
{
    Lbl_ConnectionText->setText(text);
}

void FormConnection::showConnectingPage()
{
    setPage(Start);
}

void FormConnection::showFirstPage()
{
    setPage(Home);
}

void FormConnection::setErrorCodeLine(const QString& text)
{
    Lbl_TcpErrorCode->setText(text);
}

void FormConnection::showClosingPage(const QString& text)
{
    Lbl_ClosingText->setText(text);
    setPage(Finish);
    if (!isVisible())
        show();
}

void FormConnection::closeConnectionDialog()
{
    // Only the closing page goes away by itself: a page the operator moved
    // to meanwhile stays.
    if (page() == Finish)
        hide();
}

} // namespace qln
