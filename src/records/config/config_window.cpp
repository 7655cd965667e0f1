/*
 * Builds the configuration editor window. It has four tabs: a wireless device list, a cable
 * connector board, four logical-address groups, and a message log, plus a side panel for
 * connector, MAC, virtual channel, pump protocol, hardware and decimals. Picking a wireless device
 * or a cable connector loads that channel's stored positions from the core's models into the form,
 * and send() validates the form and submits a write or removal intent to the session. The syncing_
 * flag is raised around every programmatic change to a combo box so its change handlers do not
 * treat the change as an operator choice. Which page was shown last (wireless or cable) sets
 * mode_, and form() carries that mode into what is sent.
 */
#include "records/config/config_window.h"

#include "records/config/config_file.h"
#include "records/config/connector_board.h"
#include "records/grid_view.h"
#include "session/console_core.h"
#include "session/name_tables.h"
#include "session/procedures/config_import.h"
#include "session/procedures/position_write.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"
#include "wireless/device_list_model.h"
#include "wireless/mxr_engine.h"
#include "wireless/wireless_network.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

using config::AddressForm;
using config::ConfigForm;
using config::Mode;

namespace {

QString hex2(int v)
{
    // Formats a value as two uppercase hex digits, for example 10 becomes "0A".
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

QSpinBox* numberField(QWidget* parent, const QString& name)
{
    // This builds a spin box that accepts 0..99 and starts at 0; it is used for nozzle, tank and
    // fuel numbers.
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, 99);
    s->setValue(0);
    return s;
}

} // namespace

// ---------------------------------------------------------------- AddressGroup

AddressGroup::AddressGroup(int address, QWidget* parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("GB_Endereco%1").arg(address));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    enabled_ = new QCheckBox(QStringLiteral("Endereço Lógico 0%1").arg(address), this);
    enabled_->setObjectName(QStringLiteral("CK_Endereco%1").arg(address));
    top->addWidget(enabled_);
    hint_ = new QLabel(QStringLiteral("Para ativar os bicos escolha uma bomba válida..."), this);
    hint_->setObjectName(QStringLiteral("Lbl_Dica%1").arg(address));
    top->addWidget(hint_, 1);
    column->addLayout(top);

    auto* row = new QHBoxLayout;
    // Each of the four slots A to D gets a nozzle, a tank and a fuel number, and changing the fuel
    // number refreshes the fuel name shown under it.
    for (int s = 0; s < 4; ++s) {
        const auto i = static_cast<std::size_t>(s);
        const QChar letter('A' + s);
        auto* box = new QGroupBox(QStringLiteral("Posição  ") + letter, this);
        auto* grid = new QGridLayout(box);
        nozzle_[i] = numberField(box, QStringLiteral("SE_Bico%1%2").arg(address).arg(letter));
        tank_[i] = numberField(box, QStringLiteral("SE_Tanque%1%2").arg(address).arg(letter));
        fuel_[i] = numberField(box, QStringLiteral("SE_Comb%1%2").arg(address).arg(letter));
        fuelName_[i] = new QLabel(box);
        fuelName_[i]->setWordWrap(true);
        fuelName_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        fuelName_[i]->setObjectName(QStringLiteral("Lbl_Comb%1%2").arg(address).arg(letter));
        grid->addWidget(new QLabel(QStringLiteral("Bico:"), box), 0, 0);
        grid->addWidget(nozzle_[i], 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Tanque:"), box), 1, 0);
        grid->addWidget(tank_[i], 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Comb:"), box), 2, 0);
        grid->addWidget(fuel_[i], 2, 1);
        grid->addWidget(fuelName_[i], 3, 0, 1, 2);
        connect(fuel_[i], &QSpinBox::valueChanged, this, [this, s] { showFuelName(s); });
        slots_[i] = box;
        row->addWidget(box, 1);
    }

    auto* sensorBox = new QGroupBox(QStringLiteral("Tagvera"), this);
    auto* sg = new QGridLayout(sensorBox);
    sensor_ = new QCheckBox(QStringLiteral("Configurar Tagvera"), sensorBox);
    sensor_->setObjectName(QStringLiteral("CK_Tagvera%1").arg(address));
    sg->addWidget(sensor_, 0, 0, 1, 3);
    sensorTime_ = new QComboBox(sensorBox);
    sensorTime_->setObjectName(QStringLiteral("CB_Tempo%1").arg(address));
    sensorTime_->addItems(config::sensorTimes());
    sg->addWidget(new QLabel(QStringLiteral("Tempo"), sensorBox), 1, 0);
    sg->addWidget(sensorTime_, 1, 2);
    sensorTypeCode_ = new QLabel(sensorBox);
    sensorType_ = new QComboBox(sensorBox);
    sensorType_->setObjectName(QStringLiteral("CB_Protocolo%1").arg(address));
    // Each sensor type item carries its code as item data, and the code label shows that data
    // rather than the item index.
    for (const config::SensorType& t : config::sensorTypes())
        sensorType_->addItem(t.name, t.code);
    sg->addWidget(new QLabel(QStringLiteral("Protocolo"), sensorBox), 2, 2);
    sg->addWidget(new QLabel(QStringLiteral("Código"), sensorBox), 3, 0);
    sg->addWidget(sensorTypeCode_, 3, 1);
    sg->addWidget(sensorType_, 3, 2);
    sensorModeCode_ = new QLabel(sensorBox);
    sensorMode_ = new QComboBox(sensorBox);
    sensorMode_->setObjectName(QStringLiteral("CB_Modo%1").arg(address));
    sensorMode_->addItems(config::sensorModes());
    sg->addWidget(new QLabel(QStringLiteral("Modo de Operação"), sensorBox), 4, 2);
    sg->addWidget(new QLabel(QStringLiteral("Código"), sensorBox), 5, 0);
    sg->addWidget(sensorModeCode_, 5, 1);
    sg->addWidget(sensorMode_, 5, 2);
    // The mode code shown is the item index plus one, for example the third mode shows "03". The
    // type code comes from the item data.
    const auto showCodes = [this] {
        sensorTypeCode_->setText(hex2(sensorType_->currentData().toInt()));
        sensorModeCode_->setText(hex2(sensorMode_->currentIndex() + 1));
        // Only the standard sensor takes a mode of its own.
        sensorMode_->setEnabled(sensorType_->currentIndex() == 0);
    };
    connect(sensorType_, &QComboBox::currentIndexChanged, this, showCodes);
    connect(sensorMode_, &QComboBox::currentIndexChanged, this, showCodes);
    showCodes();
    row->addWidget(sensorBox);
    column->addLayout(row);
    // The slots start disabled with the hint showing, until a pump protocol other than 0 is
    // chosen.
    setPumpChosen(false);
}

void AddressGroup::showFuelName(int slot)
{
    const auto i = static_cast<std::size_t>(slot);
    // The fuel name depends on the device family set by setFamily(); an empty name leaves the
    // label blank rather than showing "Comb: ".
    const QString name = ProductName(fuel_[i]->value(), family_);
    fuelName_[i]->setText(name.isEmpty() ? QString() : QStringLiteral("Comb: ") + name);
}

void AddressGroup::setFamily(const QString& family)
{
    family_ = family;
    for (int s = 0; s < 4; ++s)
        showFuelName(s);
}

void AddressGroup::setPumpChosen(bool chosen)
{
    for (QWidget* w : slots_)
        w->setEnabled(chosen);
    hint_->setVisible(!chosen);
}

AddressForm AddressGroup::form() const
{
    AddressForm f;
    f.enabled = enabled_->isChecked();
    f.sensorEnabled = sensor_->isChecked();
    // currentIndex() is -1 when a combo has no selection, so the item indexes are clamped to 0.
    f.sensorTypeItem = std::max(0, sensorType_->currentIndex());
    f.sensorModeItem = std::max(0, sensorMode_->currentIndex());
    f.sensorTimeItem = std::max(0, sensorTime_->currentIndex());
    for (std::size_t s = 0; s < 4; ++s) {
        f.nozzle[s] = nozzle_[s]->value();
        f.tank[s] = tank_[s]->value();
        f.fuel[s] = fuel_[s]->value();
    }
    return f;
}

void AddressGroup::setForm(const AddressForm& f)
{
    enabled_->setChecked(f.enabled);
    sensor_->setChecked(f.sensorEnabled);
    sensorType_->setCurrentIndex(f.sensorTypeItem);
    sensorMode_->setCurrentIndex(f.sensorModeItem);
    sensorTime_->setCurrentIndex(f.sensorTimeItem);
    for (std::size_t s = 0; s < 4; ++s) {
        nozzle_[s]->setValue(f.nozzle[s]);
        tank_[s]->setValue(f.tank[s]);
        fuel_[s]->setValue(f.fuel[s]);
    }
}

// ---------------------------------------------------------------- ConfigWindow

ConfigWindow::ConfigWindow(ConsoleCore& core, QWidget* parent) : QWidget(parent, Qt::Window), core_(core)
{
    setObjectName(QStringLiteral("Form_ConfiguracaoBombas"));
    setWindowTitle(QStringLiteral("Configuração"));
    resize(1100, 680);

    auto* outer = new QVBoxLayout(this);
    // What the editor shows of the device (signal, positions) is not current
    // while the link is down.
    auto* offline = new OfflineNotice(this);
    // The notice follows the session, so the operator can see when the shown signal and positions
    // are not current.
    offline->follow(core_.session());
    outer->addWidget(offline);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PC_Config"));
    row->addWidget(pages_, 1);

    // Wireless page
    auto* wirelessPage = new QWidget(pages_);
    auto* wl = new QVBoxLayout(wirelessPage);
    wl->addWidget(
        new QLabel(QStringLiteral("Lista de dispositivos Wireless (duplo-clique para configurar)"), wirelessPage));
    deviceView_ = new QTableView(wirelessPage);
    deviceView_->setObjectName(QStringLiteral("SG_Dispositivos"));
    deviceView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceView_->setSelectionMode(QAbstractItemView::SingleSelection);
    deviceView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceView_->verticalHeader()->setDefaultSectionSize(18);
    deviceView_->verticalHeader()->hide();
    deviceView_->setAccessibleName(QStringLiteral("Lista de dispositivos Wireless"));
    connect(deviceView_, &QTableView::doubleClicked, this, &ConfigWindow::deviceActivated);
    wl->addWidget(deviceView_);
    requirements_ = new QLabel(wirelessPage);
    requirements_->setObjectName(QStringLiteral("Lbl_Requisitos"));
    requirements_->setWordWrap(true);
    requirements_->setTextFormat(Qt::PlainText);
    requirements_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    requirements_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    requirements_->hide();
    wl->addWidget(requirements_, 1);
    pages_->addTab(wirelessPage, QStringLiteral("Configuração Wireless"));

    // Cable page
    board_ = new ConnectorBoard(pages_);
    connect(board_, &ConnectorBoard::clicked, this, &ConfigWindow::selectConnector);
    // A double click selects the connector and then goes straight to the address groups, while a
    // single click only selects it.
    connect(board_, &ConnectorBoard::doubleClicked, this, [this](int icom, char connector) {
        selectConnector(icom, connector);
        pages_->setCurrentIndex(kGroupPage);
    });
    pages_->addTab(board_, QStringLiteral("Configuração Cabo"));

    // Position group page
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    auto* groupPage = new QWidget(scroll);
    auto* gl = new QVBoxLayout(groupPage);
    for (int a = 0; a < 4; ++a) {
        groups_[static_cast<std::size_t>(a)] = new AddressGroup(a + 1, groupPage);
        gl->addWidget(groups_[static_cast<std::size_t>(a)]);
    }
    gl->addStretch();
    scroll->setWidget(groupPage);
    pages_->addTab(scroll, QStringLiteral("Endereços Lógicos"));

    // Message page
    log_ = new QTextEdit(pages_);
    log_->setObjectName(QStringLiteral("Memo_Mensagens"));
    log_->setReadOnly(true);
    pages_->addTab(log_, QStringLiteral("Mensagens"));

    row->addWidget(buildSidePanel());
    connect(pages_, &QTabWidget::currentChanged, this, &ConfigWindow::pageShown);

    Session& s = core_.session();
    // Log lines from both a single position write and a whole configuration import appear on the
    // message page.
    connect(&s.positionWrite(), &PositionWrite::configurationLog, this, &ConfigWindow::appendLog);
    connect(&s.configImport(), &ConfigImport::configurationLog, this, &ConfigWindow::appendLog);
    connect(&s, &Session::accessModeChanged, this, &ConfigWindow::updateButtons);
    connect(&s, &Session::connectedChanged, this, &ConfigWindow::updateButtons);
    // Each identification passes the device family to every group, so fuel names follow the
    // connected device.
    connect(&s, &Session::identified, this, [this](const Identification& id, bool) {
        for (AddressGroup* g : groups_)
            g->setFamily(id.family);
    });
    // Protocol 0 at start disables the decimals and the address slots, and pageShown() sets mode_
    // from the first visible tab.
    protocolChosen(0);
    pageShown(pages_->currentIndex());
}

QWidget* ConfigWindow::buildSidePanel()
{
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Pnl_Lateral"));
    side->setFixedWidth(250);
    auto* col = new QVBoxLayout(side);

    auto* conn = new QGroupBox(QStringLiteral("Conector"), side);
    auto* cg = new QGridLayout(conn);
    icom_ = new QComboBox(conn);
    icom_->setObjectName(QStringLiteral("CB_Icom"));
    icom_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    connector_ = new QComboBox(conn);
    connector_->setObjectName(QStringLiteral("CB_Conector"));
    connector_->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    channelText_ = new QLabel(QStringLiteral("Canal:"), conn);
    channelText_->setObjectName(QStringLiteral("Lbl_Canal"));
    cg->addWidget(new QLabel(QStringLiteral("ICOM"), conn), 0, 0);
    cg->addWidget(icom_, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("Conector"), conn), 1, 0);
    cg->addWidget(connector_, 1, 1);
    cg->addWidget(channelText_, 2, 0, 1, 2);
    connect(icom_, &QComboBox::currentIndexChanged, this, &ConfigWindow::connectorChanged);
    connect(connector_, &QComboBox::currentIndexChanged, this, &ConfigWindow::connectorChanged);
    col->addWidget(conn);

    auto* macBox = new QGroupBox(QStringLiteral("Número MAC do Dispositivo"), side);
    auto* ml = new QVBoxLayout(macBox);
    mac_ = new QLabel(QString::fromLatin1(config::kNoMac), macBox);
    mac_->setObjectName(QStringLiteral("Lbl_MAC"));
    mac_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ml->addWidget(mac_);
    col->addWidget(macBox);

    auto* channelBox = new QGroupBox(QStringLiteral("Canal Virtual"), side);
    auto* chl = new QVBoxLayout(channelBox);
    channel_ = new QComboBox(channelBox);
    channel_->setObjectName(QStringLiteral("CB_Canal"));
    for (int c = 1; c <= 12; ++c)
        channel_->addItem(QString::number(c));
    // The channel starts unselected, disabled and marked for unconfiguring; only a chosen wireless
    // board enables it.
    channel_->setCurrentIndex(-1);
    unconfigure_ = new QCheckBox(QStringLiteral("Desconfigurar canal"), channelBox);
    unconfigure_->setObjectName(QStringLiteral("CK_Desconfigurar"));
    unconfigure_->setChecked(true);
    channel_->setEnabled(false);
    chl->addWidget(channel_);
    chl->addWidget(unconfigure_);
    // Only an operator choice of a channel in wireless mode counts. That choice clears
    // "unconfigure" and loads channel i+1 into the groups, while a cleared selection (-1) or a
    // programmatic change does nothing.
    connect(channel_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (syncing_ || i < 0 || mode_ != Mode::Wireless)
            return;
        unconfigure_->setChecked(false);
        loadShownChannel(i + 1);
    });
    col->addWidget(channelBox);

    auto* pump = new QGroupBox(QStringLiteral("Bomba"), side);
    auto* pg = new QGridLayout(pump);
    protocolName_ = new QComboBox(pump);
    protocolName_->setObjectName(QStringLiteral("CB_Nome"));
    protocolCode_ = new QComboBox(pump);
    protocolCode_->setObjectName(QStringLiteral("CB_Codigo"));
    // Both protocol combos list the same codes in the same order, so one index selects the same
    // protocol in each, and the item data equals the index.
    for (int c = 0; c < config::protocolCount(); ++c) {
        protocolName_->addItem(PumpProtocolName(c), c);
        protocolCode_->addItem(hex2(c), c);
    }
    protocolName_->setMaxVisibleItems(20);
    protocolCode_->setMaxVisibleItems(20);
    pg->addWidget(new QLabel(QStringLiteral("Nome:"), pump), 0, 0);
    pg->addWidget(protocolName_, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("Código:"), pump), 1, 0);
    pg->addWidget(protocolCode_, 1, 1);
    const QString decimalTitles[] = {QStringLiteral("Virg.Total:"), QStringLiteral("Virg.Vol:"),
                                     QStringLiteral("Virg.Preço:")};
    const QString decimalNames[] = {QStringLiteral("SE_VirgTotal"), QStringLiteral("SE_VirgVol"),
                                    QStringLiteral("SE_VirgPreco")};
    for (int k = 0; k < 3; ++k) {
        auto* d = new QSpinBox(pump);
        d->setObjectName(decimalNames[k]);
        d->setRange(0, 9);
        decimals_[static_cast<std::size_t>(k)] = d;
        pg->addWidget(new QLabel(decimalTitles[k], pump), 2 + k, 0);
        pg->addWidget(d, 2 + k, 1);
    }
    // Choosing a protocol in either combo goes through protocolChosen(), which moves the other
    // combo to match.
    connect(protocolName_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!syncing_)
            protocolChosen(i);
    });
    connect(protocolCode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!syncing_)
            protocolChosen(i);
    });
    col->addWidget(pump);

    auto* hwBox = new QGroupBox(QStringLiteral("Hardware"), side);
    auto* hl = new QVBoxLayout(hwBox);
    hardware_ = new QComboBox(hwBox);
    hardware_->setObjectName(QStringLiteral("CB_Hardware"));
    for (const auto& [code, name] : config::hardwareInterfaces())
        hardware_->addItem(hex2(code) + QStringLiteral(" - ") + name, code);
    hl->addWidget(hardware_);
    col->addWidget(hwBox);

    send_ = new QPushButton(QStringLiteral("Enviar"), side);
    send_->setObjectName(QStringLiteral("Btn_Enviar"));
    configure_ = new QPushButton(QStringLiteral("Configurar"), side);
    configure_->setObjectName(QStringLiteral("Btn_Configurar"));
    ok_ = new QPushButton(QStringLiteral("OK"), side);
    ok_->setObjectName(QStringLiteral("Btn_OK"));
    clear_ = new QPushButton(QStringLiteral("Limpar Campos"), side);
    clear_->setObjectName(QStringLiteral("Btn_Limpar"));
    connect(send_, &QPushButton::clicked, this, &ConfigWindow::send);
    connect(configure_, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(kGroupPage); });
    connect(ok_, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(kGroupPage); });
    // The fields are cleared only after the operator confirms in the dialog.
    connect(clear_, &QPushButton::clicked, this, [this] {
        askBox(this, QStringLiteral("Confirmação"), QStringLiteral("Tem certeza que deseja limpar todos os campos?"),
               [this](bool yes) {
                   if (yes)
                       clearFields();
               });
    });
    for (QPushButton* b : {send_, configure_, ok_, clear_})
        col->addWidget(b);
    col->addStretch();
    return side;
}

void ConfigWindow::setWireless(WirelessNetwork* wireless)
{
    wireless_ = wireless;
    setDeviceModel(wireless ? &wireless->deviceList() : nullptr);
    if (wireless) {
        // When a board leaves the list, its MAC is cleared only if it is the one shown in wireless
        // mode.
        connect(wireless, &WirelessNetwork::deviceDropped, this, [this](int, const QString& mac) {
            // The board left the list: the editor no longer shows it.
            if (mode_ == Mode::Wireless && mac_->text() == mac)
                mac_->setText(QString::fromLatin1(config::kNoMac));
        });
        MxrEngine& engine = wireless->engine();
        connect(&engine, &MxrEngine::requirementsChanged, this, &ConfigWindow::showRequirements);
        connect(&engine, &MxrEngine::channelListChanged, this, &ConfigWindow::setChannelCount);
        // A board's configuration ended: its grid is read again a moment later,
        // once the server has taken the change.
        connect(&engine, &MxrEngine::cpuConfigFinished, this, [this](bool, int afterMs) {
            // A negative delay is treated as 0, and wireless_ is checked again when the timer
            // fires, since it may have been replaced by then.
            QTimer::singleShot(std::max(0, afterMs), this, [this] {
                if (wireless_)
                    wireless_->refresh();
            });
        });
        showRequirements(engine.requirementsText());
    }
}

void ConfigWindow::showRequirements(const QString& text)
{
    QString shown = text;
    // Windows line breaks are turned into plain ones, and surrounding blanks are trimmed, before
    // the text is shown.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    requirements_->setText(shown.trimmed());
    requirements_->setAccessibleDescription(shown.trimmed());
    // While there are requirements to show, they replace the device list, and the list comes back
    // when the text is empty.
    requirements_->setVisible(!text.isEmpty());
    deviceView_->setVisible(text.isEmpty());
}

void ConfigWindow::setChannelCount(int count)
{
    // The count is kept within 1..12, and an unchanged count leaves the combo and its selection
    // alone.
    count = std::clamp(count, 1, 12);
    if (channel_->count() == count)
        return;
    const int chosen = channel_->currentIndex();
    const bool wasSyncing = syncing_;
    // The previous syncing_ value is saved and restored, so a call made while another change is
    // already being synced does not end that change early.
    syncing_ = true; // a new list is not the operator's choice
    channel_->clear();
    for (int c = 1; c <= count; ++c)
        channel_->addItem(QString::number(c));
    // The chosen channel is kept if it still exists. For example, index 9 (channel 10) with a new
    // count of 8 becomes unselected.
    channel_->setCurrentIndex(chosen < count ? chosen : -1);
    syncing_ = wasSyncing;
}

void ConfigWindow::setDeviceModel(QAbstractItemModel* model)
{
    devices_ = model;
    deviceView_->setModel(model);
    if (!model)
        return;
    // The widths apply to at most the first nine columns, whatever the model's column count.
    const int widths[] = {70, 50, 50, 60, 160, 40, 55, 120, 120};
    for (int c = 0; c < model->columnCount() && c < 9; ++c)
        deviceView_->setColumnWidth(c, widths[c]);
}

int ConfigWindow::serverVersion() const
{
    // Without a wireless network the version is 0, and that value is what validate() receives.
    return wireless_ ? wireless_->engine().serverVersion() : 0;
}

void ConfigWindow::pageShown(int page)
{
    // Leaving for the wireless or cable page discards any chosen virtual channel and marks it for
    // unconfiguring.
    if (page == kWirelessPage || page == kCablePage) {
        // The virtual channel belongs to a chosen wireless board only.
        syncing_ = true;
        channel_->setCurrentIndex(-1);
        channel_->setEnabled(false);
        unconfigure_->setChecked(true);
        syncing_ = false;
    }
    // The group and message pages leave mode_ unchanged, so the mode is the one from the last
    // wireless or cable page shown.
    if (page == kWirelessPage) {
        mode_ = Mode::Wireless;
        mac_->setText(QString::fromLatin1(config::kNoMac));
    } else if (page == kCablePage) {
        mode_ = Mode::Cable;
        syncing_ = true;
        // Clearing both combos under syncing_ leaves connectorChanged() with nothing to load until
        // a connector is picked.
        icom_->setCurrentIndex(-1);
        connector_->setCurrentIndex(-1);
        syncing_ = false;
        board_->select(0, 0);
        channelText_->setText(QStringLiteral("Canal:"));
        mac_->setText(QString::fromLatin1(config::kNoConnector));
    }
    updateButtons();
}

void ConfigWindow::updateButtons()
{
    const int page = pages_->currentIndex();
    // Send and Clear appear only on the group page, OK only on the message page, and Configure on
    // the device pages.
    send_->setVisible(page == kGroupPage);
    clear_->setVisible(page == kGroupPage);
    ok_->setVisible(page == kMessagePage);
    configure_->setVisible(page == kWirelessPage || page == kCablePage);
    // Writing takes a connected device in edit mode.
    send_->setEnabled(core_.session().connected() && core_.session().accessMode() == AccessMode::Edit);
}

void ConfigWindow::protocolChosen(int code)
{
    syncing_ = true;
    // Both combos are set under syncing_, so their index handlers do not call back into this
    // method.
    protocolName_->setCurrentIndex(code);
    protocolCode_->setCurrentIndex(code);
    syncing_ = false;
    const int hw = config::proposedHardware(code);
    // A proposed hardware of 0 leaves the current hardware choice unchanged.
    if (hw != 0)
        hardware_->setCurrentIndex(hardware_->findData(hw));
    const std::array<int, 3> d = config::proposedDecimals(code);
    for (std::size_t k = 0; k < 3; ++k) {
        // Negative proposed decimals are shown as 0, and code 0 (no pump) disables the decimals
        // and every address slot.
        decimals_[k]->setValue(std::max(0, d[k]));
        decimals_[k]->setEnabled(code != 0);
    }
    for (AddressGroup* g : groups_)
        g->setPumpChosen(code != 0);
}

void ConfigWindow::selectConnector(int icom, char connector)
{
    syncing_ = true;
    // The connector letter becomes an index, for example 'C' - 'A' = 2. The combos are set quietly
    // so connectorChanged() runs once with both values in place.
    icom_->setCurrentIndex(icom - 1);
    connector_->setCurrentIndex(connector - 'A');
    syncing_ = false;
    connectorChanged();
}

void ConfigWindow::connectorChanged()
{
    // connectorChanged() does nothing until both ICOM and connector are chosen.
    if (syncing_ || icom_->currentIndex() < 0 || connector_->currentIndex() < 0)
        return;
    const int icom = icom_->currentIndex() + 1;
    const char connector = static_cast<char>('A' + connector_->currentIndex());
    board_->select(icom, connector);
    // The channel comes from the ICOM and connector pair, and that is the channel whose stored
    // positions are loaded.
    const int channel = config::channelOf(icom, connector);
    channelText_->setText(QStringLiteral("Canal: %1").arg(channel));
    if (mode_ == Mode::Cable)
        mac_->setText(QStringLiteral("ICOM:%1  CONECTOR:%2").arg(icom).arg(QChar(connector)));
    // The channel label and the connector text are updated before the load, and in wireless mode
    // the shown MAC is kept.
    loadShownChannel(channel);
}

void ConfigWindow::loadShownChannel(int channel)
{
    // The load starts from the current form, so mode, MAC and connector carry through.
    ConfigForm f = form();
    // When the channel loads, the whole form is shown, protocol included. Otherwise only the four
    // address groups are refreshed from f, and the side panel keeps its values.
    if (config::loadChannel(f, core_.models().positions, channel))
        setForm(f);
    else
        for (std::size_t a = 0; a < 4; ++a)
            groups_[a]->setForm(f.addresses[a]);
}

void ConfigWindow::setForm(const ConfigForm& f)
{
    bool ok = false;
    // The protocol is read as hex, for example "0A" gives 10. Unreadable or out-of-range text
    // falls back to protocol 0.
    const int code = f.protocolText.toInt(&ok, 16);
    // protocolChosen() runs first because it replaces hardware and decimals with the protocol's
    // proposals; the form's own values are then set over them.
    protocolChosen(ok && code >= 0 && code < config::protocolCount() ? code : 0);
    const int hw = hardware_->findData(f.hardware);
    // A hardware code not in the list leaves the current choice unchanged.
    if (hw >= 0)
        hardware_->setCurrentIndex(hw);
    decimals_[0]->setValue(f.decimalsTotal);
    decimals_[1]->setValue(f.decimalsVolume);
    decimals_[2]->setValue(f.decimalsPrice);
    for (std::size_t a = 0; a < 4; ++a)
        groups_[a]->setForm(f.addresses[a]);
}

ConfigForm ConfigWindow::form() const
{
    ConfigForm f;
    f.mode = mode_;
    f.mac = mac_->text();
    // Channel 0 stands for no channel, used both when the combo is disabled and when nothing is
    // selected. ICOM and connector likewise become 0 when unset.
    f.channel = channel_->isEnabled() && channel_->currentIndex() >= 0 ? channel_->currentIndex() + 1 : 0;
    f.unconfigure = unconfigure_->isChecked();
    f.icom = icom_->currentIndex() >= 0 ? icom_->currentIndex() + 1 : 0;
    f.connector = connector_->currentIndex() >= 0 ? static_cast<char>('A' + connector_->currentIndex()) : 0;
    // The protocol is taken as the code combo's hex text, which setForm() parses back.
    f.protocolText = protocolCode_->currentText();
    f.hardware = hardware_->currentData().toInt();
    f.decimalsTotal = decimals_[0]->value();
    f.decimalsVolume = decimals_[1]->value();
    f.decimalsPrice = decimals_[2]->value();
    for (std::size_t a = 0; a < 4; ++a)
        f.addresses[a] = groups_[a]->form();
    return f;
}

void ConfigWindow::deviceActivated(const QModelIndex& index)
{
    if (!devices_ || !index.isValid())
        return;
    // Devices can be chosen only in edit access mode.
    if (core_.session().accessMode() != AccessMode::Edit)
        return;
    const QString kind = devices_->index(index.row(), DeviceListModel::kKind).data().toString();
    // Terminal and Repetidor rows are skipped.
    if (kind == QLatin1String("Terminal") || kind == QLatin1String("Repetidor"))
        return; // no pump behind it
    chooseDevice(devices_->index(index.row(), DeviceListModel::kMac).data().toString());
}

bool ConfigWindow::chooseDevice(const QString& mac)
{
    if (mac.isEmpty())
        return false;
    // Switching to the wireless page first lets pageShown() set wireless mode and reset the MAC
    // before the chosen MAC is written in. The reverse order would wipe the MAC.
    if (pages_->currentIndex() != kWirelessPage)
        pages_->setCurrentIndex(kWirelessPage); // the wireless mode
    mac_->setText(mac);
    ConfigForm f = form();
    // The address groups are reset before any stored channel is loaded, so an unlisted device or
    // one without a valid channel shows empty groups.
    config::resetAddresses(f);
    for (std::size_t a = 0; a < 4; ++a)
        groups_[a]->setForm(f.addresses[a]);
    syncing_ = true;
    channel_->setEnabled(true);
    channel_->setCurrentIndex(-1);
    unconfigure_->setChecked(true);
    syncing_ = false;
    auto* list = qobject_cast<DeviceListModel*>(devices_);
    const int row = list ? list->rowOfMac(mac) : -1;
    // A board whose channel is within 1..12 has that channel selected and loaded, with
    // "unconfigure" cleared.
    if (row >= 0) {
        const int channel = list->deviceAt(row).pump;
        if (channel >= 1 && channel <= 12) {
            syncing_ = true;
            channel_->setCurrentIndex(channel - 1);
            unconfigure_->setChecked(false);
            syncing_ = false;
            loadShownChannel(channel);
        }
    }
    pages_->setCurrentIndex(kGroupPage);
    // The result is true only when the MAC is in the device list, although the window moves to the
    // group page either way.
    return row >= 0;
}

void ConfigWindow::openForUnconfigured(int position)
{
    if (position < 0 || position >= 48)
        return;
    pages_->setCurrentIndex(kCablePage);
    // The position maps to ICOM and connector the same way as position names. For example, 21
    // gives ICOM 2, connector B, and address group index 1.
    selectConnector(position / 16 + 1, static_cast<char>('A' + (position / 4) % 4));
    // A reset of the groups with the position's address checked.
    for (AddressGroup* g : groups_)
        g->setForm(AddressForm{});
    groups_[static_cast<std::size_t>(position % 4)]->enabledBox()->setChecked(true);
    show();
    raise();
}

void ConfigWindow::openForConfigured(int position)
{
    if (position < 0 || position >= 48)
        return;
    pages_->setCurrentIndex(kCablePage);
    selectConnector(position / 16 + 1, static_cast<char>('A' + (position / 4) % 4));
    // Unlike an unconfigured position, the loaded channel is kept and the window opens on the
    // address groups.
    pages_->setCurrentIndex(kGroupPage);
    show();
    raise();
}

void ConfigWindow::openForWireless(const QString& mac)
{
    pages_->setCurrentIndex(kWirelessPage);
    if (auto* list = qobject_cast<DeviceListModel*>(devices_)) {
        const int row = list->rowOfMac(mac);
        // The device's row is selected in the list, if it is found, before the device is chosen.
        if (row >= 0)
            deviceView_->selectRow(row);
    }
    chooseDevice(mac);
    show();
    raise();
}

bool ConfigWindow::send()
{
    const ConfigForm f = form();
    // An empty text from validate() means the form passed; otherwise the reason is shown and
    // passed on through refused().
    const QString why = config::validate(f, serverVersion());
    if (!why.isEmpty()) {
        showBox(this, QMessageBox::Critical, QStringLiteral("Erro Configuração"), why, 2000);
        Q_EMIT refused(why);
        return false;
    }
    Session& s = core_.session();
    if (!s.connected()) {
        // A write left pending would go to whichever device connects next.
        showBox(this, QMessageBox::Critical, QStringLiteral("Erro Configuração"),
                QStringLiteral("Nenhum concentrador conectado: nada foi enviado."), 2000);
        return false;
    }
    // A second write or removal is refused while one is still pending in the session.
    if (s.pending(IntentKind::WritePosition) || s.pending(IntentKind::RemovePosition)) {
        showBox(this, QMessageBox::Warning, QStringLiteral("Erro Configuração"),
                QStringLiteral("Uma configuração ainda está sendo enviada, tente daqui alguns segundos."), 2000);
        return false;
    }
    // The form decides whether it becomes a removal or a pump setup; both go to the session as one
    // intent.
    const bool removal = config::wantsRemoval(f);
    const Submitted sent =
        s.submit(makeIntent(removal ? IntentKind::RemovePosition : IntentKind::WritePosition,
                            removal ? config::toRemoval(f) : config::toPumpSetup(f),
                            removal ? QStringLiteral("Desconfigurar posição") : QStringLiteral("Configurar posição"),
                            QStringLiteral("configuração")));
    // The result is true only when the session took the intent, either next or queued.
    return sent == Submitted::Next || sent == Submitted::Queued;
}

void ConfigWindow::clearFields()
{
    for (AddressGroup* g : groups_) {
        AddressForm f = g->form();
        // Each group keeps its "enabled" checkbox, while nozzles, tanks, fuels and sensor settings
        // go back to their defaults.
        const bool enabled = f.enabled;
        f = AddressForm{};
        f.enabled = enabled;
        g->setForm(f);
    }
}

void ConfigWindow::appendLog(const QString& text, quint32 rgb)
{
    // The device's colour is adjusted against the log's background so the line stays readable.
    const QColor colour = readableOn(QColor::fromRgb(rgb), log_->palette().color(QPalette::Base));
    log_->setTextColor(colour);
    log_->append(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" - ")
                 + text);
    // Each new line brings the message page forward, which in turn shows the OK button.
    pages_->setCurrentIndex(kMessagePage);
}

} // namespace qln
