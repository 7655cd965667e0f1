/*
 * Builds message boxes that delete themselves on close and run no nested event loop: a non-modal
 * notice, and a window-modal Yes/No question whose answer arrives through a callback.
 */
#include "ui/main/notice.h"

#include <QAbstractButton>
#include <QTimer>

namespace qln {

QMessageBox* showNotice(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon,
                        int autoCloseMs)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // The timer is bound to the box, so if the box is closed and deleted first, the timeout is
    // dropped.
    if (autoCloseMs > 0)
        QTimer::singleShot(autoCloseMs, box, &QMessageBox::close);
    return box;
}

QMessageBox* askYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                      std::function<void(bool)> answer)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // No is both the default and the escape button, so neither Enter nor Escape alone answers Yes.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        // Anything other than a click on the Yes button counts as no.
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        if (answer)
            answer(yes);
    });
    box->open();
    return box;
}

QString taskPendingText()
{
    return QStringLiteral("Já existe uma tarefa em andamento... Tente novamente mais tarde...");
}

} // namespace qln
