#pragma once
// Small helpers shared by the pages of the connection dialog.

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace qln::dialog {

inline QPushButton* button(const QString& name, const QString& text)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    // Return in a field must not press whatever button happens to be first.
    b->setAutoDefault(false);
    return b;
}

inline QLabel* label(const QString& name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

// Text in a colour of its own (0xRRGGBB): errors, warnings, confirmations.
inline void setTextColour(QWidget* w, std::uint32_t rgb)
{
    QPalette p; // only these roles; the rest follows the parent
    const QColor c = QColor::fromRgb(static_cast<QRgb>(rgb));
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Text in the palette's own colour again, light on a dark desktop.
inline void setNormalColour(QWidget* w)
{
    w->setPalette(QPalette());
}

} // namespace qln::dialog
