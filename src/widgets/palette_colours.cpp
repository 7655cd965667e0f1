/*
 * Adjusts a colour's HSL lightness against a background; a lightness below 128 counts as dark,
 * both here and in isDarkPalette.
 */
#include "widgets/palette_colours.h"

namespace qln {

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor readableOn(const QColor& wanted, const QColor& background)
{
    if (!wanted.isValid())
        return wanted;
    const bool darkBackground = background.lightness() < 128;
    QColor c = wanted.toHsl();
    // For example, pure red has a lightness near 128, so on a dark background it is raised to 170,
    // and on a light one it stays as it is.
    if (darkBackground && c.lightness() < 150)
        c.setHsl(c.hslHue(), c.hslSaturation(), 170);
    else if (!darkBackground && c.lightness() > 140)
        c.setHsl(c.hslHue(), c.hslSaturation(), 110);
    return c.toRgb();
}

} // namespace qln
