#include "widgets/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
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

namespace {

// A control whose accessibility text is its value (a combo box says its
// current item, a field its text): that is no name.
bool valueSpeaks(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QProgressBar*>(w)
           || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QPlainTextEdit*>(w);
}

// The title of the group box or tab page that holds `w` inside `window`,
// the nearest first, skipping titles equal to `not`.
QString placeOf(QWidget* w, const QString& not_)
{
    for (QWidget* p = w->parentWidget(); p && p != w->window(); p = p->parentWidget()) {
        QString title;
        if (auto* box = qobject_cast<QGroupBox*>(p))
            title = box->title();
        else if (auto* tabs =
                     qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr)) {
            const int at = tabs->indexOf(p);
            if (at >= 0)
                title = tabs->tabText(at);
        }
        title = plain(title);
        title.remove(QStringLiteral(".::")).remove(QStringLiteral("::.")).remove(QStringLiteral(".:"));
        title = title.trimmed();
        if (!title.isEmpty() && title.compare(not_, Qt::CaseInsensitive) != 0)
            return title;
    }
    return {};
}

} // namespace

QString accessibleNameOf(QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (valueSpeaks(w))
        return {};
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name).trimmed() : QString();
}

bool hasAccessibleName(QWidget* w)
{
    return !accessibleNameOf(w).isEmpty();
}

int makeNamesUnique(QWidget* window)
{
    QHash<QString, QList<QWidget*>> byName;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !isControl(w))
            continue;
        const QString name = accessibleNameOf(w);
        if (!name.isEmpty())
            byName[name.toLower()].append(w);
    }
    int renamed = 0;
    QSet<QString> taken;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        taken.insert(it.key());
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it->size() < 2)
            continue;
        int n = 0;
        for (QWidget* w : *it) {
            ++n;
            const QString name = accessibleNameOf(w);
            // Told apart by where it is, else by its tooltip, else counted.
            QString place = placeOf(w, name);
            const QString tip = plain(w->toolTip());
            QString unique = !place.isEmpty() ? name + QStringLiteral(" – ") + place
                             : (!tip.isEmpty() && tip.compare(name, Qt::CaseInsensitive) != 0)
                                 ? name + QStringLiteral(" – ") + tip
                                 : name;
            if (unique == name || taken.contains(unique.toLower()))
                unique = name + QStringLiteral(" (%1)").arg(n);
            for (int k = 2; taken.contains(unique.toLower()); ++k)
                unique = name + QStringLiteral(" (%1)").arg(n * 10 + k);
            taken.insert(unique.toLower());
            w->setAccessibleName(unique);
            ++renamed;
        }
    }
    return renamed;
}

int nameControls(QWidget* root)
{
    int unnamed = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!isControl(w) || hasAccessibleName(w))
            continue;
        QString name = besideLabel(w);
        // A field, a list or a counter is named by its label, never by what
        // it holds; a group box or a tooltip names it otherwise.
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
