/*
 * A non-modal, always-on-top dialog that shows one message at a time with an icon, a plain-text
 * body and one or two buttons. showMessage refuses while the dialog is visible. Otherwise it loads
 * the title, text, icon, captions and actions, arms a single-shot timer when auto-closing is asked
 * for, centres the dialog and shows it. Button clicks go through press, which cancels auto-closing
 * before running the action or closing. The timer only wakes checkAutoClose, which decides against
 * the program clock, and hiding the dialog by any path disarms it.
 */
#include "ui/main/message_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qln {

MessageWindow::MessageWindow(const Clock& clock, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), clock_(clock)
{
    setObjectName(QStringLiteral("Form_message"));
    setModal(false);
    setMinimumWidth(360);

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("Img_Icon"));
    icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("Lbl_Message"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    text_->setMinimumWidth(260);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    column->addLayout(row, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    first_ = new QPushButton(QStringLiteral("Ok"), this);
    first_->setObjectName(QStringLiteral("Btn_Ok"));
    second_ = new QPushButton(this);
    second_->setObjectName(QStringLiteral("Btn_Second"));
    second_->hide();
    buttons->addWidget(first_);
    buttons->addWidget(second_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Each click goes through press with the action stored by the latest showMessage, so captions
    // and actions change per message without reconnecting.
    connect(first_, &QPushButton::clicked, this, [this] { press(firstAction_); });
    connect(second_, &QPushButton::clicked, this, [this] { press(secondAction_); });

    // Armed to the moment the message is due to close.
    poll_.setSingleShot(true);
    connect(&poll_, &QTimer::timeout, this, &MessageWindow::checkAutoClose);
}

bool MessageWindow::showMessage(const QString& title, const QString& text, int durationMs, bool autoClose,
                                Action secondAction, const QString& secondCaption, Action firstAction,
                                const QString& firstCaption, int iconKind)
{
    // A message asked for while one is shown is refused before anything is touched, so the visible
    // message keeps its text, buttons and timer.
    if (isVisible())
        return false;
    setWindowTitle(title);
    text_->setText(text);
    // Kinds outside 0..3 fall back to confirmation: 7 or -1 both give 3, the question icon. The
    // result indexes the pixmap table below, whose order follows the IconKind values.
    iconKind_ = iconKind >= kWarning && iconKind <= kInformation ? iconKind : kConfirmation;
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                      QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(pictures[iconKind_], nullptr, this).pixmap(size, size));

    first_->setText(firstCaption);
    firstAction_ = std::move(firstAction);
    second_->setText(secondCaption);
    second_->setVisible(!secondCaption.isEmpty());
    secondAction_ = std::move(secondAction);

    autoClose_ = autoClose;
    // The deadline comes from the program clock, not the timer, and a negative duration counts as
    // 0. It is set even without auto-closing but only read while autoClose_ is on.
    closeAt_ = clock_.nowMs() + static_cast<Ms>(std::max(0, durationMs));
    if (autoClose_)
        poll_.start(std::max(0, durationMs));

    adjustSize();
    // adjustSize runs first so that width() and height() fit the new text. The dialog is then
    // centred on the frame of the parent's top-level window; without a parent the window system
    // places it.
    if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = main->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    return true;
}

void MessageWindow::checkAutoClose()
{
    if (!autoClose_)
        return;
    const Ms now = clock_.nowMs();
    // If the clock says the deadline is still ahead, the timer is armed again for the remaining
    // milliseconds rather than closing early.
    if (msReached(now, closeAt_))
        close();
    else
        poll_.start(static_cast<int>(msUntil(now, closeAt_)));
}

void MessageWindow::press(const Action& action)
{
    // Auto-closing ends first, so the timer cannot close the window while or after the action
    // runs. A non-empty action runs instead of closing, so it must close the window itself if the
    // window should go.
    autoClose_ = false;
    poll_.stop();
    if (action)
        action();
    else
        close();
}

void MessageWindow::hideEvent(QHideEvent* event)
{
    // Clearing auto-close here covers every way the window disappears (button, timer, Escape,
    // window manager), so no timeout is left armed for a later message.
    autoClose_ = false;
    poll_.stop();
    QDialog::hideEvent(event);
}

void MessageWindow::keyPressEvent(QKeyEvent* event)
{
    // keyTarget_ is a QPointer and reads as null once its widget is destroyed; keys then get the
    // normal dialog handling. Otherwise the key is resent as a new event and accepted here, so the
    // dialog's own handling (Escape closing it) does not run.
    if (keyTarget_) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       static_cast<ushort>(event->count()));
        QApplication::sendEvent(keyTarget_, &copy);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace qln
