#pragma once
// A value not read yet is shown as one dash with the tooltip "ainda não
// lido", never as question marks that look like a broken screen.

#include <QString>

class QLabel;

namespace qln {

// "—".
QString unreadDash();
// "ainda não lido".
QString unreadHint();
// Whether `text` stands for a value not read yet: empty, or only question
// marks and the separators and units around them ("??", "??.??",
// "??/??/??", "??,?? Vcc").
bool isUnreadText(const QString& text);
// Shows `text` in `label`, or the dash with its tooltip when it is unread;
// `hint` is the tooltip of a value that was read.
void showValue(QLabel* label, const QString& text, const QString& hint = QString());

} // namespace qln
