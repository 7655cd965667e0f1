/*
 * The cable page's concentrator drawing and its twelve clickable connector panels. Each
 * ConnectorPanel paints a socket with its name and reports presses and double presses with its
 * board and connector. ConnectorBoard renders the SVG picture at a fixed 600 x 360 aspect ratio
 * and creates panels for boards 1 to 3 and connectors 'A' to 'D'. It relays each panel's signals
 * as its own and, on every resize, places each panel over its socket in the scaled picture.
 * Selection is exclusive because select sets the flag of every panel at once.
 */
#include "records/config/connector_board.h"

#include "widgets/palette_colours.h"

#include <QMouseEvent>
#include <QPainter>

namespace qln {

ConnectorPanel::ConnectorPanel(int icom, char connector, QWidget* parent)
    : QFrame(parent), icom_(icom), connector_(connector)
{
    // The name, for example "CON2B", is also the label that paintEvent draws.
    setObjectName(QStringLiteral("CON%1%2").arg(icom).arg(QChar(connector)));
    setCursor(Qt::PointingHandCursor);
    // The channel is (icom - 1) * 4 + connector index + 1, so ICOM 2 connector 'C' is 4 + 2 + 1 =
    // 7, and the twelve panels cover channels 1 to 12.
    setToolTip(QStringLiteral("ICOM %1, conector %2: canal %3")
                   .arg(icom)
                   .arg(QChar(connector))
                   .arg((icom - 1) * 4 + (connector - 'A') + 1));
}

void ConnectorPanel::setSelected(bool on)
{
    // select calls this on all twelve panels, so returning early means only the panels whose state
    // changes are repainted.
    if (selected_ == on)
        return;
    selected_ = on;
    update();
}

void ConnectorPanel::mousePressEvent(QMouseEvent* e)
{
    // In Qt the second press of a double click arrives in mouseDoubleClickEvent instead, so a
    // double click emits clicked once and then doubleClicked.
    if (e->button() == Qt::LeftButton)
        Q_EMIT clicked(icom_, connector_);
}

void ConnectorPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        Q_EMIT doubleClicked(icom_, connector_);
}

void ConnectorPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The socket's pins: two rows of four, drawn dark on the light socket.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x44, 0x4a));
    // The pin diameter is an eighth of the height, but never less than 3 pixels.
    const qreal pin = std::max<qreal>(3, r.height() / 8);
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 4; ++k) {
            // The centres fall at 1/16, 3/16, 5/16 and 7/16 of the width, at 35% and 65% of the
            // height, so the pins fill only the left half.
            const QPointF c(r.left() + r.width() * (0.5 + k) / 8, r.top() + r.height() * (0.35 + 0.3 * row));
            p.drawEllipse(c, pin / 2, pin / 2);
        }
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x20, 0x22, 0x26));
    // The label takes the right half, so it never overlaps the pins.
    const QRectF text(r.left() + r.width() / 2, r.top(), r.width() / 2, r.height());
    p.drawText(text, Qt::AlignCenter, objectName());
    if (selected_) {
        // A thick frame in the highlight colour, with a dashed inner line so
        // that it shows by shape as well as by colour.
        QPen frame(palette().color(QPalette::Highlight), 4);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 4, 4);
        QPen inner(QColor(0x10, 0x10, 0x10), 1, Qt::DashLine);
        p.setPen(inner);
        // The dashed line is inset by the frame's 4-pixel width, so it sits inside the thick
        // frame.
        p.drawRoundedRect(r.adjusted(4, 4, -4, -4), 3, 3);
    }
}

ConnectorBoard::ConnectorBoard(QWidget* parent) : QWidget(parent), picture_(QStringLiteral(":/config/concentrator.svg"))
{
    setObjectName(QStringLiteral("Img_Concentrador"));
    for (int b = 1; b <= 3; ++b) {
        for (int c = 0; c < 4; ++c) {
            // The index (b - 1) * 4 + c matches the look-up in panel(), so panels_ runs CON1A,
            // CON1B, ... CON3D.
            auto* panel = new ConnectorPanel(b, static_cast<char>('A' + c), this);
            panels_[static_cast<std::size_t>((b - 1) * 4 + c)] = panel;
            connect(panel, &ConnectorPanel::clicked, this, &ConnectorBoard::clicked);
            connect(panel, &ConnectorPanel::doubleClicked, this, &ConnectorBoard::doubleClicked);
        }
    }
}

ConnectorPanel* ConnectorBoard::panel(int icom, char connector) const
{
    // Anything outside boards 1 to 3 and connectors 'A' to 'D', including icom 0, gives nullptr.
    if (icom < 1 || icom > 3 || connector < 'A' || connector > 'D')
        return nullptr;
    return panels_[static_cast<std::size_t>((icom - 1) * 4 + (connector - 'A'))];
}

void ConnectorBoard::select(int icom, char connector)
{
    // A pair that matches no panel, such as icom 0, clears the frame from all of them.
    for (ConnectorPanel* p : panels_)
        p->setSelected(p->icom() == icom && p->connector() == connector);
}

QRectF ConnectorBoard::drawingRect() const
{
    // The picture keeps its proportions, centred.
    const QSizeF size = QSizeF(600, 360).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void ConnectorBoard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    picture_.render(&p, drawingRect());
}

void ConnectorBoard::resizeEvent(QResizeEvent*)
{
    // The sockets of the picture: boards 184 apart from x 46, rows 64 apart
    // from y 84, 140 x 54 each.
    const QRectF d = drawingRect();
    // k converts picture units to pixels; at 900 wide it is 1.5.
    const qreal k = d.width() / 600;
    for (ConnectorPanel* panel : panels_) {
        const qreal x = 46 + 184 * (panel->icom() - 1);
        const qreal y = 84 + 64 * (panel->connector() - 'A');
        // For CON2C at k = 1.5 in an unshifted picture, x = 230 and y = 212 give a panel at (345,
        // 318), 210 x 81 pixels.
        panel->setGeometry(QRectF(d.left() + x * k, d.top() + y * k, 140 * k, 54 * k).toRect());
    }
}

} // namespace qln
