/*
 * Enforces digit-only number fields in three places. A key filter refuses non-digit characters and
 * digits past the length limit. A validator factory covers pasted text. A final check tests the
 * whole value before it is used.
 */
#include "ui/main/field_rules.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace qln {

bool refuseDigitKey(const QLineEdit* edit, const QKeyEvent* key, int maxLength)
{
    const QString t = key->text();
    // Keys that carry no single printable character, such as arrows, Backspace or shortcuts, are
    // never refused here.
    if (t.size() != 1 || !t[0].isPrint())
        return false;
    if (t[0] < QLatin1Char('0') || t[0] > QLatin1Char('9'))
        return true;
    QString base = edit->text();
    // Typing replaces the selection, so the selection is taken out before counting. For example,
    // with "1234", max 4 and "34" selected, the base is "12" and the digit is let through.
    if (edit->hasSelectedText())
        base.remove(edit->selectionStart(), edit->selectedText().size());
    return base.size() >= maxLength;
}

QValidator* digitsValidator(QObject* owner)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), owner);
}

bool isDigitText(const QString& text, int maxLength)
{
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace qln
