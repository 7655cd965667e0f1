/*
 * Builds the wireless settings window: a drawing of the network beside tabs for status, server
 * commands and locks. It follows WirelessNetwork's refresh signals to hide and colour slots, the
 * engine for server status and proposed settings, and the session for editing rights, liveness and
 * firmware gates. Drags in the view become reparent, move-to-network or lock actions; buttons
 * build command bytes through servercmd and queue them on the engine as ServerCommand, some only
 * after a confirmation that does not block. hovered_ and selected_ pick the device whose details
 * and signal chart the status page shows.
 */
#include "wireless/wireless_window.h"

#include "link/colours.h"
#include "session/firmware_gates.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"
#include "widgets/unread.h"
#include "wireless/signal_chart.h"
#include "wireless/wireless_commands.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace qln {

namespace {

QColor rgbColour(std::uint32_t rgb)
{
    // QColor::fromRgb ignores the alpha byte of a QRgb, so only the red, green and blue of rgb
    // count.
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

QLabel* valueLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Selectable, so an operator can copy a MAC or a version out of the panel.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QString unknownMac()
{
    // Shown for a hovered slot whose device is not in the device list.
    return QStringLiteral("??:??:??:??:??:??:??:??");
}

} // namespace

// ---------------------------------------------------------------- section

FoldingSection::FoldingSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    header_ = new QToolButton(this);
    header_->setText(title);
    header_->setCheckable(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setAutoRaise(true);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    body_ = new QWidget(this);
    // The body stays hidden until the header is checked.
    body_->hide();
    column->addWidget(header_);
    column->addWidget(body_);
    // toggled fires for clicks and for setExpanded alike, so expandedChanged reports both.
    connect(header_, &QToolButton::toggled, this, [this](bool on) {
        header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        body_->setVisible(on);
        Q_EMIT expandedChanged(on);
    });
}

bool FoldingSection::expanded() const
{
    return header_->isChecked();
}

void FoldingSection::setExpanded(bool on)
{
    // setChecked emits toggled only when the state actually changes, so setting the current state
    // is a no-op.
    header_->setChecked(on);
}

// ---------------------------------------------------------------- window

WirelessWindow::WirelessWindow(WirelessNetwork& network, MessageWindowFn messageWindow, QWidget* parent)
    : QWidget(parent, Qt::Window), net_(network), messageWindow_(std::move(messageWindow))
{
    setObjectName(QStringLiteral("Form_RedeWireless"));
    setWindowTitle(QStringLiteral("Configurações Wireless"));
    resize(1180, 640);

    // The scene takes the palette now; changeEvent passes later palette changes on to it.
    scene_ = new NetworkScene(palette(), this);
    view_ = new NetworkView(scene_, this);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PC_Wireless"));
    // The pages are built before setDropTarget below, because padlock_ is created in
    // buildLockPage.
    tabs->addTab(buildStatusPage(), QStringLiteral("Rede"));
    tabs->addTab(buildCommandsPage(), QStringLiteral("Comandos"));
    tabs->addTab(buildLockPage(), QStringLiteral("Travamento"));
    tabs->setMinimumWidth(330);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(view_);
    split->addWidget(tabs);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(split, 1);
    // The network drawn stays as last read while the concentrator is not
    // answering; the line says so.
    offline_ = new OfflineNotice(this);
    outer->addWidget(offline_);

    view_->setDropTarget(padlock_);
    connect(view_, &NetworkView::hovered, this, &WirelessWindow::showInfo);
    connect(view_, &NetworkView::clicked, this, &WirelessWindow::selectDevice);
    connect(view_, &NetworkView::dropped, this, &WirelessWindow::reparent);
    connect(view_, &NetworkView::droppedOnTarget, this, &WirelessWindow::dropOnPadlock);
    connect(view_, &NetworkView::toolDropped, this, &WirelessWindow::applyLockTool);

    // What the refresh and the engine tell.
    MxrEngine& engine = net_.engine();
    // showDevice with true is how the scene is told to hide that address's slot.
    connect(&net_, &WirelessNetwork::slotHidden, this, [this](quint16 a) { scene_->showDevice(a, true); });
    connect(&net_, &WirelessNetwork::deviceDrawn, this, &WirelessWindow::drawDevice);
    // After each refresh the device count is retaken from the list rows, the hovered slot's
    // details are shown again with the new readings, and the change-id button is rechecked against
    // the server's id.
    connect(&net_, &WirelessNetwork::refreshed, this, [this] {
        devices_->setText(QString::number(net_.deviceList().rowCount()));
        if (!hovered_.isEmpty())
            showInfo(hovered_);
        updateNewIdButton();
    });
    connect(&net_, &WirelessNetwork::signalSampled, this, [this](const QString&) { updateChart(); });
    connect(&engine, &MxrEngine::serverStatusChanged, this, &WirelessWindow::updateServer);
    connect(&engine, &MxrEngine::frequencyPreselected, this, [this](int item) { frequencies_->setCurrentIndex(item); });
    connect(&engine, &MxrEngine::attemptsProposed, this, [this](int n) { attempts_->setValue(n); });
    // A proposal is ignored while the id section is open, so it does not overwrite what the
    // operator is choosing.
    connect(&engine, &MxrEngine::networkIdProposed, this, [this](int digit) {
        if (!idSection_->expanded())
            newId_->setCurrentIndex(digit);
    });
    // When identification gives up, the section folds and the choice returns to digit 0.
    connect(&engine, &MxrEngine::identifyGaveUp, this, [this] {
        idSection_->setExpanded(false);
        newId_->setCurrentIndex(0);
    });
    connect(&engine, &MxrEngine::pairingChanged, this,
            [this](bool on) { pairing_->setText(on ? QStringLiteral("Desabilitar") : QStringLiteral("Habilitar")); });
    Session& session = net_.session();
    connect(&session, &Session::accessModeChanged, this, &WirelessWindow::updateEditing);
    connect(&session, &Session::certificateStateChanged, this, &WirelessWindow::updateEditing);
    connect(&session, &Session::connectedChanged, this, &WirelessWindow::updateEditing);
    // colourOf reads the session state, so every settled device is redrawn when liveness changes.
    connect(&session, &Session::liveChanged, offline_, [this](bool live) {
        offline_->setLive(live, net_.session().lastAnswer());
        redrawAll();
    });
    // The notice starts from connected() until the first liveChanged arrives.
    offline_->setLive(session.connected(), session.lastAnswer());
    connect(&session, &Session::identified, this, &WirelessWindow::updateFrequencyGate);

    // The signals above report only changes, so the window fills itself once from the current
    // state.
    updateServer();
    updateEditing();
    updateFrequencyGate();
    buildLegend();
}

QWidget* WirelessWindow::buildStatusPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);

    auto* serverBox = new QGroupBox(QStringLiteral("Servidor"), page);
    auto* serverForm = new QFormLayout(serverBox);
    status_ = valueLabel("Lbl_Status", serverBox);
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);
    serverVersion_ = valueLabel("Lbl_ServerVersion", serverBox);
    networkId_ = valueLabel("Lbl_NetworkId", serverBox);
    frequency_ = valueLabel("Lbl_Frequency", serverBox);
    devices_ = valueLabel("Lbl_Devices", serverBox);
    devices_->setText(QStringLiteral("0"));
    serverForm->addRow(QStringLiteral("Status:"), status_);
    serverForm->addRow(QStringLiteral("Versão Firmware:"), serverVersion_);
    serverForm->addRow(QStringLiteral("ID Rede:"), networkId_);
    serverForm->addRow(QStringLiteral("Frequência:"), frequency_);
    serverForm->addRow(QStringLiteral("Dispositivos:"), devices_);
    column->addWidget(serverBox);

    auto* typeBox = new QGroupBox(QStringLiteral("Visualização"), page);
    auto* typeColumn = new QVBoxLayout(typeBox);
    types_ = new QComboBox(typeBox);
    types_->setObjectName(QStringLiteral("CB_WiTypes"));
    for (const QString& n : viewTypeNames())
        types_->addItem(n);
    connect(types_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setViewType(static_cast<ViewType>(std::clamp(i, 0, 4))); });
    typeColumn->addWidget(types_);
    legendBox_ = new QWidget(typeBox);
    legendBox_->setObjectName(QStringLiteral("Pnl_Legenda"));
    legend_ = new QVBoxLayout(legendBox_);
    legend_->setContentsMargins(2, 2, 2, 2);
    legend_->setSpacing(2);
    typeColumn->addWidget(legendBox_);
    column->addWidget(typeBox);

    auto* infoBox = new QGroupBox(QStringLiteral("Dispositivo"), page);
    auto* infoForm = new QFormLayout(infoBox);
    infoKind_ = valueLabel("Lbl_InfoTipo", infoBox);
    infoAddress_ = valueLabel("Lbl_InfoEndereco", infoBox);
    infoMac_ = valueLabel("Lbl_InfoMac", infoBox);
    infoVersion_ = valueLabel("Lbl_InfoVersao", infoBox);
    force_ = new QProgressBar(infoBox);
    force_->setObjectName(QStringLiteral("PB_Force"));
    quality_ = new QProgressBar(infoBox);
    quality_->setObjectName(QStringLiteral("PB_Quality"));
    for (QProgressBar* b : {force_, quality_}) {
        // Force and quality range 0..15; the tooltips in showInfo turn them into percentages.
        b->setRange(0, 15);
        b->setValue(0);
        b->setTextVisible(false);
        b->setMaximumHeight(12);
    }
    infoForm->addRow(QStringLiteral("Tipo:"), infoKind_);
    infoForm->addRow(QStringLiteral("Endereço:"), infoAddress_);
    infoForm->addRow(QStringLiteral("MAC:"), infoMac_);
    infoForm->addRow(QStringLiteral("Versão:"), infoVersion_);
    infoForm->addRow(QStringLiteral("Força:"), force_);
    infoForm->addRow(QStringLiteral("Qualidade:"), quality_);
    chart_ = new SignalChart(infoBox);
    infoForm->addRow(chart_);
    column->addWidget(infoBox, 1);
    return page;
}

QWidget* WirelessWindow::buildCommandsPage()
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);

    // Network id
    idSection_ = new FoldingSection(QStringLiteral("ID de Rede"), page);
    idSection_->setObjectName(QStringLiteral("Pnl_NewID"));
    auto* idRow = new QHBoxLayout(idSection_->body());
    newId_ = new QComboBox(idSection_->body());
    newId_->setObjectName(QStringLiteral("CB_NewID"));
    // The item index equals the digit: item 10 is "A".
    for (int d = 0; d < 16; ++d)
        newId_->addItem(QString(QLatin1Char(hexDigit(static_cast<unsigned>(d)))));
    newIdLabel_ = valueLabel("Lbl_NewID", idSection_->body());
    changeId_ = new QPushButton(QStringLiteral("Alterar"), idSection_->body());
    changeId_->setObjectName(QStringLiteral("Btn_NewID"));
    idRow->addWidget(new QLabel(QStringLiteral("Nova ID:"), idSection_->body()));
    idRow->addWidget(newId_);
    idRow->addWidget(newIdLabel_, 1);
    idRow->addWidget(changeId_);
    // max(0, i) keeps a cleared combo (-1) at digit 0; the engine, the name label and the change
    // button all follow each choice.
    connect(newId_, &QComboBox::currentIndexChanged, this, [this](int i) {
        net_.engine().setNetworkIdDigit(std::max(0, i));
        newIdLabel_->setText(servercmd::networkName(std::max(0, i)));
        updateNewIdButton();
    });
    // The first addItem already made index 0 current before the connect, so this emits nothing and
    // the label is set by hand.
    newId_->setCurrentIndex(0);
    newIdLabel_->setText(servercmd::networkName(0));
    connect(changeId_, &QPushButton::clicked, this, &WirelessWindow::changeNetworkId);
    column->addWidget(idSection_);

    // Operating and automatic frequency
    auto* freqSection = new FoldingSection(QStringLiteral("Frequência"), page);
    freqSection->setObjectName(QStringLiteral("Pnl_Frequencia"));
    auto* freqColumn = new QVBoxLayout(freqSection->body());
    frequencyBox_ = new QWidget(freqSection->body());
    auto* manual = new QFormLayout(frequencyBox_);
    manual->setContentsMargins(0, 0, 0, 0);
    frequencies_ = new QComboBox(frequencyBox_);
    frequencies_->setObjectName(QStringLiteral("CB_Frequencia"));
    for (int channel = 13; channel <= 24; ++channel)
        frequencies_->addItem(frequencyText(channel));
    // No channel is preselected; sendManualFrequency refuses until the operator or
    // frequencyPreselected picks one.
    frequencies_->setCurrentIndex(-1);
    manualFrequency_ = new QPushButton(QStringLiteral("Ajuste Manual"), frequencyBox_);
    manualFrequency_->setObjectName(QStringLiteral("Btn_SendFreq"));
    connect(manualFrequency_, &QPushButton::clicked, this, &WirelessWindow::sendManualFrequency);
    manual->addRow(QStringLiteral("Frequência de Operação"), frequencies_);
    manual->addRow(QString(), manualFrequency_);
    freqColumn->addWidget(frequencyBox_);
    auto* automatic = new QFormLayout;
    attempts_ = new QSpinBox(freqSection->body());
    attempts_->setObjectName(QStringLiteral("Edt_Tentativas"));
    attempts_->setRange(0, 255);
    autoModes_ = new QComboBox(freqSection->body());
    autoModes_->setObjectName(QStringLiteral("CB_FreqAuto"));
    autoModes_->addItems({QStringLiteral("0 - Desativar"), QStringLiteral("1 - Automático"),
                          QStringLiteral("2 - Automático incremental"), QStringLiteral("3 - Periódico incremental"),
                          QStringLiteral("4 - Periódico")});
    // No mode is preselected; sendAutomaticFrequency skips the mode command while none is chosen.
    autoModes_->setCurrentIndex(-1);
    auto* autoButton = new QPushButton(QStringLiteral("Ajuste Automático"), freqSection->body());
    autoButton->setObjectName(QStringLiteral("Btn_SendFreqAuto"));
    connect(autoButton, &QPushButton::clicked, this, &WirelessWindow::sendAutomaticFrequency);
    automatic->addRow(QStringLiteral("Tentativas por Frequência:"), attempts_);
    automatic->addRow(QStringLiteral("Modo:"), autoModes_);
    automatic->addRow(QString(), autoButton);
    freqColumn->addLayout(automatic);
    column->addWidget(freqSection);

    // White list
    auto* whiteSection = new FoldingSection(QStringLiteral("Lista Branca"), page);
    auto* whiteRow = new QHBoxLayout(whiteSection->body());
    auto* clear = new QPushButton(QStringLiteral("Limpar Lista"), whiteSection->body());
    clear->setObjectName(QStringLiteral("Btn_MxrLimpaListaBranca"));
    connect(clear, &QPushButton::clicked, this, &WirelessWindow::clearWhiteList);
    whiteRow->addWidget(clear);
    whiteRow->addStretch(1);
    column->addWidget(whiteSection);

    // Soft reset
    resetSection_ = new FoldingSection(QStringLiteral("Soft Reset"), page);
    resetSection_->setObjectName(QStringLiteral("CategoryPanel8"));
    auto* resetForm = new QFormLayout(resetSection_->body());
    resetType_ = new QComboBox(resetSection_->body());
    resetType_->setObjectName(QStringLiteral("CB_RepType"));
    resetType_->addItems({QStringLiteral("KTB"), QStringLiteral("Repetidores")});
    resetDestination_ = new QComboBox(resetSection_->body());
    resetDestination_->setObjectName(QStringLiteral("Cb_RepDest"));
    // Editable, so a network name can be typed; softReset accepts only what networkDigit parses.
    resetDestination_->setEditable(true);
    for (int d = 0; d < 16; ++d)
        resetDestination_->addItem(servercmd::networkName(d));
    resetDestination_->setCurrentIndex(0);
    auto* resetButton = new QPushButton(QStringLiteral("Soft Reset"), resetSection_->body());
    resetButton->setObjectName(QStringLiteral("Btn_RepReset"));
    connect(resetButton, &QPushButton::clicked, this, &WirelessWindow::softReset);
    resetForm->addRow(QStringLiteral("Tipo:"), resetType_);
    resetForm->addRow(QStringLiteral("Destino:"), resetDestination_);
    resetForm->addRow(QString(), resetButton);
    connect(resetSection_, &FoldingSection::expandedChanged, this, [this](bool on) {
        // The current network is the destination to start from.
        if (on && servercmd::networkDigit(net_.engine().server().networkIdText))
            resetDestination_->setCurrentText(net_.engine().server().networkIdText);
    });
    column->addWidget(resetSection_);

    // Terminal pairing
    auto* pairSection = new FoldingSection(QStringLiteral("Pareamento de Terminais"), page);
    auto* pairRow = new QHBoxLayout(pairSection->body());
    pairing_ = new QPushButton(QStringLiteral("Habilitar"), pairSection->body());
    pairing_->setObjectName(QStringLiteral("BT_Terminal"));
    connect(pairing_, &QPushButton::clicked, this, &WirelessWindow::togglePairing);
    pairRow->addWidget(pairing_);
    pairRow->addStretch(1);
    column->addWidget(pairSection);

    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* WirelessWindow::buildLockPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);

    auto* lockBox = new QGroupBox(QStringLiteral("Travamento"), page);
    auto* lockColumn = new QVBoxLayout(lockBox);
    auto* lockHint = new QLabel(QStringLiteral("Arraste um cadeado até um dispositivo: num repetidor (ou no "
                                               "servidor) ele vale para todos os dispositivos do ramo."),
                                lockBox);
    lockHint->setWordWrap(true);
    lockManager_ = new QPushButton(QStringLiteral("Habilitar"), lockBox);
    lockManager_->setObjectName(QStringLiteral("Btn_LockManager"));
    // Toggles against the scene's own state, so the button text and the visible tools stay
    // together.
    connect(lockManager_, &QPushButton::clicked, this, [this] { setLockManager(!scene_->lockToolsVisible()); });
    lockColumn->addWidget(lockHint);
    lockColumn->addWidget(lockManager_);
    column->addWidget(lockBox);

    auto* moveBox = new QGroupBox(QStringLiteral("Mover/expulsar"), page);
    auto* moveGrid = new QGridLayout(moveBox);
    expelTo_ = new QComboBox(moveBox);
    expelTo_->setObjectName(QStringLiteral("CB_ExpulseToID"));
    for (int d = 0; d < 16; ++d)
        expelTo_->addItem(QString(QLatin1Char(hexDigit(static_cast<unsigned>(d)))));
    expelToLabel_ = valueLabel("Lbl_ExpulseTo", moveBox);
    // A cleared combo (-1) goes back to "F"; that change re-enters here with 15 and sets the
    // label.
    connect(expelTo_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0) {
            expelTo_->setCurrentIndex(15); // no choice: "F"
            return;
        }
        expelToLabel_->setText(servercmd::networkName(i));
    });
    expelTo_->setCurrentIndex(15);
    expelToLabel_->setText(servercmd::networkName(15));
    padlock_ = new QLabel(moveBox);
    padlock_->setObjectName(QStringLiteral("Img_Block"));
    padlock_->setPixmap(wirelessPicture(QStringLiteral("IMG_Block"), QSize(40, 40), devicePixelRatioF()));
    padlock_->setToolTip(QStringLiteral("Solte aqui o dispositivo a mover para a rede escolhida"));
    purgeInfo_ = new QToolButton(moveBox);
    purgeInfo_->setObjectName(QStringLiteral("Img_PurgeInfo"));
    purgeInfo_->setIcon(QIcon(wirelessPicture(QStringLiteral("IMG_PurgeInfo"), QSize(20, 20), devicePixelRatioF())));
    purgeInfo_->setAutoRaise(true);
    // The balloon stays up for 10 seconds.
    connect(purgeInfo_, &QToolButton::clicked, this, [this] {
        balloon(purgeInfo_, QStringLiteral("Mover Dispositivo"),
                QStringLiteral("  Se aparecer na rede algum dispositivo que você não conhece é possível movê-lo (ou "
                               "expulsá-lo) para outra rede.\r\n  Para isso clique e arreste o dispositivo (observe "
                               "o endereço MAC) até o ícone com o cadeado e o solte; após 10segundos este "
                               "dispositivo irá sumir da rede\r\n"),
                10000);
    });
    moveGrid->addWidget(new QLabel(QStringLiteral("dispositivo para"), moveBox), 0, 0);
    moveGrid->addWidget(new QLabel(QStringLiteral("a rede:"), moveBox), 1, 0);
    moveGrid->addWidget(expelTo_, 1, 1);
    moveGrid->addWidget(expelToLabel_, 1, 2);
    // The padlock spans both rows of the grid.
    moveGrid->addWidget(padlock_, 0, 3, 2, 1);
    moveGrid->addWidget(purgeInfo_, 0, 4);
    column->addWidget(moveBox);
    column->addStretch(1);
    return page;
}

void WirelessWindow::buildLegend()
{
    // takeAt returns null once the layout is empty; each row widget is deleted with its item so no
    // old legend stays behind.
    while (QLayoutItem* item = legend_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One swatch and caption per entry of the current view type.
    for (const LegendEntry& e : legendOf(viewType_)) {
        auto* row = new QWidget(legendBox_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* swatch = new QLabel(row);
        swatch->setFixedSize(14, 14);
        swatch->setAutoFillBackground(true);
        QPalette p = swatch->palette();
        p.setColor(QPalette::Window, rgbColour(e.rgb));
        swatch->setPalette(p);
        swatch->setFrameShape(QFrame::Box);
        auto* caption = new QLabel(e.caption, row);
        h->addWidget(swatch);
        h->addWidget(caption, 1);
        legend_->addWidget(row);
    }
}

// ---------------------------------------------------------------- drawing

std::uint32_t WirelessWindow::colourOf(const MxrDevice& d) const
{
    // A concentrator that is not answering tells nothing of its devices'
    // state: none is drawn as communicating.
    if (!net_.session().connected() && viewType_ != ViewType::Kinds && viewType_ != ViewType::Lock)
        return viewrgb::kGrey;
    // The Kinds and Lock views keep their colours even when the concentrator is not answering.
    return deviceRgb(viewType_, d, net_.models().positions, net_.models().nozzles);
}

void WirelessWindow::setViewType(ViewType type)
{
    if (types_->currentIndex() != static_cast<int>(type)) {
        // The combo's signal calls this again with the same type; the index then matches, so the
        // legend and drawing are rebuilt only once.
        types_->setCurrentIndex(static_cast<int>(type)); // comes back here
        return;
    }
    viewType_ = type;
    buildLegend();
    redrawAll();
}

void WirelessWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The drawing follows the desktop from light to dark and back.
    if (event->type() == QEvent::PaletteChange && scene_)
        scene_->applyPalette(palette());
}

void WirelessWindow::drawDevice(int index)
{
    const MxrDevice& d = net_.engine().devices()[index];
    // Drawn at the entry's current address in the colour of the view type.
    scene_->showDevice(d.address, false, colourOf(d));
}

void WirelessWindow::redrawAll()
{
    const DeviceTable& t = net_.engine().devices();
    for (int i = 0; i < DeviceTable::kDevices; ++i) {
        const MxrDevice& d = t[i];
        // Only entries that refresh has settled at their address are drawn; one still moving is
        // drawn by the next refresh.
        if (d.occupied() && d.previousAddress == d.address && d.address != 0)
            scene_->showDevice(d.address, false, colourOf(d));
    }
}

void WirelessWindow::updateServer()
{
    const ServerStatus& s = net_.engine().server();
    // With no state text the label shows "?" in the normal text colour; otherwise the state colour
    // is made readable on the window palette.
    status_->setText(s.windowStateText.isEmpty() ? QStringLiteral("?") : s.windowStateText);
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, s.windowStateText.isEmpty() ? palette().color(QPalette::WindowText)
                                                                 : readableOn(rgbColour(s.stateRgb), palette()));
    status_->setPalette(p);
    status_->setToolTip(s.stateHint);
    serverVersion_->setText(s.versionText);
    networkId_->setText(s.networkIdText);
    frequency_->setText(s.frequencyText);
    updateNewIdButton();
}

void WirelessWindow::updateEditing()
{
    // The drawing accepts drags only while the session is editing.
    view_->setEditable(net_.session().editing());
}

void WirelessWindow::updateFrequencyGate()
{
    const bool allowed = net_.session().frequencyControlAllowed();
    // Only the manual channel box is gated; the automatic settings stay usable.
    frequencyBox_->setEnabled(allowed);
    const QString hint = allowed ? QStringLiteral("Altera a freqüência de operação da rede gerada pelo 'MXR Srv'")
                                 : QStringLiteral("A automação Quillonex deve ser atualizada para v5.09 ou superior.");
    frequencies_->setToolTip(hint);
    manualFrequency_->setToolTip(hint);
}

void WirelessWindow::updateNewIdButton()
{
    // Enabled only when the chosen name differs from the server's current id: with the server on
    // "DAC3", choosing 3 disables the button.
    changeId_->setEnabled(servercmd::networkName(std::max(0, newId_->currentIndex()))
                          != net_.engine().server().networkIdText);
}

int WirelessWindow::listedIndexOf(std::uint16_t address) const
{
    // Searches the rows in list order and returns the first match's table index, not its row, or
    // -1 when no listed device has that address.
    const DeviceListModel& list = net_.deviceList();
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.deviceAt(row).address == address)
            return list.deviceIndexAt(row);
    }
    return -1;
}

// ---------------------------------------------------------------- hovering

void WirelessWindow::showInfo(const QString& slotName)
{
    // Kept even when empty or unparsable, so each refresh can show the current slot's details
    // again.
    hovered_ = slotName;
    const std::optional<std::uint16_t> address = layout::addressOfSlotName(slotName);
    if (slotName.isEmpty() || !address) {
        updateChart();
        return;
    }
    // The server slot always shows address 0000 and the constant server MAC.
    const bool server = slotName == layout::kServerName;
    infoKind_->setText(server                                 ? QStringLiteral("Servidor")
                       : layout::isRepeaterOrServer(*address) ? QStringLiteral("Repetidor")
                                                              : QStringLiteral("Cliente"));
    infoAddress_->setText(server ? QStringLiteral("0000") : addressText(*address));
    // A row, not a table index, because deviceAt reads the list by row.
    const int row = [&] {
        const DeviceListModel& list = net_.deviceList();
        for (int r = 0; r < list.rowCount(); ++r) {
            if (list.deviceAt(r).address == *address)
                return r;
        }
        return -1;
    }();
    if (server) {
        showValue(infoMac_, servercmd::serverMacText());
        showValue(infoVersion_, net_.engine().server().versionText);
        force_->setValue(0);
        quality_->setValue(0);
        force_->setToolTip(QString());
        quality_->setToolTip(QString());
    } else if (row >= 0) {
        const MxrDevice& d = net_.deviceList().deviceAt(row);
        showValue(infoMac_, d.macText);
        showValue(infoVersion_, d.versionText);
        force_->setValue(d.force());
        quality_->setValue(d.quality());
        // Percentages on the 0..15 scale: force 12 gives 12 * 100 / 15 = 80%.
        force_->setToolTip(QStringLiteral("Força: %1%").arg(d.force() * 100 / 15));
        quality_->setToolTip(QStringLiteral("Qualidade: %1%").arg(d.quality() * 100 / 15));
    } else {
        showValue(infoMac_, unknownMac());
        showValue(infoVersion_, QStringLiteral("?"));
        force_->setValue(0);
        quality_->setValue(0);
        force_->setToolTip(QStringLiteral("Força: — (ainda não lida)"));
        quality_->setToolTip(QStringLiteral("Qualidade: — (ainda não lida)"));
    }
    updateChart();
}

void WirelessWindow::selectDevice(const QString& slotName)
{
    // The server cannot be selected; it has no signal history.
    selected_ = slotName == layout::kServerName ? QString() : slotName;
    updateChart();
}

void WirelessWindow::updateChart()
{
    // The hovered device, else the one clicked last.
    QString slot = !hovered_.isEmpty() && hovered_ != layout::kServerName ? hovered_ : selected_;
    const std::optional<std::uint16_t> address = layout::addressOfSlotName(slot);
    // Only a listed device has a table index, and its MAC is what the history is keyed by.
    const int index = address ? listedIndexOf(*address) : -1;
    if (index < 0) {
        // charted_ makes the chart clear once instead of on every call.
        if (!charted_.isEmpty()) {
            charted_.clear();
            chart_->show(QString(), {}, net_.session().now());
        }
        return;
    }
    charted_ = slot;
    const QString mac = net_.engine().devices()[index].macText;
    chart_->show(slot, net_.history().samples(mac, net_.session().now()), net_.session().now());
}

// ---------------------------------------------------------------- commands

bool WirelessWindow::send(const QByteArray& bytes, const QString& label, bool logIt)
{
    ServerCommand c;
    c.bytes = bytes;
    c.label = label;
    c.logIt = logIt;
    // Returns whether the engine took the command; callers use it to decide what follows.
    return net_.engine().queueCommand(c);
}

void WirelessWindow::balloon(QWidget* anchor, const QString& title, const QString& text, int ms)
{
    // Title and text are kept even when the balloon cannot be shown.
    balloonTitle_ = title;
    balloonText_ = text;
    QString html = QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>");
    html += text.toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    // Shown only while the window is visible, centred on the anchor; the text is escaped first and
    // CRLF becomes a line break.
    if (anchor && isVisible())
        QToolTip::showText(anchor->mapToGlobal(anchor->rect().center()), html, anchor, {}, ms);
}

// yesNo gives a warning with Yes/No, otherwise a question with Ok/Cancel; either positive answer
// runs onYes. The box deletes itself on close and shows its text as plain text.
void WirelessWindow::ask(const QString& title, const QString& text, bool yesNo, std::function<void()> onYes)
{
    // Asked without holding the console up: the answer comes back later.
    auto* box =
        new QMessageBox(yesNo ? QMessageBox::Warning : QMessageBox::Question, title, text,
                        yesNo ? (QMessageBox::Yes | QMessageBox::No) : (QMessageBox::Ok | QMessageBox::Cancel), this);
    box->setObjectName(QStringLiteral("MsgBox_Confirmacao"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [onYes = std::move(onYes)](int r) {
        if (r == QMessageBox::Yes || r == QMessageBox::Ok)
            onYes();
    });
    box->open();
}

void WirelessWindow::reparent(const QString& picked, const QString& target)
{
    const auto refuse = [&] {
        net_.session().say(QStringLiteral("Você não pode associar este dispositivo a um cliente..."), rgb::kRed, 5000);
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Erro na associação"),
                                    QStringLiteral("Esta associação não é permitida..."), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("MsgBox_Associacao"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // A slot named with "ED" cannot be a parent, nor can a device be its own.
    if (target.startsWith(QLatin1String("ED")) || target == picked) {
        refuse();
        return;
    }
    const std::optional<std::uint16_t> from = layout::addressOfSlotName(picked);
    const std::optional<std::uint16_t> to = layout::addressOfSlotName(target);
    if (!from || !to)
        return;
    // The target slot gets its normal brush back after the drop.
    if (SlotItem* s = scene_->slotNamed(target))
        s->setBrush(s->colour.isValid() ? s->colour : NetworkScene::kindColour(s));
    // Only a listed device has the table index the command needs.
    const int index = listedIndexOf(*from);
    if (index < 0)
        return;
    // Address 0 is the server, whose MAC is constant; any other parent must be listed so its MAC
    // can be read.
    std::array<std::uint8_t, 8> parentMac = servercmd::kServerMac;
    if (*to != 0) {
        const int parent = listedIndexOf(*to);
        if (parent < 0)
            return;
        parentMac = net_.engine().devices()[parent].mac;
    }
    // A repeater (or the server) is never sent under a client; this drop sends nothing and shows
    // no message.
    if (layout::isRepeaterOrServer(*from) && !layout::isRepeaterOrServer(*to))
        return;
    send(servercmd::reparent(static_cast<std::uint8_t>(index), *from, *to, parentMac),
         QStringLiteral("Associar %1 a %2").arg(picked, target), true);
}

void WirelessWindow::dropOnPadlock(const QString& picked)
{
    // Moving a device needs the editing mode.
    if (!net_.session().editing())
        return;
    const std::optional<std::uint16_t> from = layout::addressOfSlotName(picked);
    const int index = from ? listedIndexOf(*from) : -1;
    if (index < 0)
        return;
    const QString network = expelToLabel_->text();
    // The combo index is the network digit; the balloon appears only if the command was queued.
    if (!send(servercmd::moveToNetwork(static_cast<std::uint8_t>(index), expelTo_->currentIndex()),
              QStringLiteral("Mover %1 para %2").arg(picked, network)))
        return;
    balloon(padlock_, QStringLiteral("Dispositivo movido"),
            QStringLiteral("  O dispositivo MAC '") + net_.engine().devices()[index].macText
                + QStringLiteral("' foi movido/expulso\r\npara a rede ") + network + QStringLiteral("\r\n"),
            3000);
}

void WirelessWindow::applyLockTool(int mode, const QString& target)
{
    const std::optional<std::uint16_t> address = layout::addressOfSlotName(target);
    // Only lock modes 0..2 are passed on; lockFrom picks the devices by address.
    if (!address || mode < 0 || mode > 2)
        return;
    net_.lockFrom(*address, mode);
}

void WirelessWindow::setLockManager(bool on)
{
    scene_->setLockToolsVisible(on);
    lockManager_->setText(on ? QStringLiteral("Desabilitar") : QStringLiteral("Habilitar"));
}

void WirelessWindow::changeNetworkId()
{
    const int digit = std::max(0, newId_->currentIndex());
    // The engine holds the digit that networkId() returns into the intent.
    net_.engine().setNetworkIdDigit(digit);
    Session& session = net_.session();
    const auto go = [this, &session] {
        session.submit(makeIntent(IntentKind::NetworkId, NetworkIdRequest{net_.engine().networkId()},
                                  QStringLiteral("Nova ID de Rede"), QStringLiteral("rede wireless")));
    };
    bool oldDevice = false;
    const DeviceListModel& list = net_.deviceList();
    // Any listed device with version below 0x14 sends the change through the operator.
    for (int row = 0; row < list.rowCount(); ++row)
        oldDevice = oldDevice || list.deviceAt(row).version < 0x14;
    // The change goes straight out only when the console firmware, the server version and every
    // listed device all allow it.
    if (session.firmwareNumber() >= fw::kFrequencyControl && net_.engine().serverVersion() >= 0x16 && !oldDevice) {
        go();
        return;
    }
    // Devices that cannot follow the change by themselves: the operator
    // decides.
    if (messageWindow_) {
        // go runs only when the operator picks "Alterar ID"; with no messageWindow_ nothing is
        // submitted.
        messageWindow_(QStringLiteral("Alterar ID Rede!"),
                       QStringLiteral("Será necessário mover os equipamentos 'KTB CPU' manualmente!\r\nÉ necessário "
                                      "possuir um CARTÃO MASTER e um TGA04 para acessar o menu 03\r\nÉ necessário "
                                      "também reiniciar a Quillonex               \r\nO que deseja Fazer ?\r\n"),
                       QStringLiteral("Alterar ID"), go, QStringLiteral("Cancelar Operação"), {});
    }
}

void WirelessWindow::sendManualFrequency()
{
    const int item = frequencies_->currentIndex();
    if (item < 0) {
        // No frequency chosen: nothing is sent rather than a channel nobody
        // picked.
        net_.session().say(QStringLiteral("Erro: escolha a frequência de operação antes do ajuste manual."), rgb::kRed,
                           2500);
        return;
    }
    // The label carries the channel text as shown in the list.
    send(servercmd::manualFrequency(item), QStringLiteral("Ajuste Manual: ") + frequencies_->currentText());
}

void WirelessWindow::sendAutomaticFrequency()
{
    const int t = attempts_->value();
    const int m = autoModes_->currentIndex();
    // If the attempts command is refused, neither the mode nor the channel is queued.
    if (!send(servercmd::automaticAttempts(t), QStringLiteral("Tentativas por Frequência: %1").arg(t)))
        return;
    // The mode goes only when one is chosen; the channel command is queued either way.
    if (m >= 0)
        send(servercmd::automaticMode(m), QStringLiteral("Ajuste Automático: ") + autoModes_->currentText());
    // The server takes the automatic channel 1200 ms later; then the engine
    // reads the frequency settings again.
    ServerCommand c;
    c.bytes = servercmd::automaticChannel();
    c.afterPreviousMs = 1200;
    c.thenStep = MxrEngine::kFrequency;
    c.label = QStringLiteral("Canal automático");
    net_.engine().queueCommand(c);
}

void WirelessWindow::clearWhiteList()
{
    // A warning with Yes/No; the list is cleared only on Yes.
    ask(QStringLiteral("Limpeza lista Branca"),
        QStringLiteral("Esse comando irá Retirar todos os equipamentos da Lista Branca"), true,
        [this] { send(servercmd::clearWhiteList(), QStringLiteral("Limpar Lista Branca")); });
}

void WirelessWindow::softReset()
{
    // The typed or chosen destination must parse as DAC0..DACF, either case.
    const std::optional<int> digit = servercmd::networkDigit(resetDestination_->currentText());
    if (!digit) {
        net_.session().say(QStringLiteral("Erro: o destino do Soft Reset deve ser uma rede de DAC0 a DACF."), rgb::kRed,
                           5000);
        return;
    }
    // Type item 0 is the boards (KTB), item 1 the repeaters.
    const int type = resetType_->currentIndex();
    ask(QStringLiteral("Soft Reset"), QStringLiteral("Realmente deseja resetar todos os Repetidores"), false,
        [this, type, d = *digit] {
            send(servercmd::softReset(type, d), QStringLiteral("Soft Reset ") + servercmd::networkName(d));
        });
}

void WirelessWindow::togglePairing()
{
    MxrEngine& engine = net_.engine();
    ServerCommand c;
    // Sent to the concentrator, with no reply awaited.
    c.concentrator = true;
    c.skipReply = true;
    if (!engine.pairingEnabled()) {
        c.bytes = "1CA9";
        c.label = QStringLiteral("Pareamento habilitado");
        // Pairing counts as enabled only once the engine accepted the command; pairingChanged then
        // updates the button text.
        if (engine.queueCommand(c))
            engine.setPairingEnabled(true);
        return;
    }
    c.bytes = "1CA8";
    c.label = QStringLiteral("Pareamento desabilitado");
    engine.queueCommand(c);
    engine.setPairingEnabled(false);
}

} // namespace qln
