/*
 * Lets the operator pick how the serial connection finds its port: automatically, or by hand from
 * a list or a typed name or device path. In manual mode, Tmr_UartFind refreshes the list every
 * kUartFindMs while the page is shown. listedPorts_ mirrors the list widget's rows; the timer and
 * chosenPort both read it. updateUartConnect keeps "Conectar" enabled only when the current choice
 * can be used. Btn_UartConnectClick resolves that choice to a name or device path and hands it to
 * the core, then emits connectStarted.
 */
#include "network/serial_page.h"

#include "link/colours.h"
#include "network/dialog_widgets.h"
#include "session/console_core.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

namespace {

const QString kNoPorts = QStringLiteral("<- Nenhuma porta foi encontrada...");
const QString kBadPortName =
    QStringLiteral("Erro. Nome de porta inválido: digite um nome como ttyUSB0 ou um caminho como /dev/ttyUSB0...");
const QString kPortNotFound = QStringLiteral("Erro. A porta %1 não existe ou não é uma porta serial...");

// A port typed by hand: a plain device name ("ttyUSB0") or an absolute path.
bool plausiblePortText(const QString& text)
{
    // A bare name must start with a letter, digit or underscore, so "../x" fails.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.:-]*$"));
    // Each segment needs at least one character, so "/dev//x" fails.
    static const QRegularExpression path(QStringLiteral("^(/[A-Za-z0-9_.:+-]+)+$"));
    if (text.startsWith(QLatin1Char('/')))
        return path.match(text).hasMatch() && !text.contains(QLatin1String("/../"));
    return name.match(text).hasMatch();
}

} // namespace

SerialPage::SerialPage(ConsoleCore& core, QWidget* parent) : QWidget(parent), core_(core)
{
    setObjectName(QStringLiteral("STS_UART"));
    RB_ConAuto = new QRadioButton(QStringLiteral("Gostaria que o QLN Console procurasse a porta automaticamente."));
    RB_ConAuto->setObjectName(QStringLiteral("RB_ConAuto"));
    RB_ConManual = new QRadioButton(QStringLiteral("Vou selecionar a porta manualmente."));
    RB_ConManual->setObjectName(QStringLiteral("RB_ConManual"));
    RG_ConType = new QButtonGroup(this);
    RG_ConType->addButton(RB_ConAuto);
    RG_ConType->addButton(RB_ConManual);
    connect(RB_ConAuto, &QRadioButton::clicked, this, &SerialPage::RB_ConAutoClick);
    connect(RB_ConManual, &QRadioButton::clicked, this, &SerialPage::RB_ConManualClick);

    Lbl_COMs = dialog::label(QStringLiteral("Lbl_COMs"), QStringLiteral("2) Selecione uma das portas listadas:"));
    LB_COMs = new QListWidget;
    LB_COMs->setObjectName(QStringLiteral("LB_COMs"));
    connect(LB_COMs, &QListWidget::itemSelectionChanged, this, &SerialPage::LB_COMsClick);
    connect(LB_COMs, &QListWidget::itemDoubleClicked, this, &SerialPage::LB_COMsDblClick);
    Lbl_UartError = dialog::label(QStringLiteral("Lbl_UartError"), kNoPorts);
    dialog::setTextColour(Lbl_UartError, rgb::kRed);

    Lbl_TypedPort = dialog::label(QStringLiteral("Lbl_TypedPort"), QStringLiteral("Ou digite a porta:"));
    LEdt_Port = new QLineEdit;
    LEdt_Port->setObjectName(QStringLiteral("LEdt_Port"));
    LEdt_Port->setPlaceholderText(QStringLiteral("ttyUSB0 ou /dev/ttyUSB0"));
    connect(LEdt_Port, &QLineEdit::textEdited, this, &SerialPage::LEdt_PortChange);
    // Enter obeys the same rule as the button: it connects only when "Conectar" is enabled.
    connect(LEdt_Port, &QLineEdit::returnPressed, this, [this] {
        if (Btn_UartConnect->isEnabled())
            Btn_UartConnectClick();
    });
    Lbl_PortCheck = dialog::label(QStringLiteral("Lbl_PortCheck"), QString());
    Lbl_PortCheck->setWordWrap(true);
    dialog::setTextColour(Lbl_PortCheck, rgb::kRed);

    Btn_UartConnect = dialog::button(QStringLiteral("Btn_UartConnect"), QStringLiteral("Conectar"));
    Btn_BackUartType = dialog::button(QStringLiteral("Btn_BackUartType"), QStringLiteral("Voltar"));
    connect(Btn_UartConnect, &QPushButton::clicked, this, &SerialPage::Btn_UartConnectClick);
    connect(Btn_BackUartType, &QPushButton::clicked, this, &SerialPage::Btn_BackUartTypeClick);

    Tmr_UartFind = new QTimer(this);
    Tmr_UartFind->setObjectName(QStringLiteral("Tmr_UartFind"));
    Tmr_UartFind->setInterval(kUartFindMs);
    connect(Tmr_UartFind, &QTimer::timeout, this, &SerialPage::Tmr_UartFindTimer);

    auto* v = new QVBoxLayout(this);
    v->addWidget(dialog::label(QStringLiteral("Lbl_UartQuestion"),
                               QStringLiteral("1) Como você gostaria de realizar a conexão serial?")));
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
}

void SerialPage::reset()
{
    // An exclusive QButtonGroup will not let its checked button be unchecked, so exclusivity is
    // lifted while both buttons are cleared and then restored.
    RG_ConType->setExclusive(false);
    RB_ConAuto->setChecked(false);
    RB_ConManual->setChecked(false);
    RG_ConType->setExclusive(true);
    LB_COMs->clear();
    listedPorts_.clear();
    setListShown(false);
    LEdt_Port->clear();
    Lbl_PortCheck->clear();
    // With neither mode chosen, nothing can be connected until a radio button is clicked.
    Btn_UartConnect->setEnabled(false);
    Tmr_UartFind->stop();
}

void SerialPage::pageHidden()
{
    Tmr_UartFind->stop();
}

void SerialPage::setListShown(bool shown)
{
    for (QWidget* w :
         {static_cast<QWidget*>(LB_COMs), static_cast<QWidget*>(Lbl_COMs), static_cast<QWidget*>(Lbl_TypedPort),
          static_cast<QWidget*>(LEdt_Port), static_cast<QWidget*>(Lbl_PortCheck)})
        w->setVisible(shown);
    // The error label shows only what the last listing found.
    if (!shown)
        Lbl_UartError->hide();
}

// A source given through setPortSource takes precedence and gets no extra ports. Otherwise the
// extras are pushed into the core's source before every read. An unreadable list becomes empty,
// which shows the "no ports" label.
QList<PortInfo> SerialPage::currentPorts()
{
    if (portSource_)
        return portSource_->ports().value_or(QList<PortInfo>{});
    core_.portSource().setExtraPorts(extraPorts_);
    return core_.portSource().ports().value_or(QList<PortInfo>{});
}

void SerialPage::fillPortList(const QList<PortInfo>& ports)
{
    // The row's UserRole holds the bare port name, without the "(Porta Física)" text, so it can be
    // matched after the rebuild.
    const QListWidgetItem* selected = LB_COMs->currentItem();
    const QString keep = selected && selected->isSelected() ? selected->data(Qt::UserRole).toString() : QString();
    // Blocked so that clearing and re-selecting rows does not run LB_COMsClick, which would erase
    // a typed port.
    LB_COMs->blockSignals(true);
    LB_COMs->clear();
    listedPorts_ = ports;
    for (const PortInfo& p : ports) {
        // Only the on-board kind "Ser" counts as physical; every other kind, USB adapters
        // included, is labelled virtual.
        const QString suffix =
            p.kind == kOnBoardPortKind ? QStringLiteral(" (Porta Física)") : QStringLiteral(" (Porta Virtual)");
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
    // Hidden again as soon as a listing finds any port.
    Lbl_UartError->setVisible(ports.isEmpty());
    updateUartConnect();
}

void SerialPage::RB_ConAutoClick()
{
    core_.session().setManualSerial(false);
    setListShown(false);
    Tmr_UartFind->stop();
    // Automatic mode needs no port, so connecting is allowed at once.
    Btn_UartConnect->setEnabled(true);
}

void SerialPage::RB_ConManualClick()
{
    LB_COMs->clear();
    listedPorts_.clear();
    core_.session().setManualSerial(true);
    fillPortList(currentPorts());
    LB_COMs->setCurrentRow(-1);
    // The list now follows ports as they are plugged in or removed; Tmr_UartFindTimer stops the
    // timer again when it is no longer wanted.
    Tmr_UartFind->start();
    setListShown(true);
    updateUartConnect();
}

void SerialPage::updateUartConnect()
{
    // Outside manual mode the button is on exactly when automatic mode is checked.
    if (!RB_ConManual->isChecked()) {
        Btn_UartConnect->setEnabled(RB_ConAuto->isChecked());
        return;
    }
    const QListWidgetItem* item = LB_COMs->currentItem();
    const bool listed = item && item->isSelected();
    const QString typed = LEdt_Port->text().trimmed();
    // For example, a typed "ttyUSB0" or "/dev/ttyUSB0" enables it, while "../x" does not.
    Btn_UartConnect->setEnabled(listed || (!typed.isEmpty() && plausiblePortText(typed)));
}

void SerialPage::LB_COMsClick()
{
    const QListWidgetItem* item = LB_COMs->currentItem();
    // A selected row discards any typed text, so only one choice is ever pending.
    if (item && item->isSelected() && !LEdt_Port->text().isEmpty()) {
        // One choice at a time: the list wins over a typed port.
        LEdt_Port->clear();
        Lbl_PortCheck->clear();
    }
    updateUartConnect();
}

void SerialPage::LB_COMsDblClick()
{
    LB_COMsClick();
    if (Btn_UartConnect->isEnabled())
        Btn_UartConnectClick();
}

void SerialPage::LEdt_PortChange()
{
    const QString typed = LEdt_Port->text().trimmed();
    // The clearSelection call re-enters LB_COMsClick, which then finds no selected row and leaves
    // the typed text alone.
    if (!typed.isEmpty())
        LB_COMs->clearSelection();
    // The message appears only for non-empty text that fails plausiblePortText; clearing the field
    // clears it.
    Lbl_PortCheck->setText(typed.isEmpty() || plausiblePortText(typed) ? QString() : kBadPortName);
    updateUartConnect();
}

QString SerialPage::chosenPort(QString* error) const
{
    // The order is the selected row first, then the typed text. A typed name that is already
    // listed is returned as typed. Any other name becomes a device path that must be a terminal
    // device, e.g. "ttyUSB9" becomes "/dev/ttyUSB9". Empty text gives an empty result with no
    // error.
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

void SerialPage::Btn_UartConnectClick()
{
    const bool manual = RB_ConManual->isChecked();
    QString port;
    if (manual) {
        QString error;
        port = chosenPort(&error);
        if (port.isEmpty()) {
            // An empty result with no error means nothing was chosen, which is reported as an
            // invalid name.
            Lbl_PortCheck->setText(error.isEmpty() ? kBadPortName : error);
            Lbl_PortCheck->show();
            Btn_UartConnect->setEnabled(false);
            return;
        }
        // A name the core does not list (another port source) is opened by
        // its device path.
        const std::optional<QList<PortInfo>> system = core_.portSource().ports();
        // When the core's list cannot be read, known stays false and every name is passed on as a
        // device path.
        const bool known =
            system && std::any_of(system->cbegin(), system->cend(), [&](const PortInfo& p) { return p.name == port; });
        if (!known)
            port = serialDevicePath(port);
    } else if (!RB_ConAuto->isChecked()) {
        return;
    }
    ComHw& hw = core_.hw();
    hw.setLogFlag(ComHw::kLogEnabled, true);
    hw.setLogFlag(ComHw::kManualPort, manual);
    // The refresh stops before connecting, so the list cannot change while the core opens the
    // port. In automatic mode the port stays empty.
    Tmr_UartFind->stop();
    core_.connectSerial(port, manual);
    Q_EMIT connectStarted();
}

void SerialPage::Tmr_UartFindTimer()
{
    // Only while the manual list is on show.
    if (isHidden() || !RB_ConManual->isChecked()) {
        // The timer stops itself once the page is hidden or manual mode is left.
        Tmr_UartFind->stop();
        return;
    }
    const QList<PortInfo> ports = currentPorts();
    // PortInfo compares name, kind and serial number, so the list is rebuilt only on a real
    // change, and the operator's selection is left undisturbed otherwise.
    if (ports != listedPorts_)
        fillPortList(ports);
}

void SerialPage::Btn_BackUartTypeClick()
{
    // The link is closed and hw().attempts is set past Link::kMaxAttempts before the first page is
    // requested.
    core_.disconnectLink();
    core_.hw().attempts = Link::kMaxAttempts + 1;
    Q_EMIT backRequested();
}

} // namespace qln
