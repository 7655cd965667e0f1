/*
 * Builds the terminal window: a horizontal splitter with the live traffic log on the left and a
 * scrollable column of controls on the right, under a notice that follows the session's
 * connection. Each send handler reads its widgets and passes the texts to the widget-free builders
 * of terminal_commands. A refusal goes to refuse(); a built request goes to submit(), which uses
 * the main window's hook when there is one and the session's queue otherwise. submit() records the
 * code sent in lastCode_, so showAnswer() fills "Resposta" only with the reply to the terminal's
 * latest request. The slider, the pause button and the advanced-mode label are brought in line
 * with the session and ComHw on construction, on connection changes and on every show.
 */
#include "tools/terminal_window.h"

#include "link/colours.h"
#include "platform/text_codec.h"
#include "session/console_core.h"
#include "session/procedures/user_request.h"
#include "tools/log_panel.h"
#include "tools/terminal_commands.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

namespace qln {

namespace {

// Line edit that accepts only the digits 0 to 9, up to `maxLength` of them; the pattern also
// matches the empty text, so the field can be cleared. The validator is parented to the edit and
// is deleted with it.
QLineEdit* digitsField(QWidget* parent, const char* name, int maxLength, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setPlaceholderText(hint);
    return e;
}

// The tooltip is set only for a non-empty hint, so buttons without one show none.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

} // namespace

// Each entry starts with its two-digit decimal command number, which rawCommand reads from the
// combo's current text; the list order is the order the combo shows.
QStringList TerminalWindow::commandChoices()
{
    return {
        QStringLiteral("00 - Livre (parâmetro com o código)"),
        QStringLiteral("01 - Status dos bicos"),
        QStringLiteral("02 - Abastecimento"),
        QStringLiteral("05 - Informações"),
        QStringLiteral("06 - Incrementa ponteiro"),
        QStringLiteral("07 - Preço"),
        QStringLiteral("11 - Relógio"),
        QStringLiteral("12 - Cartão lido"),
        QStringLiteral("18 - Identificação"),
        QStringLiteral("24 - Próximo cartão"),
        QStringLiteral("26 - Configuração da posição"),
        QStringLiteral("27 - Diagnósticos"),
        QStringLiteral("28 - Comandos do equipamento"),
        QStringLiteral("37 - Diagnóstico wireless"),
        QStringLiteral("40 - Visualização"),
        QStringLiteral("54 - Informações do controlador"),
    };
}

// buildControls() must run before the connections and the closing calls, since they use interval_,
// playPause_ and the other widgets it creates. The log panel first receives the lines the traffic
// log already holds and then follows lineAdded and cleared; log_ is the connections' context, so
// they end with the panel.
TerminalWindow::TerminalWindow(ConsoleCore& core, TerminalHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), core_(core), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("Form_Terminal"));
    setWindowTitle(QStringLiteral("Terminal"));
    resize(1100, 680);

    auto* split = new QSplitter(Qt::Horizontal, this);
    log_ = new LogPanel(split);
    split->addWidget(log_);
    auto* scroll = new QScrollArea(split);
    scroll->setWidgetResizable(true);
    scroll->setWidget(buildControls());
    scroll->setMinimumWidth(360);
    split->addWidget(scroll);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* column = new QVBoxLayout(this);
    auto* offline = new OfflineNotice(this);
    offline->follow(core_.session());
    column->addWidget(offline);
    column->addWidget(split);

    TrafficLog& traffic = core_.trafficLog();
    log_->appendAll(traffic.lines());
    connect(&traffic, &TrafficLog::lineAdded, log_, [this](const LogLine& l) { log_->append(l); });
    connect(&traffic, &TrafficLog::cleared, log_, &LogPanel::clear);

    Session& s = core_.session();
    // Every reply of the operator-request procedure reaches showAnswer, which keeps only the one
    // matching lastCode_.
    connect(&s.userRequest(), &UserRequestProcedure::replied, this, &TerminalWindow::showAnswer);
    connect(&s, &Session::accessModeChanged, this, [this](AccessMode m) { followAccessMode(static_cast<int>(m)); });
    // setValue emits valueChanged, so intervalChanged writes the same value back to the session
    // and refreshes the label.
    connect(&s, &Session::connectedChanged, this, [this] {
        // The serial connect sets its own pace: the slider shows it.
        if (interval_->value() != core_.session().waitInterval())
            interval_->setValue(core_.session().waitInterval());
    });
    // Applies the current state once. In consult mode the pause button is hidden and a hold
    // released. The label, empty until now, gets its text; if the session's interval lay outside
    // 10 to 5000 ms, the slider clamped it and this call writes the clamped value back to the
    // session.
    followAccessMode(static_cast<int>(s.accessMode()));
    intervalChanged(interval_->value());
    showAdvanced();
}

// The panel is created without a parent; the scroll area takes it over through setWidget. The
// groups stack top to bottom, and the final stretch keeps them packed at the top.
QWidget* TerminalWindow::buildControls()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);

    // Pace and pause
    auto* paceGroup = new QGroupBox(QStringLiteral("Intervalo de comandos"), panel);
    auto* pace = new QGridLayout(paceGroup);
    interval_ = new QSlider(Qt::Horizontal, paceGroup);
    interval_->setObjectName(QStringLiteral("TrackBar1"));
    // The range is set before the value, so the session's interval is clamped into 10 to 5000 ms;
    // the arrow keys move 10 ms and Page Up/Down 100 ms.
    interval_->setRange(terminal::kIntervalMin, terminal::kIntervalMax);
    interval_->setValue(core_.session().waitInterval());
    interval_->setSingleStep(10);
    interval_->setPageStep(100);
    interval_->setToolTip(QStringLiteral("Pausa entre dois comandos do ciclo de leitura"));
    intervalLabel_ = new QLabel(paceGroup);
    intervalLabel_->setObjectName(QStringLiteral("Lbl_Intervalo"));
    // Wide enough for the longest label, "(5,00s)", plus 4 pixels, so the row keeps its width as
    // the text changes.
    intervalLabel_->setMinimumWidth(intervalLabel_->fontMetrics().horizontalAdvance(QStringLiteral("(5,00s)")) + 4);
    // Connected after setValue, so the initial value emits nothing here; the constructor calls
    // intervalChanged itself.
    connect(interval_, &QSlider::valueChanged, this, &TerminalWindow::intervalChanged);
    pace->addWidget(interval_, 0, 0, 1, 2);
    pace->addWidget(intervalLabel_, 0, 2);
    playPause_ = button(paceGroup, "Btn_PlayPause", QStringLiteral("Pausar Terminal"),
                        QStringLiteral("Para e retoma o ciclo de comandos com o concentrador"));
    connect(playPause_, &QPushButton::clicked, this, &TerminalWindow::playPause);
    auto* clearButton = button(paceGroup, "BitBtn5", QStringLiteral("Limpar Terminal"));
    connect(clearButton, &QPushButton::clicked, this, &TerminalWindow::clearLog);
    auto* copyButton = button(paceGroup, "Btn_Depurar", QStringLiteral("Depurar terminal"),
                              QStringLiteral("Abre uma cópia do terminal em outra janela"));
    connect(copyButton, &QPushButton::clicked, this, &TerminalWindow::openCopy);
    pace->addWidget(playPause_, 1, 0);
    pace->addWidget(clearButton, 1, 1);
    pace->addWidget(copyButton, 1, 2);
    column->addWidget(paceGroup);

    // Clock
    auto* clockGroup = new QGroupBox(QStringLiteral("Calendário"), panel);
    auto* clockRow = new QGridLayout(clockGroup);
    clock_ = new QLineEdit(clockGroup);
    clock_->setObjectName(QStringLiteral("Edt_Relogio"));
    clock_->setReadOnly(true);
    auto* sync = button(clockGroup, "Button5", QStringLiteral("Sincroniza"),
                        QStringLiteral("Acerta o relógio do concentrador pelo deste computador"));
    connect(sync, &QPushButton::clicked, this, &TerminalWindow::setClock);
    auto* read = button(clockGroup, "Button7", QStringLiteral("Leitura"),
                        QStringLiteral("Mostra a data e a hora lidas do concentrador"));
    connect(read, &QPushButton::clicked, this, &TerminalWindow::readClock);
    clockRow->addWidget(clock_, 0, 0, 1, 2);
    clockRow->addWidget(sync, 1, 0);
    clockRow->addWidget(read, 1, 1);
    column->addWidget(clockGroup);

    // Raw command by number
    auto* rawGroup = new QGroupBox(QStringLiteral("Comando manual"), panel);
    auto* raw = new QFormLayout(rawGroup);
    command_ = new QComboBox(rawGroup);
    command_->setObjectName(QStringLiteral("CB_Comandos"));
    // Editable, so any text may be typed; only its leading number counts.
    command_->setEditable(true);
    command_->addItems(commandChoices());
    command_->setToolTip(QStringLiteral("Os dois primeiros dígitos são o número do comando, em decimal"));
    parameter_ = new QLineEdit(rawGroup);
    parameter_->setObjectName(QStringLiteral("Edt_Parametro"));
    answer_ = new QLineEdit(rawGroup);
    answer_->setObjectName(QStringLiteral("Edt_Resposta"));
    answer_->setReadOnly(true);
    auto* rawSend = button(rawGroup, "Btn_ManualCom", QStringLiteral("Envia"));
    connect(rawSend, &QPushButton::clicked, this, &TerminalWindow::sendRawCommand);
    // Return in the parameter field sends just as "Envia" does.
    connect(parameter_, &QLineEdit::returnPressed, this, &TerminalWindow::sendRawCommand);
    raw->addRow(QStringLiteral("Comando"), command_);
    raw->addRow(QStringLiteral("Parâmetro"), parameter_);
    raw->addRow(QString(), rawSend);
    raw->addRow(QStringLiteral("Resposta"), answer_);
    column->addWidget(rawGroup);

    // Protocol frame
    auto* frameGroup = new QGroupBox(QStringLiteral("Comando de protocolo"), panel);
    auto* frame = new QGridLayout(frameGroup);
    frame_ = new QLineEdit(frameGroup);
    frame_->setObjectName(QStringLiteral("Edt_ComandoProtocolo"));
    frame_->setPlaceholderText(QStringLiteral(">?..."));
    checksum_ = new QCheckBox(QStringLiteral("Calcular checksum"), frameGroup);
    checksum_->setObjectName(QStringLiteral("CK_Checksum"));
    complete_ = new QCheckBox(QStringLiteral("Completar comando"), frameGroup);
    complete_->setObjectName(QStringLiteral("CK_Completar"));
    auto* frameSend = button(frameGroup, "Btn_SendCommandProtocol", QStringLiteral("Enviar"));
    connect(frameSend, &QPushButton::clicked, this, &TerminalWindow::sendProtocolFrame);
    // Return in the frame field sends just as "Enviar" does.
    connect(frame_, &QLineEdit::returnPressed, this, &TerminalWindow::sendProtocolFrame);
    frame->addWidget(frame_, 0, 0, 1, 2);
    frame->addWidget(checksum_, 1, 0);
    frame->addWidget(complete_, 1, 1);
    frame->addWidget(frameSend, 2, 1);
    column->addWidget(frameGroup);

    // Preset
    auto* presetGroup = new QGroupBox(QStringLiteral("Comando PRESET"), panel);
    auto* preset = new QFormLayout(presetGroup);
    presetNozzle_ = digitsField(presetGroup, "Edt_PresetBico", 2, QStringLiteral("Bico"));
    presetValue_ = digitsField(presetGroup, "Edt_PresetValor", 6, QStringLiteral("Valor"));
    presetAmount_ = new QRadioButton(QStringLiteral("Total a pagar"), presetGroup);
    presetAmount_->setObjectName(QStringLiteral("RB_TotalPagar"));
    // Both radio buttons share presetGroup, so they are mutually exclusive; preset() reads only
    // whether Volume is checked, so "Total a pagar" is simply the unchecked case.
    presetAmount_->setChecked(true);
    presetVolume_ = new QRadioButton(QStringLiteral("Volume"), presetGroup);
    presetVolume_->setObjectName(QStringLiteral("RB_Volume"));
    presetPosition_ = digitsField(presetGroup, "Edt_PresetPosicao", 1, QStringLiteral("Posição"));
    // The position takes one digit and starts at "0".
    presetPosition_->setText(QStringLiteral("0"));
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(presetAmount_);
    kinds->addWidget(presetVolume_);
    auto* presetSend = button(presetGroup, "Btn_Preset", QStringLiteral("Envia"));
    connect(presetSend, &QPushButton::clicked, this, &TerminalWindow::sendPreset);
    preset->addRow(QStringLiteral("Bico"), presetNozzle_);
    preset->addRow(QStringLiteral("Valor"), presetValue_);
    preset->addRow(kinds);
    preset->addRow(QStringLiteral("Posição"), presetPosition_);
    preset->addRow(QString(), presetSend);
    column->addWidget(presetGroup);

    // Totaliser and multiplier
    auto* totalGroup = new QGroupBox(QStringLiteral("Totalizadores"), panel);
    auto* total = new QGridLayout(totalGroup);
    // The totaliser and multiplier nozzles take up to 3 digits (the preset's only 2), and their
    // values up to 10.
    totalNozzle_ = digitsField(totalGroup, "Edt_TotBico", 3, QStringLiteral("Bico"));
    totalValue_ = digitsField(totalGroup, "Edt_TotValor", 10, QStringLiteral("Totalizador"));
    auto* totalSend = button(totalGroup, "Btn_Totalizador", QStringLiteral("Gravar"));
    connect(totalSend, &QPushButton::clicked, this, &TerminalWindow::sendTotaliser);
    multNozzle_ = digitsField(totalGroup, "Edt_MultBico", 3, QStringLiteral("Bico"));
    multValue_ = digitsField(totalGroup, "Edt_MultValor", 10, QStringLiteral("Multiplicador"));
    auto* multSend = button(totalGroup, "Btn_TermMult", QStringLiteral("Gravar"));
    connect(multSend, &QPushButton::clicked, this, &TerminalWindow::sendMultiplier);
    total->addWidget(new QLabel(QStringLiteral("Totalizador"), totalGroup), 0, 0);
    total->addWidget(totalNozzle_, 0, 1);
    total->addWidget(totalValue_, 0, 2);
    total->addWidget(totalSend, 0, 3);
    total->addWidget(new QLabel(QStringLiteral("Multiplicador"), totalGroup), 1, 0);
    total->addWidget(multNozzle_, 1, 1);
    total->addWidget(multValue_, 1, 2);
    total->addWidget(multSend, 1, 3);
    total->setColumnStretch(2, 1);
    column->addWidget(totalGroup);

    // Advanced mode
    auto* advancedGroup = new QGroupBox(QStringLiteral("Modo Avançado"), panel);
    auto* advanced = new QGridLayout(advancedGroup);
    password_ = new QLineEdit(advancedGroup);
    password_->setObjectName(QStringLiteral("Edt_Senha"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(QStringLiteral("Código de acesso"));
    auto* unlock = button(advancedGroup, "Button1", QStringLiteral("Liberar"));
    connect(unlock, &QPushButton::clicked, this, &TerminalWindow::unlockAdvanced);
    connect(password_, &QLineEdit::returnPressed, this, &TerminalWindow::unlockAdvanced);
    advancedState_ = new QLabel(advancedGroup);
    advancedState_->setObjectName(QStringLiteral("Lbl_ModoAvancado"));
    ignoreMxr_ = new QCheckBox(QStringLiteral("Ignorar MXR"), advancedGroup);
    ignoreMxr_->setObjectName(QStringLiteral("CK_IgnoreMxr"));
    ignoreMxr_->setToolTip(QStringLiteral("O ciclo de leitura deixa de passar a vez à rede wireless"));
    // The box starts from the session's flag and each toggle writes it straight to the session,
    // with no send button; it is connected after setChecked, so the initial state is not written
    // back.
    ignoreMxr_->setChecked(core_.session().ignoreWireless());
    connect(ignoreMxr_, &QCheckBox::toggled, this, [this](bool on) { core_.session().setIgnoreWireless(on); });
    advanced->addWidget(password_, 0, 0);
    advanced->addWidget(unlock, 0, 1);
    advanced->addWidget(advancedState_, 1, 0);
    advanced->addWidget(ignoreMxr_, 1, 1);
    column->addWidget(advancedGroup);

    column->addStretch(1);
    return panel;
}

// Called by the slider and once by the constructor. The session's pace changes at once: 901 shows
// "(901ms)", 1500 shows "(1,50s)" in a locale with a decimal comma.
void TerminalWindow::intervalChanged(int ms)
{
    core_.session().setWaitInterval(ms);
    intervalLabel_->setText(terminal::intervalLabel(ms));
}

// The caption is chosen from held() read back after the change, so it shows the action the next
// click will take.
void TerminalWindow::playPause()
{
    Session& s = core_.session();
    s.setHeld(!s.held());
    playPause_->setText(s.held() ? QStringLiteral("Continuar Terminal") : QStringLiteral("Pausar Terminal"));
}

// Empties the shared traffic log as well as this panel; copy windows keep their own lines.
void TerminalWindow::clearLog()
{
    core_.trafficLog().clear();
    log_->clear();
}

// Each call opens a new copy. It is parented to this window but flagged Qt::Window, so it is a
// separate top-level window that deletes itself when closed.
TerminalCopyWindow* TerminalWindow::openCopy()
{
    auto* copy = new TerminalCopyWindow(*log_, this);
    copy->show();
    copy->raise();
    return copy;
}

// The computer's date and time are taken at the moment of the click.
bool TerminalWindow::setClock()
{
    return submit(terminal::clockRequest(QDateTime::currentDateTime()));
}

// Sends nothing: shows the clock held in the device model as "date --- time".
void TerminalWindow::readClock()
{
    const DeviceClock& c = core_.models().device.clock();
    clock_->setText(c.date + QStringLiteral(" --- ") + c.time);
}

// A build with neither request nor error stays silent: choice 0 with an empty parameter sends
// nothing. The old answer is cleared before submit, even if submit then fails.
bool TerminalWindow::sendRawCommand()
{
    const terminal::Built b = terminal::rawCommand(command_->currentText(), parameter_->text());
    if (!b.request) {
        if (!b.error.isEmpty())
            refuse(b.error);
        return false;
    }
    answer_->clear();
    return submit(*b.request);
}

// `completed` is the text actually sent, checksum included. For example, with the header's rule
// ">?AB" sums '?', 'A' and 'B' to 194 = 0xC2 and goes as ">?ABC2".
bool TerminalWindow::sendProtocolFrame()
{
    QString completed;
    const terminal::Built b = terminal::protocolFrame(frame_->text(), checksum_->isChecked(), &completed);
    if (!b.request) {
        refuse(b.error);
        return false;
    }
    // "Completar comando" puts the sent text back in the field; both boxes are then unchecked, so
    // sending that text again does not append a second checksum.
    if (complete_->isChecked())
        frame_->setText(completed);
    checksum_->setChecked(false);
    complete_->setChecked(false);
    answer_->clear();
    return submit(*b.request);
}

// The position text is passed exactly as typed, together with whether Volume is checked.
bool TerminalWindow::sendPreset()
{
    const terminal::Built b = terminal::preset(presetNozzle_->text(), presetValue_->text(), presetVolume_->isChecked(),
                                               presetPosition_->text());
    if (!b.request) {
        refuse(b.error);
        return false;
    }
    return submit(*b.request);
}

// The fields are not cleared, so the same value can be written again.
bool TerminalWindow::sendTotaliser()
{
    const terminal::Built b =
        terminal::counter(terminal::Counter::Totaliser, totalNozzle_->text(), totalValue_->text());
    if (!b.request) {
        refuse(b.error);
        return false;
    }
    return submit(*b.request);
}

// Same builder as the totaliser; only the Counter value (sub-code "5B" rather than "5A") differs.
bool TerminalWindow::sendMultiplier()
{
    const terminal::Built b = terminal::counter(terminal::Counter::Multiplier, multNozzle_->text(), multValue_->text());
    if (!b.request) {
        refuse(b.error);
        return false;
    }
    return submit(*b.request);
}

// The field is emptied before the check. A wrong code is ignored without a message; the right one
// toggles the flag, so entering it a second time turns advanced mode off again.
void TerminalWindow::unlockAdvanced()
{
    const QString code = password_->text();
    password_->clear();
    if (!terminal::isAdvancedCode(code))
        return;
    ComHw& hw = core_.hw();
    hw.setLogFlag(ComHw::kAdvancedMode, !hw.hasLogFlag(ComHw::kAdvancedMode));
    showAdvanced();
}

// When active, the label is green adjusted to stay readable on this window's palette; otherwise it
// uses the palette's own text colour. A checked "Ignorar MXR" stays visible after the mode goes
// off, so it can still be unchecked.
void TerminalWindow::showAdvanced()
{
    const bool on = core_.hw().hasLogFlag(ComHw::kAdvancedMode);
    advancedState_->setText(on ? QStringLiteral("Modo avançado ativo") : QStringLiteral("Modo avançado inativo"));
    QPalette p = advancedState_->palette();
    p.setColor(QPalette::WindowText,
               on ? readableOn(QColor::fromRgb(rgb::kGreen), palette()) : palette().color(QPalette::WindowText));
    advancedState_->setPalette(p);
    // The wireless turn may only be skipped by whoever knows the code.
    ignoreMxr_->setVisible(on || ignoreMxr_->isChecked());
}

// With a hook, the main window decides and tells the operator why a request is refused. Otherwise
// the request goes to the session tagged "terminal", and only Next or Queued count as sent; any
// other result returns false with no message here. lastCode_ changes only for a request that went.
bool TerminalWindow::submit(const UserRequest& request)
{
    bool sent = false;
    if (hooks_.submit) {
        sent = hooks_.submit(request);
    } else {
        // Queued behind whatever waits; refused at once without a connection.
        const Submitted r = core_.session().submit(request, QStringLiteral("terminal"), {}, this);
        sent = r == Submitted::Next || r == Submitted::Queued;
    }
    if (sent) {
        lastCode_ = request.code;
        // While held, the request waits in the queue, and the status line says it will go when the
        // terminal continues.
        if (core_.session().held())
            log_->statusLabel()->setText(QStringLiteral("Terminal pausado: o comando segue ao continuar."));
    }
    return sent;
}

// The hook's message closes by itself after 3000 ms. Without a hook, open() shows the warning
// without blocking, unlike exec(), so the event loop and the session's traffic go on;
// WA_DeleteOnClose frees the box once it is dismissed.
void TerminalWindow::refuse(const QString& text)
{
    if (hooks_.message) {
        hooks_.message(QStringLiteral("Erro Envio Comando"), text, 3000);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Erro Envio Comando"), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// lastCode_ 0 means the terminal has not sent anything yet; a reply to any other code is ignored,
// and a later reply to the same code overwrites the earlier one. The frame is decoded from its
// wire bytes and trimmed.
void TerminalWindow::showAnswer(const UserRequest& request, const ReplyView& reply)
{
    if (lastCode_ == 0 || request.code != lastCode_)
        return;
    answer_->setText(fromWire(reply.frame()).trimmed());
}

// The hold is released through playPause() so the button caption follows; the button is hidden in
// consult mode and shown in every other mode.
void TerminalWindow::followAccessMode(int mode)
{
    // Consult mode cannot pause the session, nor leave it paused.
    const bool consult = mode == static_cast<int>(AccessMode::Consult);
    if (consult && core_.session().held())
        playPause();
    playPause_->setVisible(!consult);
}

// Closing only hides: the window and its fields, connections and lastCode_ survive, and show()
// brings them back.
void TerminalWindow::closeEvent(QCloseEvent* event)
{
    hide();
    event->ignore();
}

// The pace or the advanced flag may have changed while the window was hidden, so the slider and
// the label are brought up to date before it appears.
void TerminalWindow::showEvent(QShowEvent* event)
{
    if (interval_->value() != core_.session().waitInterval())
        interval_->setValue(core_.session().waitInterval());
    showAdvanced();
    QWidget::showEvent(event);
}

// A snapshot: the lines are copied once and not connected to the traffic log, so the copy stops
// growing; the title carries the moment of the copy, and the view opens at the last line.
TerminalCopyWindow::TerminalCopyWindow(const LogPanel& source, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form_TerminalDepuracao"));
    setWindowTitle(QStringLiteral("Terminal - cópia de ")
                   + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 600);
    auto* column = new QVBoxLayout(this);
    log_ = new LogPanel(this);
    column->addWidget(log_);
    log_->appendAll(source.lines());
    log_->view()->moveCursor(QTextCursor::End);
}

} // namespace qln
