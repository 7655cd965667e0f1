/*
 * Builds and runs the Ethernet page of the connection dialog: a grid of discovered devices fed by
 * a DiscoveryModel over the shared NetTracker, an address field with a port choice, an interface
 * checklist and a device settings group. A repeating timer ticks the tracker and redraws the grid
 * when gridDirty_ is set, while the model also follows the tracker's list changes directly.
 * Choosing a row by click, by keyboard or through an awaited device fills the address field and
 * runs it through choice_, whose checks drive the status label, the Conectar button and the
 * settings group. Conectar hands the resolved target to the session core and stops the tracker.
 * begin, pageShown and pageHidden start and stop discovery as the page comes and goes.
 */
#include "network/ethernet_page.h"

#include "link/colours.h"
#include "network/device_settings_group.h"
#include "network/dialog_widgets.h"
#include "network/discovery_model.h"
#include "network/net_tracker.h"
#include "session/console_core.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

EthernetPage::EthernetPage(ConsoleCore& core, NetTracker& tracker, QWidget* parent)
    : QWidget(parent), core_(core), tracker_(&tracker)
{
    setObjectName(QStringLiteral("STS_ETH"));

    // The model follows the tracker from the start; the grid shows its rows plus the empty last
    // row.
    model_ = new DiscoveryModel(tracker_, this);
    SG_NetTracker = new QTableView;
    SG_NetTracker->setObjectName(QStringLiteral("SG_NetTracker"));
    SG_NetTracker->setModel(model_);
    for (int c = 0; c < DiscoveryModel::ColumnCount; ++c)
        SG_NetTracker->setColumnWidth(c, DiscoveryModel::kColumnWidths[c]);
    SG_NetTracker->setMinimumWidth(520);
    SG_NetTracker->verticalHeader()->hide();
    // Whole rows, one at a time, read only: the grid is for choosing, not editing.
    SG_NetTracker->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_NetTracker->setSelectionMode(QAbstractItemView::SingleSelection);
    SG_NetTracker->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click on the empty row gives deviceAt nullptr, which clears the choice.
    connect(SG_NetTracker, &QTableView::clicked, this, [this](const QModelIndex& i) { SG_NetTrackerClick(i.row()); });
    connect(SG_NetTracker, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { SG_NetTrackerDblClick(i.row()); });
    // Moving through the rows with the keyboard chooses them as a click does.
    connect(SG_NetTracker->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &EthernetPage::gridSelectionChanged);
    // gridUpdated runs after every redraw, whether or not any row changed.
    connect(model_, &DiscoveryModel::devicesUpdated, this, &EthernetPage::gridUpdated);

    PB_NetTracker = new QProgressBar;
    PB_NetTracker->setObjectName(QStringLiteral("PB_NetTracker"));
    PB_NetTracker->setRange(0, 100);
    PB_NetTracker->setValue(0);
    Lbl_NetTracker = dialog::label(QStringLiteral("Lbl_NetTracker"), QString());
    Lbl_NetTracker->setWordWrap(true);
    Lbl_NetTrackerEmpty =
        dialog::label(QStringLiteral("Lbl_NetTrackerEmpty"), QStringLiteral("Nenhum dispositivo foi encontrado..."));
    Lbl_NetTrackerEmpty->hide();

    CB_Order = new QComboBox;
    CB_Order->setObjectName(QStringLiteral("CB_Order"));
    CB_Order->addItems({QStringLiteral("Número Série"), QStringLiteral("Endereço MAC"), QStringLiteral("Endereço IP"),
                        QStringLiteral("Versão"), QStringLiteral("Data"), QStringLiteral("Host (NetBios)")});
    // The six items follow the order of NetTracker::Order, so the index converts both ways; the
    // clamp turns -1 (no current item) into 0.
    CB_Order->setCurrentIndex(static_cast<int>(tracker_->order()));
    // The tracker sorts its list; the grid shows it in that order.
    connect(CB_Order, &QComboBox::currentIndexChanged, this,
            [this](int i) { tracker_->setOrder(static_cast<NetTracker::Order>(std::clamp(i, 0, 5))); });

    LB_Interfaces = new QListWidget;
    LB_Interfaces->setObjectName(QStringLiteral("LB_Interfaces"));
    LB_Interfaces->setMaximumHeight(70);
    LB_Interfaces->setToolTip(
        QStringLiteral("Marque as interfaces de rede em que o QLN Console pode procurar dispositivos."));
    // A changed check box rebuilds the tracker's interface list; fillInterfaceList blocks this
    // signal while it fills the list.
    connect(LB_Interfaces, &QListWidget::itemChanged, this, &EthernetPage::interfaceItemChanged);

    GB_Cfg = new DeviceSettingsGroup;
    GB_Cfg->setEnabled(false);
    connect(GB_Cfg, &DeviceSettingsGroup::changeClicked, this, &EthernetPage::Btn_CfgChangeClick);
    connect(GB_Cfg, &DeviceSettingsGroup::restoreClicked, this, &EthernetPage::BitBtn1Click);

    Lbl_IP = dialog::label(QStringLiteral("Lbl_IP"), QStringLiteral("Endereço IP"));
    LEdt_IP = new QLineEdit;
    LEdt_IP->setObjectName(QStringLiteral("LEdt_IP"));
    // The filter sees the field's focus-in events so operator entry can be told from automatic
    // focus.
    LEdt_IP->installEventFilter(this);
    connect(LEdt_IP, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires only for typing, not for the setText of a row click, so a chosen
        // device's address does not count as entered.
        choice_.addressEntered(); // typing is entering the field
        LEdt_IPChange(text);
    });
    // Return connects only when the last check left Conectar enabled.
    connect(LEdt_IP, &QLineEdit::returnPressed, this, [this] {
        if (Btn_EthConnect->isEnabled())
            Btn_EthConnectClick();
    });
    Cb_Port = new QComboBox;
    Cb_Port->setObjectName(QStringLiteral("Cb_Port"));
    for (int p : kTcpPorts)
        Cb_Port->addItem(QString::number(p), p);
    // Each port item carries its number as item data, which tcpPort reads back.
    Cb_Port->setCurrentIndex(kDefaultPortItem);
    Lbl_myIP = dialog::label(QStringLiteral("Lbl_myIP"), QString());
    Lbl_myIP->hide();

    Btn_EthConnect = dialog::button(QStringLiteral("Btn_EthConnect"), QStringLiteral("Conectar"));
    Btn_BackEthType = dialog::button(QStringLiteral("Btn_BackEthType"), QStringLiteral("Voltar"));
    connect(Btn_EthConnect, &QPushButton::clicked, this, &EthernetPage::Btn_EthConnectClick);
    connect(Btn_BackEthType, &QPushButton::clicked, this, &EthernetPage::Btn_BackEthTypeClick);

    auto* v = new QVBoxLayout(this);
    v->addWidget(
        dialog::label(QStringLiteral("Lbl_EthQuestion"), QStringLiteral("1) Selecione um dos dispositivos listados:")));
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(SG_NetTracker);
    left->addWidget(Lbl_NetTrackerEmpty);
    left->addWidget(PB_NetTracker);
    auto* order = new QHBoxLayout;
    order->addWidget(dialog::label(QStringLiteral("Lbl_Order"), QStringLiteral("Ordenar por:")));
    order->addWidget(CB_Order);
    order->addStretch();
    left->addLayout(order);
    left->addWidget(dialog::label(QStringLiteral("Lbl_Interfaces"), QStringLiteral("Interfaces para a busca:")));
    left->addWidget(LB_Interfaces);
    top->addLayout(left, 1);
    top->addWidget(GB_Cfg);
    v->addLayout(top);
    v->addWidget(Lbl_NetTracker);
    auto* address = new QHBoxLayout;
    address->addWidget(Lbl_IP);
    address->addWidget(LEdt_IP);
    address->addWidget(dialog::label(QStringLiteral("Lbl_Port"), QStringLiteral("Porta Preferencial")));
    address->addWidget(Cb_Port);
    address->addWidget(Lbl_myIP);
    address->addStretch();
    address->addWidget(Btn_BackEthType);
    address->addWidget(Btn_EthConnect);
    v->addLayout(address);

    // The status label is emptied 5 s after its last message.
    Tmr_NetTrackerMessage = new QTimer(this);
    Tmr_NetTrackerMessage->setObjectName(QStringLiteral("Tmr_NetTrackerMessage"));
    Tmr_NetTrackerMessage->setSingleShot(true);
    Tmr_NetTrackerMessage->setInterval(kStatusLifeMs);
    connect(Tmr_NetTrackerMessage, &QTimer::timeout, this, &EthernetPage::Tmr_NetTrackerMessageTimer);

    Tmr_NetTracker = new QTimer(this);
    Tmr_NetTracker->setObjectName(QStringLiteral("Tmr_NetTracker"));
    Tmr_NetTracker->setInterval(kTrackerTickMs);
    connect(Tmr_NetTracker, &QTimer::timeout, this, &EthernetPage::tickTracker);
    // The tick timer runs for the page's whole life unless setTrackerTimerEnabled stops it.
    Tmr_NetTracker->start();

    // The address checks: this computer's address facing the device, and in
    // loopback-only mode the link's own rule for hosts.
    choice_.setLocalAddressLookup([this](const QString& ip) { return localAddressFor(ip); });

    // Attaching to the tracker: an empty list, nothing awaited.
    tracker_->reset();
    // Progress goes straight to the bar; status messages go through showStatus for the time stamp
    // and the colour.
    connect(tracker_, &NetTracker::progressChanged, PB_NetTracker, &QProgressBar::setValue);
    connect(tracker_, &NetTracker::status, this, &EthernetPage::showStatus);
    connect(tracker_, &NetTracker::awaitedDeviceFound, this, [this](int index) {
        // The index points into the tracker's list and is range checked first. It is mapped to a
        // grid row by MAC because the model's rows are keyed by MAC; a -1 row is ignored by
        // selectGridRow, and focus is not moved.
        if (index >= 0 && index < tracker_->listed())
            selectGridRow(model_->rowOfMac(tracker_->devices()[index].mac), false);
    });

    // The field was just created, so Conectar starts disabled.
    Btn_EthConnect->setEnabled(!LEdt_IP->text().isEmpty());
    fillInterfaceList();
}

// ------------------------------------------------------------------ showing

void EthernetPage::begin()
{
    // The grid starts empty and is drawn again from the live list.
    model_->clear();
    // The redraw waits for the next tick that finds the tracker running.
    gridDirty_ = true;
    // Nothing is chosen on a fresh start, so there is nothing to connect to yet.
    Btn_EthConnect->setEnabled(false);
    tracker_->start();
}

void EthernetPage::pageShown()
{
    // Interfaces may have come up or gone away since the last visit.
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

void EthernetPage::pageHidden()
{
    // Discovery runs only while the page is shown.
    tracker_->stop();
}

bool EthernetPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LEdt_IP && event->type() == QEvent::FocusIn) {
        // Only the operator enters the field; focus that lands there by
        // itself (a page coming back, the window activated) does not count.
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        // Mouse, Tab, Backtab and shortcut focus count as the operator; every other reason is
        // ignored.
        case Qt::ShortcutFocusReason: LEdt_IPEnter(); break;
        default: break;
        }
    }
    // The event is never consumed, so the field still receives its focus.
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------- tracker

void EthernetPage::tickTracker()
{
    tracker_->tick();
    // The grid is redrawn on a tick only while discovery runs, so a stopped tracker leaves the
    // last drawing in place.
    if (gridDirty_ && tracker_->isRunning())
        redrawGrid();
    // A pending address is tried again on every tick until its row appears.
    applyPendingSelection();
}

void EthernetPage::setTrackerTimerEnabled(bool on)
{
    if (on)
        Tmr_NetTracker->start();
    else
        Tmr_NetTracker->stop();
}

void EthernetPage::redrawGrid()
{
    // Cleared first; refresh then reconciles the rows with the tracker's current list.
    gridDirty_ = false;
    model_->refresh();
}

void EthernetPage::gridUpdated()
{
    // Columns keep their usual widths and grow to show what they hold.
    SG_NetTracker->resizeColumnsToContents();
    // resizeColumnsToContents can shrink a column below its usual width, and the max restores it:
    // a MAC column fitted to 70 px goes back to 90 px, while one fitted to 130 px stays.
    for (int c = 0; c < DiscoveryModel::ColumnCount; ++c)
        SG_NetTracker->setColumnWidth(c, std::max(SG_NetTracker->columnWidth(c), DiscoveryModel::kColumnWidths[c]));
    // The notice is only for a running search that has found nothing.
    Lbl_NetTrackerEmpty->setVisible(tracker_->isRunning() && model_->deviceCount() == 0);
}

void EthernetPage::selectGridRow(int row, bool focus)
{
    // Rejects the -1 from rowOfMac or rowOfAddress, and the empty row.
    if (row < 0 || row >= model_->deviceCount())
        return;
    // While selecting_ is set, gridSelectionChanged ignores the selection made here, so the row
    // click is not run again.
    selecting_ = true;
    SG_NetTracker->setCurrentIndex(model_->index(row, 0));
    SG_NetTracker->selectRow(row);
    selecting_ = false;
    if (focus)
        SG_NetTracker->setFocus();
}

void EthernetPage::applyPendingSelection()
{
    // Waits while the page is hidden, so the row is selected and focused only when the operator
    // can see it.
    if (pendingSelect_.isEmpty() || !isVisible())
        return;
    const int row = model_->rowOfAddress(pendingSelect_);
    if (row < 0)
        return;
    selectGridRow(row, true);
    // Cleared only after the row was found and selected.
    pendingSelect_.clear();
}

void EthernetPage::showStatus(const QString& text, std::uint32_t rgb)
{
    // The label text comes from statusLabelText with the current time; each message restarts the
    // single-shot clearing timer.
    Lbl_NetTracker->setText(NetTracker::statusLabelText(text, QTime::currentTime()));
    dialog::setTextColour(Lbl_NetTracker, rgb);
    Tmr_NetTrackerMessage->start();
}

void EthernetPage::Tmr_NetTrackerMessageTimer()
{
    Lbl_NetTracker->clear();
}

QString EthernetPage::localAddressFor(const QString& ipText)
{
    // The tracker's answer is used whenever it has one.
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
    // A non-loopback address is preferred, loopback only when no other up IPv4 address exists, and
    // the result is empty when there is none.
    return first.isEmpty() ? loopback : first;
}

// ----------------------------------------------------------- choosing a row

void EthernetPage::gridSelectionChanged()
{
    // Selections the page or the model make are not the operator's choice.
    if (selecting_ || model_->isUpdating() || !SG_NetTracker->hasFocus())
        return;
    // With single selection, the first selected row is the only one.
    const QModelIndexList rows = SG_NetTracker->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        SG_NetTrackerClick(rows.first().row());
}

void EthernetPage::SG_NetTrackerClick(int row)
{
    // The flag is set on every row choice; Btn_EthConnectClick reads it and passes it to target()
    // when it resolves the field.
    core_.hw().setLogFlag(ComHw::kRetryTcp, true);
    const NetTrackerDevice* d = model_->deviceAt(row);
    // nullptr, for the empty row or a row outside the table, clears the chosen device.
    choice_.chooseDevice(d);
    const QString ip = d ? d->ipText : QString();
    LEdt_IP->setText(ip);
    // Kept so applyPendingSelection can select this device again by address once its row is
    // present.
    pendingSelect_ = ip;
    // No device: nothing to connect to and no settings to show.
    if (ip.isEmpty()) {
        Btn_EthConnect->setEnabled(false);
        GB_Cfg->setEnabled(false);
        GB_Cfg->clear();
        return;
    }
    dialog::setNormalColour(Lbl_IP);
    // A device that cannot be reached leaves nothing to connect to or to set.
    GB_Cfg->setEnabled(false);
    const ConnectionChoice::AddressCheck check = choice_.checkListed(ip);
    showStatus(check.status, check.colour);
    Btn_EthConnect->setEnabled(check.connectable());
    if (!check.connectable())
        return;
    GB_Cfg->setEnabled(true);
    // Only a connectable device gets its settings shown and its family passed to the session.
    const ConnectionChoice::DeviceSettings settings = ConnectionChoice::settingsOf(*d);
    core_.session().setDeviceFamily(settings.family);
    GB_Cfg->showDevice(settings);
}

void EthernetPage::SG_NetTrackerDblClick(int row)
{
    // A double click is a click, followed by Conectar when the check allowed it.
    SG_NetTrackerClick(row);
    if (Btn_EthConnect->isEnabled())
        Btn_EthConnectClick();
}

// ------------------------------------------------------------ address field

void EthernetPage::LEdt_IPEnter()
{
    choice_.addressEntered();
}

void EthernetPage::LEdt_IPChange(const QString& text)
{
    // Only Invalid turns the label red; for any other result the label keeps its normal colour
    // while the status and the button follow the check.
    const ConnectionChoice::AddressCheck check = choice_.checkTyped(text);
    if (check.result == ConnectionChoice::AddressCheck::Result::Invalid)
        dialog::setTextColour(Lbl_IP, rgb::kRed);
    else
        dialog::setNormalColour(Lbl_IP);
    showStatus(check.status, check.colour);
    Btn_EthConnect->setEnabled(check.connectable());
}

int EthernetPage::tcpPort() const
{
    const QVariant v = Cb_Port->currentData();
    // 1771 when the current item has no data, for example when the combo is empty.
    return v.isValid() ? v.toInt() : 1771;
}

void EthernetPage::setPreferredPort(int port)
{
    // An out-of-range port is ignored and the current choice stays.
    if (port <= 0 || port > 65535)
        return;
    int index = Cb_Port->findData(port);
    // A port not yet listed is appended and chosen, so a later call with it finds it.
    if (index < 0) {
        Cb_Port->addItem(QString::number(port), port);
        index = Cb_Port->count() - 1;
    }
    Cb_Port->setCurrentIndex(index);
}

// ----------------------------------------------------------------- Conectar

void EthernetPage::Btn_EthConnectClick()
{
    ComHw& hw = core_.hw();
    const QString typed = LEdt_IP->text().trimmed();
    // Read before target(), which receives it along with the typed text and the current list.
    const bool retry = hw.hasLogFlag(ComHw::kRetryTcp);
    const ConnectionChoice::Target target = choice_.target(typed, retry, tracker_->devices());
    // Without the flag, the grid is pointed at the typed address if a row shows it; -1 is ignored.
    if (!retry)
        selectGridRow(model_->rowOfAddress(typed), true);
    // An empty host means target() found nothing to connect to.
    if (target.host.isEmpty()) {
        showStatus(ConnectionChoice::badAddressText(), rgb::kRed);
        Btn_EthConnect->setEnabled(false);
        return;
    }
    hw.setLogFlag(ComHw::kLogEnabled, true);
    hw.setLogFlag(ComHw::kManualPort, target.manualPort);
    hw.deviceMac = target.mac;
    hw.deviceName = target.name;
    hw.deviceDescription = target.serial;
    // The device's second address (where the session reconnects after
    // turning DHCP off) is not known here.
    hw.hostAddress2.clear();
    // The session's second address is cleared along with the hardware's.
    core_.session().setSecondAddress(QString());
    // The port comes from the combo; target.manualPort only sets a log flag above.
    core_.connectTcp(target.host, tcpPort());
    // "NetBios:" of the information window: the host name the device gave
    // in its discovery datagram (none for an address typed by hand).
    core_.models().device.setNetBiosName(target.name);
    // Discovery stops once the connection is under way.
    tracker_->stop();
    Q_EMIT connectStarted();
}

void EthernetPage::Btn_BackEthTypeClick()
{
    // Emitted before stop, so receivers run while the tracker is still running.
    Q_EMIT backRequested();
    tracker_->stop();
}

// ---------------------------------------------------------- device settings

void EthernetPage::openMessage(int icon, const QString& title, const QString& text)
{
    // One message box at a time: the previous one is closed, and WA_DeleteOnClose deletes it.
    if (message_)
        message_->close();
    auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("NetTrackerMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    message_ = box;
    // open() returns at once and shows the box window modal.
    box->open();
}

void EthernetPage::Btn_CfgChangeClick()
{
    // The chosen device is looked up again in the current list, so a device that has left yields
    // nothing.
    const std::optional<NetTrackerDevice> d = choice_.chosenDevice(tracker_->devices());
    // Without both an address and a MAC, the settings cannot be sent to a device.
    if (!d || d->ipText.isEmpty() || d->macText.isEmpty())
        return;
    const auto mac = parseMac(d->macText);
    if (!mac)
        return;
    QString error;
    // takeSettings reports a rejection through error, which is shown in the label and in a box.
    const std::optional<discovery::NetworkSettings> settings = GB_Cfg->takeSettings(&error);
    if (!settings) {
        showStatus(error, rgb::kRed);
        openMessage(QMessageBox::Critical, QStringLiteral("NetTracker"), error);
        return;
    }
    // A send that fails is reported in the status label by the tracker.
    tracker_->sendNetworkSettings(d->ipText, *settings, *mac);
}

void EthernetPage::BitBtn1Click()
{
    const std::optional<NetTrackerDevice> d = choice_.chosenDevice(tracker_->devices());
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
    // ip and target are captured by value, so the answer acts on the device chosen when the box
    // opened, even if the list changes meanwhile.
    connect(box, &QMessageBox::finished, this, [this, box, ip, target](int) {
        // Closing the box without Yes sends nothing.
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
            tracker_->sendRestoreConfig(ip, target);
    });
    message_ = box;
    box->open();
}

// --------------------------------------------------------------- interfaces

QStringList EthernetPage::interfaces() const
{
    return tracker_->interfaces();
}

void EthernetPage::setInterfaces(const QStringList& names)
{
    // In loopback-only mode the interface set stays fixed to lo and requests from outside are
    // ignored.
    if (loopbackOnly_)
        return;
    applyInterfaces(names);
    fillInterfaceList();
}

void EthernetPage::applyInterfaces(const QStringList& names)
{
    // The same list changes nothing: the socket and the device list stay as they are.
    if (names == tracker_->interfaces())
        return;
    // New interfaces take effect on a new socket: discovery starts over.
    const bool wasRunning = tracker_->isRunning();
    tracker_->setInterfaces(names);
    // reset empties the list; discovery starts again only if it was running before.
    tracker_->reset();
    if (wasRunning)
        tracker_->start();
    gridDirty_ = true;
}

void EthernetPage::setLoopbackOnly(bool on)
{
    loopbackOnly_ = on;
    core_.setLoopbackOnly(on);
    if (on) {
        const Link& link = core_.link();
        // In loopback-only mode every host goes through the link's own rule; otherwise no filter
        // is set.
        choice_.setHostFilter([&link](const QString& host) { return link.hostAllowed(host); });
        // Loopback-only forces discovery onto lo.
        applyInterfaces({QStringLiteral("lo")});
    } else {
        choice_.setHostFilter({});
    }
    fillInterfaceList();
}

void EthernetPage::fillInterfaceList()
{
    // With signals blocked, the items created and checked here do not reach interfaceItemChanged
    // with a half-built list.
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
        // An interface without an IPv4 address is not listed.
        if (address.isEmpty())
            continue;
        auto* item = new QListWidgetItem(ifc.name() + QStringLiteral(" (") + address + QLatin1Char(')'));
        item->setData(Qt::UserRole, ifc.name());
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // Checked when the tracker already searches on it.
        item->setCheckState(allowed.contains(ifc.name()) ? Qt::Checked : Qt::Unchecked);
        // This computer's own networks first, loopback last.
        if (loopback)
            LB_Interfaces->addItem(item);
        else
            LB_Interfaces->insertItem(static_cast<int>(shown.size()), item);
        // shown counts the non-loopback items, so each one is inserted before the loopback ones:
        // eth0, lo, wlan0 come out as eth0, wlan0, lo.
        if (!loopback)
            shown << ifc.name();
    }
    // In loopback-only mode the list is shown but cannot be changed.
    LB_Interfaces->setEnabled(!loopbackOnly_);
    LB_Interfaces->blockSignals(false);
}

void EthernetPage::interfaceItemChanged(QListWidgetItem*)
{
    if (loopbackOnly_)
        return;
    QStringList names;
    for (int i = 0; i < LB_Interfaces->count(); ++i) {
        const QListWidgetItem* item = LB_Interfaces->item(i);
        // The new set is the interface name of every checked item, in list order.
        if (item->checkState() == Qt::Checked)
            names << item->data(Qt::UserRole).toString();
    }
    applyInterfaces(names);
}

} // namespace qln
