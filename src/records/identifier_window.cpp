/*
 * Builds the identifier window: a splitter with a scrolling column of collapsible CategoryPanels
 * on the left and a read-only log on the right, with an offline notice underneath. Panel buttons
 * act through the session, the TCU port or the identifier commands object taken from FilesWindow.
 * Results come back as log lines from the session's identifierLog and cardRead signals and from
 * the import job's progress and ended signals. The Identificadores tab's delete and edit signals
 * are handled here: edit first removes the old record, then loads its cells into the manual-write
 * panel. updateButtons keeps Gravar and Apagar enabled only for card text of exactly 16
 * characters.
 */
#include "records/identifier_window.h"

#include "link/colours.h"
#include "records/files_window.h"
#include "records/grid_view.h"
#include "records/identifier_commands.h"
#include "records/identifier_import_job.h"
#include "records/identifier_tab_page.h"
#include "session/console_core.h"
#include "session/firmware_gates.h"
#include "session/procedures/user_request.h"
#include "widgets/offline_notice.h"
#include "widgets/palette_colours.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

// ------------------------------------------------------------ category panel

CategoryPanel::CategoryPanel(const QString& caption, QWidget* content, QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), content_(content)
{
    // The panel takes ownership of content and starts collapsed, with content hidden and the
    // header unchecked.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    header_->setText(caption);
    header_->setCheckable(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; }"));
    column->addWidget(header_);
    content_->setParent(this);
    column->addWidget(content_);
    content_->hide();
    // Only a click emits toggled; setExpanded called from code changes the state silently, which
    // editRecord and manualPanelToggled rely on.
    connect(header_, &QToolButton::clicked, this, [this](bool on) {
        setExpanded(on);
        Q_EMIT toggled(on);
    });
}

bool CategoryPanel::expanded() const
{
    // The header's checked state is the single record of whether the panel is open.
    return header_->isChecked();
}

void CategoryPanel::setExpanded(bool on)
{
    header_->setChecked(on);
    // The arrow and the content's visibility follow the same flag: down and shown when open, right
    // and hidden when closed.
    header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(on);
}

// ------------------------------------------------------------ window

namespace {

QComboBox* listOf(const QStringList& items, int current, QWidget* parent, const QString& name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    // The list opens with the item at `current` selected.
    c->setCurrentIndex(current);
    return c;
}

QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* edit(int maxLength, const QString& name, QWidget* parent, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    // The edit refuses text longer than maxLength characters.
    e->setMaxLength(maxLength);
    e->setObjectName(name);
    return e;
}

QString hintText()
{
    // Plain text with newlines, which showHint escapes and turns into <br>.
    return QStringLiteral(
        "Código do frentista ou cliente no sistema (em caso de não uso manter vazio)\nEste campo será "
        "utilizado, por exemplo, para mostrar o código de um cliente no\nsistema quando o cartão deste "
        "é coletado pelo terminal.\n");
}

// The item of a list whose code (its first character) is `code`; 0 when
// none is.
int itemOfCode(const QComboBox* list, QChar code)
{
    // Compares each item's start with the upper-cased code: with code 'b', the first item
    // beginning with "B" is chosen. When no item matches, index 0 is returned, so the first item
    // is selected.
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).startsWith(code.toUpper()))
            return i;
    }
    return 0;
}

} // namespace

IdentifierWindow::IdentifierWindow(ConsoleCore& core, FilesWindow& files, QWidget* parent)
    : QWidget(parent, Qt::Window), core_(core), files_(files), commands_(files.identifierCommands())
{
    setObjectName(QStringLiteral("Form_identificador"));
    setWindowTitle(QStringLiteral("Identificadores"));
    resize(900, 640);

    // The splitter takes all spare height (stretch 1), and the offline notice sits below it.
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(split, 1);
    // What the window shows of the device stays as last read while it is
    // not answering; the line says so.
    auto* offline = new OfflineNotice(this);
    outer->addWidget(offline);
    Session& session = core_.session();
    // liveChanged covers later changes; the call after it shows the current state once, before any
    // signal arrives.
    connect(&session, &Session::liveChanged, offline,
            [offline, &session](bool live) { offline->setLive(live, session.lastAnswer()); });
    offline->setLive(session.connected(), session.lastAnswer());

    auto* scroll = new QScrollArea(split);
    scroll->setWidgetResizable(true);
    scroll->setObjectName(QStringLiteral("Scroll_Paineis"));
    auto* panelsHost = new QWidget(scroll);
    auto* panels = new QVBoxLayout(panelsHost);
    scroll->setWidget(panelsHost);
    split->addWidget(scroll);

    // The log only ever grows through logMessage or is emptied by "Limpar Tela".
    log_ = new QTextEdit(split);
    log_->setObjectName(QStringLiteral("Memo_Identificadores"));
    log_->setReadOnly(true);
    log_->setFont(QFont(QStringLiteral("Courier New"), 9));
    split->addWidget(log_);
    // Stretch 0 on the panels and 1 on the log, so widening the window widens only the log; 380
    // and 520 are the starting sizes.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({380, 520});

    // addPanel stores each panel in panels_, which panel() searches by caption, so the captions
    // used later must match these exactly.
    panels->addWidget(
        addPanel(QStringLiteral("Leitura de Cartões Desconhecidos"), QStringLiteral("CP_Leitura"), buildCardReading()));
    panels->addWidget(addPanel(QStringLiteral("Painel Identificadores"), QStringLiteral("CP_Painel"), buildScreen()));
    panels->addWidget(addPanel(QStringLiteral("TCU Auto Gravar"), QStringLiteral("CP_TcuAuto"), buildTcuAuto()));
    panels->addWidget(addPanel(QStringLiteral("TCU"), QStringLiteral("CP_Tcu"), buildTcu()));
    panels->addWidget(addPanel(QStringLiteral("Leitura de identificador"), QStringLiteral("CP_LerId"), buildRead()));
    panels->addWidget(addPanel(QStringLiteral("Excluir identificador"), QStringLiteral("CP_Deletar"), buildDelete()));
    panels->addWidget(addPanel(QStringLiteral("Gravação manual"), QStringLiteral("CP_Gravacao"), buildManual()));
    panels->addWidget(addPanel(QStringLiteral("Gerenciamento de master"), QStringLiteral("CP_Master"), buildMaster()));
    panels->addWidget(
        addPanel(QStringLiteral("Memória de identificadores"), QStringLiteral("CP_Memoria"), buildMemory()));
    panels->addWidget(
        addPanel(QStringLiteral("Gravação automática"), QStringLiteral("CP_AutoGravar"), buildAutoRecording()));
    panels->addStretch();
    // The panels' column is as wide as its widest panel opened, with room for
    // the scroll bar that several open panels bring: nothing is ever cut.
    int widest = 0;
    // Each content's own hint is measured too, because content starts hidden and a layout leaves
    // hidden widgets out of the panel's hint.
    for (CategoryPanel* p : panels_)
        widest = std::max({widest, p->minimumSizeHint().width(), p->content()->minimumSizeHint().width()});
    const QMargins m = panels->contentsMargins();
    // Widest, plus the side margins, a scroll bar's width and the frame on both sides: for example
    // 300 + 9 + 9 + 17 + 2 × 1 = 337.
    scroll->setMinimumWidth(widest + m.left() + m.right() + scroll->verticalScrollBar()->sizeHint().width()
                            + 2 * scroll->frameWidth());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(panel(QStringLiteral("Gravação manual")), &CategoryPanel::toggled, this,
            &IdentifierWindow::manualPanelToggled);
    // The memory is requested only while the session is connected; when it is not, opening the
    // panel asks for nothing.
    connect(panel(QStringLiteral("Memória de identificadores")), &CategoryPanel::toggled, this, [this](bool open) {
        // Opening the memory panel shows the memory as it is now.
        if (open && core_.session().connected())
            files_.files().request('I');
    });

    Session& s = core_.session();
    connect(&s.userRequest(), &UserRequestProcedure::identifierLog, this,
            [this](const QString& text, std::uint32_t rgb) { logMessage(text, rgb); });
    connect(&s, &Session::cardRead, this, [this](const QString& line) { logMessage(line); });
    // The same import job FilesWindow owns, so its lines appear here whichever window started the
    // import.
    IdentifierImportJob& job = files_.identifierImport();
    connect(&job, &IdentifierImportJob::progress, this,
            [this](int line, int total, const QString& result, std::uint32_t rgb) {
                logMessage(IdentifierImportJob::progressText(line, total) + QStringLiteral(": ") + result, rgb);
            });
    connect(&job, &IdentifierImportJob::ended, this, [this](int, int refused, bool complete, const QString& summary) {
        // Blue only when the whole file was sent and nothing was refused; any refusal or an early
        // end logs the summary in red.
        logMessage(summary, complete && refused == 0 ? rgb::kBlue : rgb::kRed);
    });
    IdentifierTabPage* tab = files_.identifierPage();
    // The fields of the delete panel are filled first, so the record being deleted stays visible
    // there. A false result from remove is logged in red.
    connect(tab, &IdentifierTabPage::deleteRecord, this, [this](const QString& position, const QString& card) {
        deleteIndex_->setText(position);
        deleteCode_->setText(card);
        if (!commands_.remove(position, card))
            logMessage(QStringLiteral("Erro ao Excluir Registro!"), rgb::kRed);
    });
    connect(tab, &IdentifierTabPage::editRecord, this, &IdentifierWindow::editRecord);
    // Must run after buildManual and buildDelete have created card_ and deleteCode_; with their
    // fields empty at start, Gravar and Apagar begin disabled.
    updateButtons();
}

CategoryPanel* IdentifierWindow::addPanel(const QString& caption, const QString& name, QWidget* content)
{
    auto* p = new CategoryPanel(caption, content, this);
    p->setObjectName(name);
    panels_ << p;
    return p;
}

CategoryPanel* IdentifierWindow::panel(const QString& caption) const
{
    for (CategoryPanel* p : panels_) {
        // Each panel is matched by the text of its first QToolButton child, which is its header.
        // nullptr comes back when no caption matches.
        if (p->findChild<QToolButton*>()->text() == caption)
            return p;
    }
    return nullptr;
}

void IdentifierWindow::setTcuPort(TcuPort* port)
{
    // A null port falls back to idleTcu_, so tcu_ is never null in the button handlers.
    tcu_ = port ? port : &idleTcu_;
}

void IdentifierWindow::logMessage(const QString& text, std::uint32_t rgb)
{
    QTextCharFormat f;
    // An rgb of 0 means the palette's normal text colour; any other value is adjusted by
    // readableOn to stay legible against the palette.
    f.setForeground(rgb == 0 ? palette().color(QPalette::Text) : readableOn(QColor::fromRgb(rgb), palette()));
    QTextCursor c(log_->document());
    // A separate cursor appends at the end whatever the user has selected. Moving the view's
    // cursor there afterwards makes ensureCursorVisible scroll to the new line.
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("# ") + text + QLatin1Char('\n'), f);
    log_->setTextCursor(c);
    log_->ensureCursorVisible();
}

QString IdentifierWindow::logText() const
{
    return log_->toPlainText();
}

QWidget* IdentifierWindow::buildCardReading()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* on = button(QStringLiteral("Habilitar Leitura de Cartões"), QStringLiteral("Btn_HabLeitura"), w);
    auto* off = button(QStringLiteral("Desabilitar Leitura de Cartões"), QStringLiteral("Btn_DesLeitura"), w);
    l->addWidget(on);
    l->addWidget(off);
    connect(on, &QPushButton::clicked, this, [this] {
        core_.session().setCardReading(true);
        logMessage(QStringLiteral("#HABILITADO LEITURA DE CARTÕES\n"), rgb::kBlue);
    });
    connect(off, &QPushButton::clicked, this, [this] {
        core_.session().setCardReading(false);
        logMessage(QStringLiteral("#DESABILITADO LEITURA DE CARTÕES DESCONHECIDOS\n"), rgb::kBlue);
    });
    return w;
}

QWidget* IdentifierWindow::buildScreen()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* clear = button(QStringLiteral("Limpar Tela"), QStringLiteral("Btn_LimparTela"), w);
    l->addWidget(clear);
    connect(clear, &QPushButton::clicked, log_, &QTextEdit::clear);
    return w;
}

QWidget* IdentifierWindow::buildTcuAuto()
{
    auto* w = new QWidget;
    auto* l = new QFormLayout(w);
    tcuPermission_ = listOf(identifierPermissions(), 2, w, QStringLiteral("CB_TcuPermissao"));
    tcuType_ = listOf(identifierTypes(), 6, w, QStringLiteral("CB_TcuTipo"));
    tcuAutoButton_ = button(QStringLiteral("Ativar"), QStringLiteral("Btn_TcuAuto"), w);
    l->addRow(QStringLiteral("Permissão:"), tcuPermission_);
    l->addRow(QStringLiteral("Tipo:"), tcuType_);
    l->addRow(tcuAutoButton_);
    connect(tcuAutoButton_, &QPushButton::clicked, this, [this] {
        // The new state comes from the port's current state, not from the button's caption, and
        // the caption is updated to match afterwards.
        const bool on = !tcu_->autoRecord();
        tcu_->setAutoRecord(on, identifierFunction(tcuPermission_->currentText(), tcuType_->currentText()));
        tcuAutoButton_->setText(on ? QStringLiteral("Desativar") : QStringLiteral("Ativar"));
    });
    return w;
}

QWidget* IdentifierWindow::buildTcu()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    tcuButton_ = button(QStringLiteral("Habilitar"), QStringLiteral("Btn_Tcu"), w);
    l->addWidget(tcuButton_);
    connect(tcuButton_, &QPushButton::clicked, this, [this] {
        // The same toggle for TCU communication: read the port, flip, set, then log and relabel.
        const bool on = !tcu_->communication();
        tcu_->setCommunication(on);
        logMessage(on ? QStringLiteral("Habilitado comunicação por TCU")
                      : QStringLiteral("Desabilitado comunicação por TCU"),
                   rgb::kBlue);
        tcuButton_->setText(on ? QStringLiteral("Desabilitar") : QStringLiteral("Habilitar"));
    });
    return w;
}

QWidget* IdentifierWindow::buildRead()
{
    auto* w = new QWidget;
    auto* l = new QFormLayout(w);
    // Positions begin at 1: the first record, not "Registro Invalido !".
    readPosition_ = edit(16, QStringLiteral("Edt_Posicao"), w, QStringLiteral("1"));
    auto* read = button(QStringLiteral("Ler"), QStringLiteral("Btn_Ler"), w);
    auto* next = button(QStringLiteral("Próximo"), QStringLiteral("Btn_Proximo"), w);
    l->addRow(QStringLiteral("Posição:"), readPosition_);
    auto* row = new QHBoxLayout;
    row->addWidget(read);
    row->addWidget(next);
    l->addRow(row);
    connect(read, &QPushButton::clicked, this, [this] { commands_.read(readPosition_->text()); });
    connect(next, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // "7" becomes "8" and reads position 8; text that is not a number restarts at "1".
        const qlonglong n = readPosition_->text().trimmed().toLongLong(&ok);
        readPosition_->setText(QString::number(ok ? n + 1 : 1));
        commands_.read(readPosition_->text());
    });
    return w;
}

QWidget* IdentifierWindow::buildDelete()
{
    auto* w = new QWidget;
    auto* l = new QFormLayout(w);
    deleteIndex_ = edit(16, QStringLiteral("Edt_Indice"), w);
    deleteCode_ = edit(16, QStringLiteral("Edt_CodigoApagar"), w);
    deleteButton_ = button(QStringLiteral("Apagar"), QStringLiteral("Btn_Apagar"), w);
    l->addRow(QStringLiteral("Índice:"), deleteIndex_);
    l->addRow(QStringLiteral("Código:"), deleteCode_);
    l->addRow(deleteButton_);
    // Apagar follows the code field: it is enabled only at exactly 16 characters.
    connect(deleteCode_, &QLineEdit::textChanged, this, &IdentifierWindow::updateButtons);
    connect(deleteButton_, &QPushButton::clicked, this,
            [this] { commands_.remove(deleteIndex_->text(), deleteCode_->text()); });
    return w;
}

QWidget* IdentifierWindow::buildManual()
{
    auto* w = new QWidget;
    auto* l = new QFormLayout(w);
    card_ = edit(16, QStringLiteral("Edt_Cartao"), w);
    code_ = edit(8, QStringLiteral("Edt_CodigoSistema"), w);
    hint_ = new QToolButton(w);
    hint_->setObjectName(QStringLiteral("Img_Dica"));
    hint_->setIcon(QIcon(QStringLiteral(":/records/IMG_Dica.svg")));
    hint_->setAutoRaise(true);
    hint_->setToolTip(QStringLiteral("Selecionar Dispositivo"));
    name_ = edit(30, QStringLiteral("Edt_Nome"), w);
    discount_ = new QLineEdit(w);
    discount_->setObjectName(QStringLiteral("Edt_Desconto"));
    // The mask's blank placeholder makes an untouched field read back as just ",", which
    // writeManual treats as no discount.
    discount_->setInputMask(QStringLiteral("99,99; "));
    discount_->setText(QString());
    permission_ = listOf(identifierPermissions(), 2, w, QStringLiteral("CB_Permissao"));
    type_ = listOf(identifierTypes(), 6, w, QStringLiteral("CB_Tipo"));
    writeButton_ = button(QStringLiteral("Gravar"), QStringLiteral("Btn_Gravar"), w);
    l->addRow(QStringLiteral("Cartão:"), card_);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(code_);
    codeRow->addWidget(hint_);
    l->addRow(QStringLiteral("Código no sistema:"), codeRow);
    l->addRow(QStringLiteral("Nome:"), name_);
    l->addRow(QStringLiteral("Desconto:"), discount_);
    l->addRow(QStringLiteral("Permissão:"), permission_);
    l->addRow(QStringLiteral("Tipo:"), type_);
    l->addRow(writeButton_);
    connect(card_, &QLineEdit::textChanged, this, &IdentifierWindow::updateButtons);
    connect(writeButton_, &QPushButton::clicked, this, &IdentifierWindow::writeManual);
    connect(hint_, &QToolButton::clicked, this, &IdentifierWindow::showHint);
    return w;
}

QWidget* IdentifierWindow::buildMaster()
{
    auto* w = new QWidget;
    auto* l = new QFormLayout(w);
    master_ = edit(16, QStringLiteral("Edt_Master"), w);
    auto* assign = button(QStringLiteral("Atribuir código"), QStringLiteral("Btn_AtribuirMaster"), w);
    auto* remove = button(QStringLiteral("Excluir Cartão Master"), QStringLiteral("Btn_DeletarMaster"), w);
    auto* next = button(QStringLiteral("Atribuir próximo lido"), QStringLiteral("Btn_ProximoMaster"), w);
    l->addRow(QStringLiteral("Cartão master:"), master_);
    l->addRow(assign);
    l->addRow(remove);
    l->addRow(next);
    // Atribuir código is enabled only at 16 characters, and it starts disabled because the field
    // starts empty.
    connect(master_, &QLineEdit::textChanged, this, [assign](const QString& t) { assign->setEnabled(t.size() == 16); });
    assign->setEnabled(false);
    connect(assign, &QPushButton::clicked, this, [this] { commands_.assignMaster(master_->text()); });
    connect(remove, &QPushButton::clicked, this, [this] { commands_.deleteMaster(); });
    connect(next, &QPushButton::clicked, this, [this] { commands_.masterFromNextCard(); });
    return w;
}

QWidget* IdentifierWindow::buildMemory()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* erase = button(QStringLiteral("Limpa"), QStringLiteral("Btn_Limpa"), w);
    auto* import = button(QStringLiteral("Importar Identificadores"), QStringLiteral("Btn_ImportarIds"), w);
    auto* exportIds = button(QStringLiteral("Exportar Identificadores"), QStringLiteral("Btn_ExportarIds"), w);
    l->addWidget(erase);
    l->addWidget(import);
    l->addWidget(exportIds);
    connect(erase, &QPushButton::clicked, this, [this] {
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Limpeza dos Cartões"),
                            QStringLiteral("Esse comando irá apagar TODOS os cartões armazenados na Quillonex\r\n"
                                           "Você tem certeza que deseja limpar os cartões?"),
                            QMessageBox::Yes | QMessageBox::No, this);
        box->setObjectName(QStringLiteral("Box_LimparCartoes"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Only Yes erases; closing the box or answering No does nothing. open() does not block,
        // and WA_DeleteOnClose frees the box afterwards.
        connect(box, &QMessageBox::finished, this, [this, box](int) {
            if (box->clickedButton() == box->button(QMessageBox::Yes))
                eraseAll();
        });
        box->open();
    });
    connect(import, &QPushButton::clicked, this, [this] { files_.askIdentifierImport(this); });
    connect(exportIds, &QPushButton::clicked, this, [this] { files_.askSaveNameOver(kind::kIdentifiers, this); });
    return w;
}

QWidget* IdentifierWindow::buildAutoRecording()
{
    auto* w = new QWidget;
    auto* l = new QFormLayout(w);
    autoPermission_ = listOf(identifierPermissions(), 2, w, QStringLiteral("CB_AutoPermissao"));
    autoType_ = listOf(autoRecordTypes(), 6, w, QStringLiteral("CB_AutoTipo"));
    autoType_->setEditable(false);
    autoStart_ = button(QStringLiteral("Iniciar"), QStringLiteral("Btn_Iniciar"), w);
    auto* stop = button(QStringLiteral("Finalizar"), QStringLiteral("Btn_Finalizar"), w);
    l->addRow(QStringLiteral("Permissão:"), autoPermission_);
    l->addRow(QStringLiteral("Tipo:"), autoType_);
    auto* row = new QHBoxLayout;
    row->addWidget(autoStart_);
    row->addWidget(stop);
    l->addRow(row);
    connect(autoStart_, &QPushButton::clicked, this, [this] {
        // Only the first character of each list's text is passed; if either list is empty, nothing
        // is sent.
        const QString p = autoPermission_->currentText(), t = autoType_->currentText();
        if (p.isEmpty() || t.isEmpty())
            return;
        commands_.startAutoRecording(p.at(0), t.at(0));
    });
    connect(stop, &QPushButton::clicked, this, [this] { commands_.stopAutoRecording(); });
    return w;
}

void IdentifierWindow::updateButtons()
{
    // Both buttons need exactly 16 characters, the card length used throughout the window.
    writeButton_->setEnabled(card_->text().size() == 16);
    deleteButton_->setEnabled(deleteCode_->text().size() == 16);
}

void IdentifierWindow::manualPanelToggled(bool expanded)
{
    const Session& s = core_.session();
    // The panel is refused only for the "QUI" family (any letter case) with firmware below
    // kExtendedIdentification. Then it is closed again and a warning shows for 3000 ms. Closing
    // through setExpanded emits no toggled, so this handler does not run again.
    if (!expanded || s.deviceFamily().compare(QStringLiteral("QUI"), Qt::CaseInsensitive) != 0
        || s.firmwareNumber() >= fw::kExtendedIdentification)
        return;
    panel(QStringLiteral("Gravação manual"))->setExpanded(false);
    showBox(this, QMessageBox::Warning, QStringLiteral("Atualização de Firmware !"),
            QStringLiteral("Para Utilizar esta Aba atualize o Firmware do equipamento!"), 3000);
}

void IdentifierWindow::showHint()
{
    // The tip appears just below the centre of the hint button for 3000 ms. The text is
    // HTML-escaped before its newlines become <br>.
    QToolTip::showText(hint_->mapToGlobal(QPoint(hint_->width() / 2, hint_->height())),
                       QStringLiteral("<b>Selecionar Dispositivo</b><br>")
                           + hintText().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")),
                       hint_, QRect(), 3000);
}

void IdentifierWindow::writeManual()
{
    QString discount = discount_->text();
    // "," is what the discount mask gives when no digit was typed; it is sent as an empty
    // discount.
    if (discount == QLatin1String(","))
        discount.clear();
    commands_.write(card_->text(), identifierFunction(permission_->currentText(), type_->currentText()), discount,
                    name_->text(), code_->text());
}

void IdentifierWindow::eraseAll()
{
    commands_.eraseAll();
}

void IdentifierWindow::editRecord(const QStringList& cells)
{
    // Missing cells read as empty strings, so a short row cannot index past the list.
    auto cell = [&](int i) { return i < cells.size() ? cells[i] : QString(); };
    deleteIndex_->setText(cell(0));
    deleteCode_->setText(cell(1));
    // The old record is removed before its values are loaded for writing, which matches the
    // warning given on "Editar Registro".
    commands_.remove(cell(0), cell(1));
    card_->setText(cell(1));
    code_->setText(cell(5));
    name_->setText(cell(6).trimmed());
    discount_->setText(cell(7));
    const QString function = cell(2);
    // The function cell's first character selects the permission item and its second the type
    // item; for "AB", the items beginning with "A" and "B". Missing characters select index 0.
    permission_->setCurrentIndex(function.size() > 0 ? itemOfCode(permission_, function.at(0)) : 0);
    type_->setCurrentIndex(function.size() > 1 ? itemOfCode(type_, function.at(1)) : 0);
    // Opened through setExpanded, which emits no toggled, so the firmware check in
    // manualPanelToggled is not run on this path.
    panel(QStringLiteral("Gravação manual"))->setExpanded(true);
    // The window is shown, raised and activated so the loaded fields are in front even if it was
    // hidden or behind another window.
    show();
    raise();
    activateWindow();
}

} // namespace qln
