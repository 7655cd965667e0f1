#include "widgets/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

namespace qln {

namespace {

QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QString labelText(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->textFormat() == Qt::RichText ? QString() : plain(l->text());
    return {};
}

// The form label of `w`, or the label placed just before it in its layout.
QString besideLabel(QWidget* w)
{
    QWidget* parent = w->parentWidget();
    if (!parent)
        return {};
    const QList<QFormLayout*> forms = parent->findChildren<QFormLayout*>();
    QList<QLayout*> layouts;
    if (parent->layout())
        layouts << parent->layout();
    for (QLayout* l : parent->findChildren<QLayout*>())
        layouts << l;
    for (QLayout* l : layouts) {
        if (auto* form = qobject_cast<QFormLayout*>(l)) {
            if (QWidget* label = form->labelForField(w)) {
                if (const QString t = labelText(label); !t.isEmpty())
                    return t;
            }
        }
        const int at = l->indexOf(w);
        if (at > 0) {
            if (QLayoutItem* before = l->itemAt(at - 1); before && before->widget()) {
                if (const QString t = labelText(before->widget()); !t.isEmpty())
                    return t;
            }
        }
    }
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == w)
            return labelText(label);
    }
    return {};
}

} // namespace

bool isControl(const QWidget* w)
{
    // Parts of other controls: headers, scroll bars, a grid's corner button,
    // the editor inside a spin box or a list.
    const QWidget* parent = w->parentWidget();
    // Qt's own helpers (menu and tool bar extensions, a line edit's icons, a
    // list's popup) are named by Qt or not reached by the technician.
    if (w->objectName().startsWith(QLatin1String("qt_")) || w->objectName().isEmpty()
        || (parent && qobject_cast<const QLineEdit*>(parent)))
        return false;
    if (qobject_cast<const QHeaderView*>(w) || qobject_cast<const QScrollBar*>(w)
        || (parent
            && (qobject_cast<const QAbstractItemView*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent)
                || qobject_cast<const QComboBox*>(parent) || qobject_cast<const QTabBar*>(parent)
                || qobject_cast<const QScrollBar*>(parent))))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w)
           || qobject_cast<const QProgressBar*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QPlainTextEdit*>(w);
}

bool hasAccessibleName(QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return true;
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i && !i->text(QAccessible::Name).trimmed().isEmpty();
}

int nameControls(QWidget* root)
{
    int unnamed = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!isControl(w) || hasAccessibleName(w))
            continue;
        QString name = besideLabel(w);
        if (name.isEmpty()) {
            for (QWidget* p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
                if (auto* box = qobject_cast<QGroupBox*>(p); box && !box->title().isEmpty()) {
                    name = plain(box->title());
                    name.remove(QStringLiteral(".::")).remove(QStringLiteral("::."));
                    name = name.trimmed();
                    break;
                }
            }
        }
        if (name.isEmpty())
            name = plain(w->toolTip());
        if (name.isEmpty()) {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                name = plain(e->placeholderText());
        }
        // Last, what the window is: a log, a grid or a bar that is the
        // window's one of its kind.
        if (name.isEmpty() && !w->window()->windowTitle().isEmpty())
            name = w->window()->windowTitle();
        if (name.isEmpty()) {
            ++unnamed;
            continue;
        }
        w->setAccessibleName(name);
    }
    return unnamed;
}

} // namespace qln
