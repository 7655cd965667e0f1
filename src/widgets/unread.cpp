/*
 * Recognises placeholder text for values not read yet and shows a dash with a tooltip in its
 * place.
 */
#include "widgets/unread.h"

#include <QLabel>

namespace qln {

QString unreadDash()
{
    return QStringLiteral("—");
}

QString unreadHint()
{
    return QStringLiteral("ainda não lido");
}

bool isUnreadText(const QString& text)
{
    QString t = text.trimmed();
    for (const QLatin1String unit : {QLatin1String("Vcc"), QLatin1String("Vca")}) {
        if (t.endsWith(unit))
            t.chop(unit.size());
    }
    bool question = false;
    for (const QChar c : t) {
        if (c == QLatin1Char('?'))
            question = true;
        else if (!QStringLiteral(".:/, ").contains(c))
            return false;
    }
    // Separators alone, with no question mark (such as "..."), count as a read value; empty or
    // blank text counts as unread.
    return question || t.isEmpty();
}

void showValue(QLabel* label, const QString& text, const QString& hint)
{
    const bool unread = isUnreadText(text);
    const QString shown = unread ? unreadDash() : text;
    // The text is assigned only when it differs, so refreshing with the same value leaves the
    // label as it is; the tooltip is always rewritten.
    if (label->text() != shown)
        label->setText(shown);
    label->setToolTip(unread ? unreadHint() : hint);
}

} // namespace qln
