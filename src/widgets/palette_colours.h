#pragma once
// Message colours that stay readable on the desktop's palette: the red,
// blue, green and orange of the console's messages are lightened on a dark
// background and kept as they are on a light one.

#include <QColor>
#include <QPalette>

namespace qln {

// `wanted` as it reads well over `background`.
QColor readableOn(const QColor& wanted, const QColor& background);
// The same over a palette's window background.
inline QColor readableOn(const QColor& wanted, const QPalette& palette)
{
    return readableOn(wanted, palette.color(QPalette::Window));
}
// Whether a palette is a dark one (light text on a dark background).
bool isDarkPalette(const QPalette& palette);

} // namespace qln
