/*
 * Owns one SVG renderer per picture name in a map. load rebuilds the map from files named prefix +
 * name + ".svg", and get and state look renderers up by name, giving nullptr for any picture that
 * failed. stateName relies on the static name list putting the eight state pictures first, in
 * state order.
 */
#include "widgets/pictures.h"

#include <QSvgRenderer>

namespace qln {

const QStringList& Pictures::names()
{
    static const QStringList kNames{
        QStringLiteral("SNCONFIG"),        QStringLiteral("SBLOQ"),        QStringLiteral("SFAIL"),
        QStringLiteral("SFINAL"),          QStringLiteral("SLIVRE"),       QStringLiteral("SPRONTO"),
        QStringLiteral("SABAST"),          QStringLiteral("SESPERA"),      QStringLiteral("IMGWIFI"),
        QStringLiteral("IMGTGA"),          QStringLiteral("IMGTGAFAIL"),   QStringLiteral("IMGCARD"),
        QStringLiteral("IMGDVC"),          QStringLiteral("IMGDIAGTGAON"), QStringLiteral("IMGDIAGTGABLOCK"),
        QStringLiteral("IMGDIAGTGANAUTO"), QStringLiteral("IMGDIAGCONF"),
    };
    return kNames;
}

QString Pictures::stateName(int displayState)
{
    // States 0 to 7 index the state pictures directly. Any other value, negative or too large,
    // falls back to entry 0.
    return names().at(displayState >= 0 && displayState <= 7 ? displayState : 0);
}

Pictures::Pictures() = default;
Pictures::~Pictures() = default;

QStringList Pictures::load(const QString& prefix)
{
    QStringList failed;
    // The map is cleared first, so a later load with another prefix drops every picture that fails
    // this time.
    renderers_.clear();
    for (const QString& name : names()) {
        auto r = std::make_unique<QSvgRenderer>(prefix + name + QStringLiteral(".svg"));
        if (r->isValid())
            renderers_[name] = std::move(r);
        else
            failed.append(name);
    }
    return failed;
}

QSvgRenderer* Pictures::get(const QString& name) const
{
    const auto it = renderers_.find(name);
    return it == renderers_.end() ? nullptr : it->second.get();
}

} // namespace qln
