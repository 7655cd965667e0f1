#include "ui/main/window_registry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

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
    keepOnScreen(window);
    window->show();
    // The frame a window manager adds is known once it is shown.
    keepOnScreen(window);
    window->raise();
    window->activateWindow();
}

void WindowRegistry::keepOnScreen(QWidget* window)
{
    if (!window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    const QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    const QRect frame = window->frameGeometry();
    const int frameWidth = frame.width() - window->width();
    const int frameHeight = frame.height() - window->height();
    const QSize most(room.width() - frameWidth, room.height() - frameHeight);
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(std::min(window->width(), most.width()), std::min(window->height(), most.height()));
    const QRect now = window->frameGeometry();
    const int x = std::clamp(now.x(), room.left(), std::max(room.left(), room.right() + 1 - now.width()));
    const int y = std::clamp(now.y(), room.top(), std::max(room.top(), room.bottom() + 1 - now.height()));
    if (x != now.x() || y != now.y())
        window->move(x, y);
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
