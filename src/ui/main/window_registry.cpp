#include "ui/main/window_registry.h"

namespace qln {

void WindowRegistry::add(QWidget* window)
{
    if (window && !windows_.contains(window))
        windows_.append(window);
}

QWidget* WindowRegistry::find(const QString& name) const
{
    for (const QPointer<QWidget>& w : windows_) {
        if (w && w->objectName() == name)
            return w.data();
    }
    return nullptr;
}

bool WindowRegistry::present(const QString& name) const
{
    QWidget* w = find(name);
    if (!w)
        return false;
    present(w);
    return true;
}

void WindowRegistry::present(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

QList<QWidget*> WindowRegistry::all() const
{
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : windows_) {
        if (w)
            out.append(w.data());
    }
    return out;
}

} // namespace qln
