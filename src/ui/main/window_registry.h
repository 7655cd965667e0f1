#pragma once
// The main window's child windows. A window is either made at once and handed
// over (add) or described by its object name, its class and a function that
// makes it (addLater): then it is made, hidden, the first time it is asked
// for, by name or by type, and lives until the main window goes. Menus and
// tool buttons show a window (or bring it to the front) by name; code that
// needs one finds it by type.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace qln {

class WindowRegistry {
public:
    using Make = std::function<QWidget*()>;

    // Keeps `window` under its object name.
    void add(QWidget* window);
    // Keeps the window named `name`, of class `type`, to be made by `make`
    // when it is first asked for.
    void addLater(const QString& name, const QMetaObject& type, Make make);
    template <class T> void addLater(const QString& name, std::function<T*()> make)
    {
        addLater(name, T::staticMetaObject, [make = std::move(make)]() -> QWidget* { return make(); });
    }
    // Runs `hook` on every window once it is made: at once for those made
    // already, later for the others.
    void whenMade(std::function<void(QWidget*)> hook);

    // The window of that name, made now if it was not; nullptr when there is
    // none.
    QWidget* find(const QString& name) const;
    // Whether the window of that name has been made.
    bool isMade(const QString& name) const;
    // The first window of type T, made now if it was not.
    template <class T> T* get() const
    {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].made && entries_[i].type->inherits(&T::staticMetaObject))
                make(i);
            if (T* t = qobject_cast<T*>(entries_[i].window.data()))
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
    // Every window, those not made yet made now.
    QList<QWidget*> all() const;
    // The windows made so far.
    QList<QWidget*> made() const;

private:
    struct Entry {
        QString name;
        const QMetaObject* type = nullptr;
        Make make;
        QPointer<QWidget> window;
        bool made = false;
    };
    void make(std::size_t i) const;

    // Making a window may make others (a window that needs another), so
    // entries are reached by index.
    mutable std::vector<Entry> entries_;
    std::function<void(QWidget*)> whenMade_;
};

} // namespace qln
