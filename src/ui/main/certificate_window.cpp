/*
 * Builds the certificate window and keeps it in step with the certificate manager's prompt. Each
 * promptChanged signal runs follow(), which shows or hides the window, shows or hides the locked
 * group and sets the locked code. The load button only emits loadRequested for the owner to act
 * on, while the read-only button calls the manager directly. Closing from the window system or
 * with Escape is refused while the prompt is shown, so the window goes away only when the prompt
 * says so.
 */
#include "ui/main/certificate_window.h"

#include "session/certificate_manager.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qln {

namespace {

// Plain text, so that the sentences are never read as rich text; word wrap lets long sentences fit
// the window's minimum width.
QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// A separate top-level window: CustomizeWindowHint with only the title hint gives it a title bar
// but no close box.
CertificateWindow::CertificateWindow(CertificateManager& manager, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), manager_(manager)
{
    setObjectName(QStringLiteral("Form_certificado"));
    setWindowTitle(QStringLiteral("Certificado Digital"));
    setWindowModality(Qt::NonModal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    QLabel* headline =
        wrapped(QStringLiteral("O Equipamento está bloqueado por falta de um certificado digital."), this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    column->addWidget(headline);
    column->addWidget(wrapped(QStringLiteral("Para desbloquear a automação, insira um certificado válido através do "
                                             "pendrive ou clicando no botão abaixo:"),
                              this));

    auto* buttons = new QHBoxLayout;
    load_ = new QPushButton(QIcon(QStringLiteral(":/icons/carregar_certificado.svg")),
                            QStringLiteral(" Carregar Certificado"), this);
    load_->setObjectName(QStringLiteral("Btn_CarregarCertificado"));
    load_->setDefault(true);
    readOnly_ = new QPushButton(QIcon(QStringLiteral(":/icons/visualizacao.svg")),
                                QStringLiteral("     Modo de Leitura"), this);
    readOnly_->setObjectName(QStringLiteral("Btn_ModoLeitura"));
    buttons->addWidget(load_);
    buttons->addWidget(readOnly_);
    column->addLayout(buttons);

    locked_ = new QGroupBox(this);
    locked_->setObjectName(QStringLiteral("Gb_Travado"));
    auto* lockedColumn = new QVBoxLayout(locked_);
    lockedColumn->addWidget(
        wrapped(QStringLiteral("O equipamento Quillonex está  travado para o seguinte certificado digital:"), locked_));
    auto* form = new QFormLayout;
    auto* name = new QLabel(QStringLiteral("????"), locked_);
    name->setObjectName(QStringLiteral("Lbl_Nome"));
    code_ = new QLabel(locked_);
    code_->setObjectName(QStringLiteral("Lbl_Codigo"));
    code_->setTextFormat(Qt::PlainText);
    // The operator can select the code with the mouse, for example to copy it.
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Nome:"), name);
    form->addRow(QStringLiteral("Código:"), code_);
    lockedColumn->addLayout(form);
    lockedColumn->addWidget(
        wrapped(QStringLiteral("- Você precisa inserir este MESMO certificado digital... "), locked_));
    lockedColumn->addWidget(wrapped(QStringLiteral("- Caso este não seja o seu certificado digital, entre em contato "
                                                   "com o Suporte Tecnico  Delmaravic"),
                                    locked_));
    column->addWidget(locked_);
    // Hidden until the prompt reports a device locked to a certificate.
    locked_->hide();
    setMinimumWidth(480);

    connect(load_, &QPushButton::clicked, this, &CertificateWindow::loadRequested);
    connect(readOnly_, &QPushButton::clicked, &manager_, &CertificateManager::chooseReadOnly);
    connect(&manager_, &CertificateManager::promptChanged, this, &CertificateWindow::follow);
    // Run once here so that the window starts in the manager's current state instead of waiting
    // for the first change.
    follow();
}

void CertificateWindow::follow()
{
    const CertificateManager::Prompt& p = manager_.prompt();
    // The locked group and the code are updated before the shown check, so they are already
    // current whenever the window next appears.
    locked_->setVisible(p.lockedShown);
    code_->setText(p.lockedCode);
    if (!p.shown) {
        hide();
        return;
    }
    // Resized before show, so that the size fits whether or not the locked group was just made
    // visible.
    adjustSize();
    // Read before show(): only a window that was hidden gets centred, so a window already up that
    // the operator moved stays where they put it.
    const bool appearing = !isVisible();
    show();
    // Centred once it has its frame, so that the frame is counted too.
    if (appearing)
        centre();
    raise();
    activateWindow();
}

void CertificateWindow::centre()
{
    // With no main window there is nothing to centre on, and the window system's placement is left
    // alone.
    const QWidget* main = parentWidget();
    if (!main)
        return;
    const QRect frame = main->frameGeometry();
    // Both sides use frame geometry, so title bars are counted; the frame's top-left corner is
    // what move() takes.
    QRect mine = frameGeometry();
    mine.moveCenter(frame.center());
    move(mine.topLeft());
}

void CertificateWindow::closeEvent(QCloseEvent* event)
{
    // No close box: the window goes when a certificate is installed, when
    // the operator chooses read-only mode or when the link closes.
    if (manager_.prompt().shown)
        event->ignore();
    else
        event->accept();
}

void CertificateWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape is swallowed so that it cannot close the window; every other key takes the default
    // path.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qln
