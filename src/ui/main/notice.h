#pragma once
// Message boxes that never hold up the console: no nested event loop, so the
// session, its timers and the nozzle panel go on while a box is shown. Texts
// are shown as plain text (device texts can never turn into markup).

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace qln {

// A notice with one "OK" button, not modal. `autoCloseMs` > 0 closes it by
// itself after that time.
QMessageBox* showNotice(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon,
                        int autoCloseMs = 0);

// A Yes/No question, modal to its parent window only (open()). `answer` gets
// true for Yes and false for No, Escape or closing the box; it runs once.
QMessageBox* askYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                      std::function<void(bool yes)> answer);

// The refusal of a command while another request is still pending.
QString taskPendingText();

} // namespace qln
