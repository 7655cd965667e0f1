#pragma once
// The main window's child windows: each is made once, hidden, at start and
// lives until the main window goes. Menus and tool buttons show them (or
// bring them to the front) by name; code that needs one finds it by type.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace qln {

class WindowRegistry {
public:
    // Keeps `window` under its object name.
    void add(QWidget* window);
    QWidget* find(const QString& name) const;
    template <class T> T* get() const
    {
        for (const QPointer<QWidget>& w : windows_) {
            if (T* t = qobject_cast<T*>(w.data()))
                return t;
        }
        return nullptr;
    }
    // Shows the window of that name, or brings it to the front; false when
    // there is none.
    bool present(const QString& name) const;
    static void present(QWidget* window);
    // Makes `window` fit the available area of its screen (smaller when it
    // is larger) and moves it inside it.
    static void keepOnScreen(QWidget* window);
    QList<QWidget*> all() const;

private:
    QList<QPointer<QWidget>> windows_;
};

} // namespace qln
