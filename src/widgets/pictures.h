#pragma once
// The pictures the windows draw: the eight nozzle state pictures, the
// wireless icon and the sensor, card, device and diagnostics icons. They are
// vector drawings, so they stay sharp at any size and screen scale.

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QSvgRenderer;

namespace qln {

class Pictures {
public:
    // Resource prefix of the built-in pictures.
    static QString builtInPrefix() { return QStringLiteral(":/pictures/"); }
    // Every picture's name, the eight state pictures first in state order.
    static const QStringList& names();
    // The state picture's name for a nozzle display state (0..7); the
    // not-configured picture for anything else.
    static QString stateName(int displayState);

    Pictures();
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // Loads every picture from `prefix` + name + ".svg". Pictures that do
    // not load are left out; their names are returned.
    QStringList load(const QString& prefix = builtInPrefix());

    // The picture, or nullptr when it did not load.
    QSvgRenderer* get(const QString& name) const;
    QSvgRenderer* state(int displayState) const { return get(stateName(displayState)); }

private:
    std::map<QString, std::unique_ptr<QSvgRenderer>> renderers_;
};

} // namespace qln
