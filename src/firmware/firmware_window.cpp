/*
 * Shows a loaded boot file next to the connected device's versions, lets the operator load a file
 * and start the transfer, and follows that transfer on screen. The window owns a FirmwareTransfer
 * bound to the session and turns its signals into label text, progress, the failure question and
 * button states. The session's identification, its connection changes and the engine's
 * distribution stages also feed the window. A file goes chooseFile, then the dialog, then
 * loadBootFile and transfer_.load. A start goes startUpgrade, then requestStart, and the session
 * runs the steps. Button states are recomputed in refreshButtons from running, gate, seeding_ and
 * fileReady_.
 */
#include "firmware/firmware_window.h"

#include "link/colours.h"
#include "platform/number_format.h"
#include "session/session.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"
#include "widgets/unread.h"
#include "wireless/mxr_engine.h"
#include "wireless/server_status.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qln {

namespace {

// The bar runs from 0 to 1000 rather than 0 to 100, so a percent p is drawn at p * 10; 37 % lands
// at 370.
constexpr int kBarSteps = 1000;

// Each value label shows plain text the operator can select and copy. Its object name is what
// field() looks it up by.
QLabel* value(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Seconds become minutes:seconds with the seconds zero-padded and the minutes neither padded nor
// capped. For example, 125 gives "2:05" and 3725 gives "62:05".
QString minutes(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// A name whose fourth-last character is a dot keeps its three-letter extension; any other name
// gets ".bin". So "boot" becomes "boot.bin", "boot.hex" stays as it is, and "a.b" (shorter than
// four) becomes "a.b.bin".
QString FirmwareWindow::withBinExtension(const QString& name)
{
    if (name.size() >= 4 && name.at(name.size() - 4) == QLatin1Char('.'))
        return name;
    return name + QStringLiteral(".bin");
}

FirmwareWindow::FirmwareWindow(Session& session, MxrEngine* engine, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), engine_(engine), transfer_(session)
{
    setObjectName(QStringLiteral("Form_Firmware"));
    setWindowTitle(QStringLiteral("Atualização de Firmware"));
    // Without an engine no server-version callback is given to the transfer.
    if (engine_)
        transfer_.setServerVersion([this] { return int{engine_->serverVersion()}; });

    auto* column = new QVBoxLayout(this);
    auto* offline = new OfflineNotice(this);
    offline->follow(session_);
    column->addWidget(offline);
    auto* groups = new QHBoxLayout;

    auto* fileBox = new QGroupBox(QStringLiteral("Arquivo Bootloader"), this);
    auto* fileForm = new QFormLayout(fileBox);
    fileName_ = value("Lbl_ArquivoBoot", fileBox);
    fileName_->setWordWrap(true);
    fileFirmware_ = value("Lbl_ArqVersaoFirmw", fileBox);
    fileDate_ = value("Lbl_ArqDataFirmw", fileBox);
    fileBoot_ = value("Lbl_ArqVersaoBoot", fileBox);
    fileTarget_ = value("Lbl_ArqTarget", fileBox);
    fileInfo_ = value("Lbl_ArqInfo", fileBox);
    fileInfo_->setWordWrap(true);
    fileRevision_ = value("Lbl_ArqRevFirmw", fileBox);
    fileForm->addRow(fileName_);
    fileForm->addRow(QStringLiteral("Versão Firmw:"), fileFirmware_);
    fileForm->addRow(QStringLiteral("Data Firmw.:"), fileDate_);
    fileForm->addRow(QStringLiteral("Versão Boot:"), fileBoot_);
    fileForm->addRow(QStringLiteral("Dispositivo (target):"), fileTarget_);
    fileForm->addRow(QStringLiteral("Info:"), fileInfo_);
    fileForm->addRow(QStringLiteral("Rev. Firmw:"), fileRevision_);
    groups->addWidget(fileBox, 3);

    auto* deviceBox = new QGroupBox(QStringLiteral("Automação"), this);
    auto* deviceForm = new QFormLayout(deviceBox);
    devFirmware_ = value("Lbl_AutVersaoFirmw", deviceBox);
    devDate_ = value("Lbl_AutDataFirmw", deviceBox);
    devBoot_ = value("Lbl_AutVersaoBoot", deviceBox);
    devRevision_ = value("Lbl_AutRevFirmw", deviceBox);
    deviceForm->addRow(QStringLiteral("Versão Firmw:"), devFirmware_);
    deviceForm->addRow(QStringLiteral("Data Firmw.:"), devDate_);
    deviceForm->addRow(QStringLiteral("Versão Boot:"), devBoot_);
    deviceForm->addRow(QStringLiteral("Rev. Firmw:"), devRevision_);
    groups->addWidget(deviceBox, 2);
    column->addLayout(groups);

    auto* statusBox = new QGroupBox(QStringLiteral("Status"), this);
    auto* statusColumn = new QVBoxLayout(statusBox);
    auto* statusForm = new QFormLayout;
    const auto withUnit = [statusBox](QLabel* label, const QString& unit) {
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(new QLabel(unit, statusBox));
        row->addStretch(1);
        return row;
    };
    size_ = value("Lbl_Tamanho", statusBox);
    done_ = value("Lbl_Transferido", statusBox);
    resends_ = value("Lbl_Tentativas", statusBox);
    left_ = value("Lbl_TempoRestante", statusBox);
    statusForm->addRow(QStringLiteral("Tamanho arquivo:"), withUnit(size_, QStringLiteral("bytes")));
    statusForm->addRow(QStringLiteral("Total transferido:"), withUnit(done_, QStringLiteral("bytes")));
    statusForm->addRow(QStringLiteral("Tentativas de envio:"), withUnit(resends_, QStringLiteral("vezes")));
    statusForm->addRow(QStringLiteral("Tempo restante:"), left_);
    statusColumn->addLayout(statusForm);
    auto* barRow = new QHBoxLayout;
    bar_ = new QProgressBar(statusBox);
    bar_->setObjectName(QStringLiteral("PB_Boot"));
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    percent_ = value("Lbl_Percentual", statusBox);
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
    barRow->addWidget(bar_, 1);
    barRow->addWidget(percent_);
    statusColumn->addLayout(barRow);
    column->addWidget(statusBox);

    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(new QLabel(QStringLiteral("Mensagem:"), this), 0, Qt::AlignTop);
    message_ = value("Lbl_Mensagem", this);
    message_->setWordWrap(true);
    message_->setMinimumHeight(message_->fontMetrics().lineSpacing() * 2);
    messageRow->addWidget(message_, 1);
    column->addLayout(messageRow);

    advanced_ = new QGroupBox(QStringLiteral("Opções avançadas"), this);
    advanced_->setObjectName(QStringLiteral("GB_Avancado"));
    advanced_->setCheckable(true);
    advanced_->setChecked(false);
    auto* advancedForm = new QFormLayout(advanced_);
    // The validator accepts 0 to 8 hex digits, so a shorter key can be typed; applyKey rejects it
    // only when a file is loaded.
    key_ = new QLineEdit(bootKeyText(kDefaultBootKey), advanced_);
    key_->setObjectName(QStringLiteral("Edt_ChaveBoot"));
    key_->setMaxLength(8);
    key_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), key_));
    key_->setToolTip(QStringLiteral("Chave (8 dígitos hexadecimais) com que o cabeçalho dos arquivos de boot é lido."));
    // The key field stays hidden until the group box is checked; the toggled connection below
    // shows and hides it.
    key_->setVisible(false);
    advancedForm->addRow(QStringLiteral("Chave do cabeçalho:"), key_);
    connect(advanced_, &QGroupBox::toggled, key_, &QWidget::setVisible);
    column->addWidget(advanced_);

    auto* buttons = new QHBoxLayout;
    load_ = new QPushButton(QStringLiteral("Carregar Arquivo"), this);
    load_->setObjectName(QStringLiteral("Btn_LoadBootFile"));
    start_ = new QPushButton(QStringLiteral("Iniciar Upgrade"), this);
    start_->setObjectName(QStringLiteral("Btn_StartBoot"));
    start_->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(load_);
    buttons->addWidget(start_);
    column->addLayout(buttons);

    connect(load_, &QPushButton::clicked, this, &FirmwareWindow::chooseFile);
    connect(start_, &QPushButton::clicked, this, &FirmwareWindow::startUpgrade);
    connect(&transfer_, &FirmwareTransfer::message, this, &FirmwareWindow::showMessage);
    connect(&transfer_, &FirmwareTransfer::progress, this, &FirmwareWindow::showProgress);
    connect(&transfer_, &FirmwareTransfer::resendsChanged, this,
            [this](int n) { resends_->setText(QString::number(n)); });
    connect(&transfer_, &FirmwareTransfer::runningChanged, this, &FirmwareWindow::runningChanged);
    connect(&transfer_, &FirmwareTransfer::failureAsked, this, &FirmwareWindow::askFailure);
    connect(&transfer_, &FirmwareTransfer::jobCleared, this, [this] {
        fileReady_ = false;
        refreshButtons();
    });
    connect(&transfer_, &FirmwareTransfer::droppedForAnotherDevice, this, [this] {
        resetFields();
        load_->setEnabled(true);
        refreshButtons();
    });
    // A failure question still on screen is closed when the transfer ends. After a failed end the
    // time-left label is emptied rather than left at a stale estimate.
    connect(&transfer_, &FirmwareTransfer::finished, this, [this](bool ok) {
        if (failureBox_)
            failureBox_->close();
        if (!ok)
            left_->setText(QString());
        refreshButtons();
    });
    connect(&session_, &Session::identified, this, [this](const Identification& id) { identified(id); });
    connect(&session_, &Session::bootFileMissing, this, [this] { showMessage(boot_text::missing(), rgb::kRed); });
    connect(&session_, &Session::connectedChanged, this, [this](bool) { refreshButtons(); });
    if (engine_)
        connect(engine_, &MxrEngine::distributionChanged, this, &FirmwareWindow::distribution);

    resetFields();
    showValue(devFirmware_, QStringLiteral("??.??"));
    showValue(devDate_, QStringLiteral("\?\?/\?\?/\?\?"));
    showValue(devBoot_, QStringLiteral("??"));
    showValue(devRevision_, QStringLiteral("??"));
}

// Finds a value label by the object name value() gave it; null when no such child exists.
QLabel* FirmwareWindow::field(const char* objectName) const
{
    return findChild<QLabel*>(QString::fromLatin1(objectName));
}

void FirmwareWindow::resetFields()
{
    fileName_->setText(QString());
    showValue(fileFirmware_, QStringLiteral("??.??"));
    showValue(fileDate_, QStringLiteral("\?\?/\?\?/\?\?"));
    showValue(fileBoot_, QStringLiteral("??"));
    showValue(fileTarget_, QStringLiteral("??"));
    showValue(fileInfo_, QStringLiteral("??"));
    showValue(fileRevision_, QStringLiteral("??"));
    size_->setText(QStringLiteral("0"));
    done_->setText(QStringLiteral("0"));
    percent_->setText(QStringLiteral("0 %"));
    resends_->setText(QStringLiteral("0"));
    left_->setText(QString());
    bar_->setValue(0);
}

// The requested colour is stored on the label so changeEvent can apply it again. Black means the
// palette's own window-text colour. Any other colour goes through readableOn against the window
// palette before use.
void FirmwareWindow::setColour(QLabel* label, std::uint32_t rgb)
{
    label->setProperty("qlnRgb", QVariant::fromValue<quint32>(rgb));
    QPalette p = label->palette();
    const QColor text = rgb == rgb::kBlack ? palette().color(QPalette::WindowText)
                                           : readableOn(QColor::fromRgb(static_cast<QRgb>(rgb)), palette());
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
}

// On a palette change only the message label is recoloured, from its stored property, so its
// contrast follows the new palette.
void FirmwareWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && message_)
        setColour(message_, message_->property("qlnRgb").value<quint32>());
}

void FirmwareWindow::showMessage(const QString& text, std::uint32_t rgb)
{
    message_->setText(text);
    setColour(message_, rgb);
}

void FirmwareWindow::closeEvent(QCloseEvent* event)
{
    // Only hidden: a transfer goes on, and the window is there again.
    event->ignore();
    hide();
}

// A key that does not parse shows a red error and returns false before any file is opened. In that
// case the transfer keeps the key it had.
bool FirmwareWindow::applyKey()
{
    const auto key = parseBootKey(key_->text());
    if (!key) {
        showMessage(QStringLiteral("Erro: a chave do cabeçalho deve ter 8 dígitos hexadecimais."), rgb::kRed);
        return false;
    }
    transfer_.setBootKey(*key);
    return true;
}

// Nothing happens while a transfer runs or while a distribution stage is shown. The old job and
// fields are cleared before the dialog opens, so cancelling leaves no file loaded. The dialog is
// non-modal and deletes itself when closed.
void FirmwareWindow::chooseFile()
{
    if (transfer_.running() || seeding_)
        return;
    start_->setEnabled(false);
    resetFields();
    showMessage(QString(), rgb::kBlack);
    transfer_.clearJob();
    auto* dialog = new QFileDialog(this, QStringLiteral("Carregar Arquivo"), QString(),
                                   QStringLiteral("Arquivo bootloader (*.bin)"));
    dialog->setObjectName(QStringLiteral("OD_BootFile"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { loadBootFile(withBinExtension(file)); });
    dialog->open();
}

// The job is cleared first so a load that fails leaves nothing startable. The key is applied next
// because the transfer reads file headers with it. The device texts passed to load come from the
// last identification.
bool FirmwareWindow::loadBootFile(const QString& path)
{
    start_->setEnabled(false);
    resetFields();
    transfer_.clearJob();
    if (!applyKey())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("Erro: não foi possível abrir o arquivo '%1': %2")
                        .arg(QFileInfo(path).fileName(), f.errorString()),
                    rgb::kRed);
        return false;
    }
    const QByteArray bytes = f.readAll();
    const BootLoad l = transfer_.load(bytes, path, device_.bootVersion, device_.firmwareText);
    showMessage(l.message, l.rgb);
    // On a refusal the fields go back to placeholders, but the message keeps the text and colour
    // load returned.
    if (!l.ok) {
        resetFields();
        return false;
    }
    fileName_->setText(QFileInfo(path).fileName());
    fileName_->setToolTip(path);
    // A tagged file fills the panel from its header info, with no revision. A bracket file fills
    // it from its bracket header, with a fixed target, no info, and "--" for an empty revision.
    if (l.tagged) {
        showValue(fileFirmware_, l.info.firmwareText());
        showValue(fileDate_, l.info.dateText());
        showValue(fileBoot_, l.info.bootText());
        showValue(fileTarget_, l.info.targetText());
        showValue(fileInfo_, l.info.description);
        showValue(fileRevision_, QStringLiteral("--"));
    } else {
        showValue(fileFirmware_, l.bracket.firmwareVersion);
        showValue(fileDate_, l.bracket.date);
        showValue(fileBoot_, l.bracket.bootVersion);
        showValue(fileTarget_, QStringLiteral("Quillonex"));
        showValue(fileInfo_, QStringLiteral("--"));
        showValue(fileRevision_, l.bracket.revision.isEmpty() ? QStringLiteral("--") : l.bracket.revision);
    }
    // The size shown is the length load reports, not the raw byte count read here. The start
    // caption from load tells upgrade from downgrade.
    size_->setText(shown::integer(l.shownLength));
    start_->setText(l.startCaption);
    fileReady_ = true;
    refreshButtons();
    return true;
}

// Returns false when the start button is disabled or a distribution stage is shown, even for calls
// made from code. Both buttons go off at once. requestStart only asks, and the session begins at
// its next picker call.
bool FirmwareWindow::startUpgrade()
{
    if (!start_->isEnabled() || seeding_)
        return false;
    load_->setEnabled(false);
    start_->setEnabled(false);
    transfer_.requestStart();
    return true;
}

// The identification is kept for later loads. A zero revision character shows as "--".
void FirmwareWindow::identified(const Identification& id)
{
    device_ = id;
    identifiedOnce_ = true;
    showValue(devFirmware_, id.firmwareText);
    showValue(devDate_, id.firmwareDate);
    showValue(devBoot_, id.bootVersion);
    showValue(devRevision_, id.firmwareRevision ? QString(QLatin1Char(id.firmwareRevision)) : QStringLiteral("--"));
    applyGate();
}

// The gate text appears only after a device has identified itself, and never during a transfer, so
// it cannot overwrite the transfer's messages.
void FirmwareWindow::applyGate()
{
    if (identifiedOnce_ && !session_.appBootloaderAllowed() && !transfer_.running())
        showMessage(boot_text::gate(), rgb::kRed);
    refreshButtons();
}

// The gate counts only after the first identification. Before that the buttons follow the busy and
// file state alone. Start needs both fileReady_ and the transfer's own open file, because
// jobCleared or a device change can empty the transfer while the window still shows a file.
void FirmwareWindow::refreshButtons()
{
    const bool gated = identifiedOnce_ && !session_.appBootloaderAllowed();
    const bool busy = transfer_.running();
    load_->setVisible(!seeding_);
    start_->setVisible(!seeding_);
    load_->setEnabled(!busy && !gated);
    start_->setEnabled(!busy && !gated && fileReady_ && transfer_.bootFileOpen());
}

// Worked example: after 10000 ms with 20000 of 100000 bytes done, 80000 * 10000 / 20000 = 40000
// ms, rounded up to 40 s, shown as "0:40". Before 500 ms or at 0 bytes the previous text stays,
// and once done reaches total it shows "0:00".
void FirmwareWindow::showProgress(qint64 done, qint64 total, int percent)
{
    done_->setText(shown::integer(done));
    percent_->setText(QStringLiteral("%1 %").arg(percent));
    bar_->setValue(static_cast<int>(std::clamp<qint64>(percent, 0, 100) * kBarSteps / 100));
    // The time left from the rate measured since the start.
    const qint64 ms = since_.isValid() ? since_.elapsed() : 0;
    if (transfer_.running() && done > 0 && done < total && ms >= 500)
        left_->setText(minutes(((total - done) * ms / done + 999) / 1000));
    else if (done >= total)
        left_->setText(minutes(0));
}

// The clock restarts at each transfer start, so the rate in showProgress measures only this
// transfer.
void FirmwareWindow::runningChanged(bool running)
{
    if (running) {
        since_.start();
        session_.clearWirelessProbe();
    }
    refreshButtons();
}

// An older question still open is closed first. The new box is non-modal and deletes itself. The
// window is shown and raised because closing it only hides it, and a hidden window would leave the
// question unseen while the session stays in state 71.
void FirmwareWindow::askFailure(const QString& caption, const QString& question)
{
    if (failureBox_)
        failureBox_->close();
    auto* box = new QMessageBox(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("MB_FalhaBoot"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    failureBox_ = box;
    connect(box, &QMessageBox::finished, this, [this, box](int result) {
        // Closed without a choice counts as "No".
        transfer_.answerFailure(result == QMessageBox::Yes || box->clickedButton() == box->button(QMessageBox::Yes));
        refreshButtons();
    });
    box->open();
    show();
    raise();
}

// Stages 1 to 4 mean seeding: the load and start buttons are hidden, loads and starts are refused,
// and a negative percent shows the text alone. The first other stage after seeding ends it and
// shows that stage's text. Other stages while not seeding change only the buttons.
void FirmwareWindow::distribution(int stage, int percent)
{
    if (stage >= 1 && stage <= 4) {
        seeding_ = true;
        QString text = ServerStatus::distributionText(stage);
        if (percent >= 0)
            text += QStringLiteral(" (%1 %)").arg(percent);
        showMessage(text, rgb::kBlue);
        if (percent >= 0) {
            percent_->setText(QStringLiteral("%1 %").arg(percent));
            bar_->setValue(std::clamp(percent, 0, 100) * kBarSteps / 100);
        }
    } else if (seeding_) {
        seeding_ = false;
        showMessage(ServerStatus::distributionText(stage), rgb::kBlue);
    }
    refreshButtons();
}

} // namespace qln
