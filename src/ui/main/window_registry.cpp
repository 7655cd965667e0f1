/*
 * Keeps an ordered list of child windows. Each window is either handed over already made, or comes
 * with a maker that is run the first time it is asked for by name, by type or through all. make
 * runs a maker at most once and passes each new window to the whenMade hook. find and get scan in
 * list order, so the first match wins.
 */
#include "ui/main/window_registry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace qln {

void WindowRegistry::add(QWidget* window)
{
    if (!window)
        return;
    // A window already kept is not added again and is not passed to the hook a second time.
    for (const Entry& e : entries_) {
        if (e.window == window)
            return;
    }
    Entry e;
    e.name = window->objectName();
    e.type = window->metaObject();
    e.window = window;
    e.made = true;
    entries_.push_back(std::move(e));
    if (whenMade_)
        whenMade_(window);
}

void WindowRegistry::addLater(const QString& name, const QMetaObject& type, Make make)
{
    Entry e;
    e.name = name;
    e.type = &type;
    e.make = std::move(make);
    entries_.push_back(std::move(e));
}

void WindowRegistry::whenMade(std::function<void(QWidget*)> hook)
{
    whenMade_ = std::move(hook);
    if (!whenMade_)
        return;
    // Setting a hook replays it on every window made so far. An empty hook only clears the old
    // one.
    for (const QWidget* w : made())
        whenMade_(const_cast<QWidget*>(w));
}

void WindowRegistry::make(std::size_t i) const
{
    if (entries_[i].made)
        return;
    entries_[i].made = true; // once, even when making it asks for itself
    // The maker is released after its single run. A maker that returns nullptr leaves the entry
    // marked made with no window, so later lookups skip that entry.
    const Make make = std::move(entries_[i].make);
    entries_[i].make = nullptr;
    QWidget* w = make ? make() : nullptr;
    if (!w)
        return;
    w->hide();
    entries_[i].window = w;
    if (whenMade_)
        whenMade_(w);
}

QWidget* WindowRegistry::find(const QString& name) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].made && entries_[i].name == name)
            make(i);
        // This compares the window's current object name, not the stored one, so a window renamed
        // after it was kept is found only by its new name.
        if (QWidget* w = entries_[i].window.data(); w && w->objectName() == name)
            return w;
    }
    return nullptr;
}

bool WindowRegistry::isMade(const QString& name) const
{
    for (const Entry& e : entries_) {
        if (e.name == name && e.made)
            return true;
    }
    return false;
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
    // The frame sizes are the differences between frame and client geometry. For example, a
    // 1920x1040 area with a 2x30 frame caps the client at 1918x1010.
    const int frameWidth = frame.width() - window->width();
    const int frameHeight = frame.height() - window->height();
    const QSize most(room.width() - frameWidth, room.height() - frameHeight);
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(std::min(window->width(), most.width()), std::min(window->height(), most.height()));
    const QRect now = window->frameGeometry();
    // Clamps the frame's top-left corner into the area. If the frame is still larger than the
    // area, the max keeps the left or top edge at the area's edge.
    const int x = std::clamp(now.x(), room.left(), std::max(room.left(), room.right() + 1 - now.width()));
    const int y = std::clamp(now.y(), room.top(), std::max(room.top(), room.bottom() + 1 - now.height()));
    if (x != now.x() || y != now.y())
        window->move(x, y);
}

QList<QWidget*> WindowRegistry::all() const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        make(i);
    return made();
}

QList<QWidget*> WindowRegistry::made() const
{
    QList<QWidget*> out;
    for (const Entry& e : entries_) {
        if (e.window)
            out.append(e.window.data());
    }
    return out;
}

} // namespace qln
