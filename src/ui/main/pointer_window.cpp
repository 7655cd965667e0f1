/*
 * A window that reads, moves and synchronises the device's fuelling pointers. "Ler" submits a read
 * intent to the session, and the session's pointersRead signal fills the two read-only fields
 * through showPointers(). "Enviar" checks the port and position, then submits a pointer change
 * intent directly to the session. "Sincronizar" goes through askPointerSync() and
 * OperatorCommands. An OfflineNotice set to follow the session sits at the top.
 */
#include "ui/main/pointer_window.h"

#include "session/procedures/pointers.h"
#include "session/session.h"
#include "ui/main/field_rules.h"
#include "ui/main/notice.h"
#include "ui/main/operator_commands.h"
#include "ui/main/pointer_sync.h"
#include "widgets/offline_notice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qln {

namespace {

// Width of the memory position: it is both the key filter's limit and the zero padding of the
// value sent.
constexpr int kPositionDigits = 6;

} // namespace

PointerWindow::PointerWindow(Session& session, OperatorCommands& commands, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), commands_(commands)
{
    setObjectName(QStringLiteral("Form_jumpsupplypointer"));
    setWindowTitle(QStringLiteral("Saltar ponteiro de abastecimento"));
    // The fields change only when this signal arrives, not when "Ler" is clicked.
    connect(&session.pointers(), &PointerProcedure::pointersRead, this, &PointerWindow::showPointers);
    auto* column = new QVBoxLayout(this);
    auto* offline = new OfflineNotice(this);
    offline->follow(session);
    column->addWidget(offline);

    auto* readGroup = new QGroupBox(QStringLiteral("Leitura de ponteiros da memória"), this);
    readGroup->setObjectName(QStringLiteral("GB_Leitura"));
    auto* readForm = new QFormLayout(readGroup);
    readPointer_ = new QLineEdit(readGroup);
    readPointer_->setObjectName(QStringLiteral("Edt_ReadPointer"));
    readPointer_->setReadOnly(true);
    writePointer_ = new QLineEdit(readGroup);
    writePointer_->setObjectName(QStringLiteral("Edt_WritePointer"));
    writePointer_->setReadOnly(true);
    readForm->addRow(QStringLiteral("Ponteiro de leitura de abastecimento"), readPointer_);
    readForm->addRow(QStringLiteral("Ponteiro de escrita na memória"), writePointer_);
    auto* readButton = new QPushButton(QStringLiteral("Ler"), readGroup);
    readButton->setObjectName(QStringLiteral("Btn_Ler"));
    readForm->addRow(QString(), readButton);
    connect(readButton, &QPushButton::clicked, this, &PointerWindow::read);
    column->addWidget(readGroup);

    auto* setGroup = new QGroupBox(QStringLiteral("Ponteiro específico"), this);
    setGroup->setObjectName(QStringLiteral("GB_Especifico"));
    auto* setForm = new QFormLayout(setGroup);
    position_ = new QLineEdit(setGroup);
    position_->setObjectName(QStringLiteral("Edt_Position"));
    position_->setValidator(digitsValidator(position_));
    position_->installEventFilter(this);
    port_ = new QComboBox(setGroup);
    port_->setObjectName(QStringLiteral("CB_Porta"));
    port_->addItems({QStringLiteral("01: COM PC"), QStringLiteral("02: COM MDM"), QStringLiteral("04: Ethernet 2001"),
                     QStringLiteral("05: Ethernet 1771"), QStringLiteral("06: Ethernet 857"),
                     QStringLiteral("0A: COM Interna RS232")});
    // No port is selected at first, so sendPointer() refuses until the operator picks one.
    port_->setCurrentIndex(-1);
    port_->setPlaceholderText(QStringLiteral("Porta"));
    setForm->addRow(QStringLiteral("Posição de memória"), position_);
    setForm->addRow(QStringLiteral("Porta"), port_);
    auto* sendButton = new QPushButton(QStringLiteral("Enviar"), setGroup);
    sendButton->setObjectName(QStringLiteral("Btn_Enviar"));
    setForm->addRow(QString(), sendButton);
    connect(sendButton, &QPushButton::clicked, this, &PointerWindow::sendPointer);
    column->addWidget(setGroup);

    auto* syncGroup = new QGroupBox(QStringLiteral("Sincronização de todos os ponteiros"), this);
    syncGroup->setObjectName(QStringLiteral("GB_Sincronizacao"));
    auto* syncColumn = new QVBoxLayout(syncGroup);
    auto* syncButton = new QPushButton(QStringLiteral("Sincronizar"), syncGroup);
    syncButton->setObjectName(QStringLiteral("Btn_Sincronizar"));
    syncColumn->addWidget(syncButton);
    connect(syncButton, &QPushButton::clicked, this, &PointerWindow::synchronise);
    column->addWidget(syncGroup);
}

void PointerWindow::read()
{
    // The submission's outcome is not checked here.
    session_.submit(makeIntent(IntentKind::ReadPointer, {}, QStringLiteral("Leitura de ponteiros de abastecimentos"),
                               QStringLiteral("ponteiros")));
}

void PointerWindow::showPointers(const QString& readPointer, const QString& writePointer)
{
    readPointer_->setText(readPointer);
    writePointer_->setText(writePointer);
}

bool PointerWindow::sendPointer()
{
    if (port_->currentIndex() < 0) {
        showNotice(this, QStringLiteral("Erro"), QStringLiteral("Selecione a porta corretamente!"),
                   QMessageBox::Critical);
        return false;
    }
    const QString position = position_->text();
    // A position that isDigitText() rejects for six digits is refused with a message, before the
    // session is asked anything.
    if (!isDigitText(position, kPositionDigits)) {
        showNotice(this, QStringLiteral("Erro"),
                   QStringLiteral("Posição de memória inválida: informe de 1 a 6 dígitos."), QMessageBox::Critical);
        return false;
    }
    // Only one pointer change may be pending in the session; a second one is refused here instead
    // of queued.
    if (session_.pending(IntentKind::ChangePointer)) {
        showNotice(this, QStringLiteral("Erro"), taskPendingText(), QMessageBox::Information);
        return false;
    }
    PointerRequest p;
    // The channel is the first two characters of the port's caption, for example "0A" for "0A: COM
    // Interna RS232".
    p.channel = port_->currentText().left(2).toLatin1();
    // The value is padded to six digits: "123" goes out as "000123".
    p.value = position.rightJustified(kPositionDigits, QLatin1Char('0')).toLatin1();
    const Submitted s = session_.submit(makeIntent(IntentKind::ChangePointer, p,
                                                   QStringLiteral("Alterar ponteiro de leitura de abastecimento"),
                                                   QStringLiteral("ponteiros")));
    // Next and Queued both count as handed over; any other answer returns false without a message
    // here.
    return s == Submitted::Next || s == Submitted::Queued;
}

void PointerWindow::synchronise()
{
    askPointerSync(this, commands_);
}

bool PointerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == position_ && event->type() == QEvent::KeyPress)
        return refuseDigitKey(position_, static_cast<QKeyEvent*>(event), kPositionDigits);
    return QWidget::eventFilter(watched, event);
}

} // namespace qln
