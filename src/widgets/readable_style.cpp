/*
 * The proxied style draws each primitive first. Only for checked radio buttons and check boxes on
 * a dark palette is a second mark stroked on top: a ring with a centred dot for a radio button, or
 * a rounded box with a tick for a check box. The mark's colour is the palette highlight made
 * readable over the base colour. install wraps the application's current style once.
 */
#include "widgets/readable_style.h"

#include "widgets/palette_colours.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace qln {

void ReadableStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool radio = element == PE_IndicatorRadioButton;
    const bool check = element == PE_IndicatorCheckBox;
    // Other elements, unchecked indicators and light palettes keep the style's own drawing
    // untouched.
    if (!(radio || check) || !(option->state & State_On) || !isDarkPalette(option->palette))
        return;
    // A light mark over the style's own, in the highlight colour.
    const QColor mark = readableOn(option->palette.color(QPalette::Highlight), option->palette.color(QPalette::Base));
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(mark, 1.5));
    painter->setBrush(Qt::NoBrush);
    if (radio) {
        painter->drawEllipse(r);
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        // The dot is 45% of the inset width; on a 16-pixel indicator (15 after the inset) that is
        // about 6.75 pixels.
        const double d = r.width() * 0.45;
        painter->drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    } else {
        painter->drawRoundedRect(r, 2, 2);
        // The tick's width grows with the box at one seventh of its width, but is never thinner
        // than 1.5.
        QPen tick(mark, std::max(1.5, r.width() / 7));
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter->setPen(tick);
        const QPointF points[] = {{r.left() + r.width() * 0.22, r.top() + r.height() * 0.52},
                                  {r.left() + r.width() * 0.42, r.top() + r.height() * 0.72},
                                  {r.left() + r.width() * 0.78, r.top() + r.height() * 0.28}};
        painter->drawPolyline(points, 3);
    }
    painter->restore();
}

void ReadableStyle::install()
{
    // A second call finds the proxy already in place and does nothing.
    if (qobject_cast<ReadableStyle*>(QApplication::style()))
        return;
    // The proxy is built from the current style's name, so it wraps a new instance of that same
    // style.
    QApplication::setStyle(new ReadableStyle(QApplication::style()->name()));
}

} // namespace qln
