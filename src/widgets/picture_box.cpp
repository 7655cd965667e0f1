/*
 * The widget draws whatever renderer it was last given, either over the whole rect or in the
 * centred, aspect-kept rect that fitted returns. The setters only store a value and schedule a
 * repaint, and the widget never deletes the renderer.
 */
#include "widgets/picture_box.h"

#include <QPainter>
#include <QSvgRenderer>

namespace qln {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{ }

void PictureBox::setPicture(QSvgRenderer* picture, const QString& name)
{
    picture_ = picture;
    name_ = name;
    update();
}

void PictureBox::setStretch(bool on)
{
    stretch_ = on;
    update();
}

QRectF PictureBox::fitted(const QSvgRenderer* picture, const QRectF& area)
{
    const QSizeF native = picture ? QSizeF(picture->viewBoxF().size()) : QSizeF();
    // With no picture, an empty view box or an empty area, the whole area comes back unchanged.
    if (native.isEmpty() || area.isEmpty())
        return area;
    // For example, a 100×50 view box in a 200×200 area scales to 200×100 and is centred, so it
    // spans y 50 to 150.
    const QSizeF size = native.scaled(area.size(), Qt::KeepAspectRatio);
    QRectF r(QPointF(), size);
    r.moveCenter(area.center());
    return r;
}

QSize PictureBox::sizeHint() const
{
    // With no picture, the hint is a nominal 16×16.
    if (!picture_)
        return {16, 16};
    return picture_->defaultSize();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (!picture_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    picture_->render(&p, stretch_ ? area : fitted(picture_, area));
}

} // namespace qln
