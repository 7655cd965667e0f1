/*
 * Shows the network scene zoomed to fit what is visible, and turns mouse gestures into signals
 * naming slots. A left press first tries a lock tool, which then follows the cursor and, on
 * release over a slot, emits toolDropped. Otherwise, with editing on, the press picks a non-server
 * slot; after 250 ms a ghost of it follows the cursor while the slot blinks. On release, endPick
 * clears the pick, then clicked, droppedOnTarget or dropped is emitted depending on drag and
 * position. fitShown runs on resize and, through a zero-interval single-shot timer, once after
 * each burst of shownChanged signals.
 */
#include "wireless/network_view.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QMouseEvent>

#include <algorithm>

namespace qln {

NetworkView::NetworkView(NetworkScene* scene, QWidget* parent) : QGraphicsView(scene, parent), scene_(scene)
{
    setObjectName(QStringLiteral("WirelessView"));
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    viewport()->setMouseTracking(true); // hovering shows the device under the cursor
    setMinimumSize(480, 300);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Refitted once per change of what is shown, after the refresh's burst.
    fitTimer_.setSingleShot(true);
    // Zero interval: the fit runs once control returns to the event loop, and each shownChanged
    // restarts the timer, so a refresh showing many devices causes one fit.
    fitTimer_.setInterval(0);
    connect(&fitTimer_, &QTimer::timeout, this, &NetworkView::fitShown);
    connect(scene_, &NetworkScene::shownChanged, &fitTimer_, qOverload<>(&QTimer::start));

    // The ghost is centred on its own origin so setPos puts its centre under the cursor; z 10
    // keeps it above slots and tools.
    ghost_ = scene_->addEllipse(QRectF(-5, -5, 10, 10), QPen(Qt::DashLine), QBrush(QColor(192, 192, 192, 200)));
    ghost_->setZValue(10);
    ghost_->hide();

    ghostTimer_.setSingleShot(true);
    ghostTimer_.setInterval(250);
    connect(&ghostTimer_, &QTimer::timeout, this, [this] {
        // A release within 250 ms ends the pick first, so a plain click shows no ghost.
        if (!picked_)
            return;
        ghost_->setRect(picked_->rect().translated(-picked_->rect().center()));
        ghost_->setPos(mapToScene(mapFromGlobal(QCursor::pos())));
        ghost_->show();
        blinkTimer_.start();
    });
    blinkTimer_.setInterval(200);
    connect(&blinkTimer_, &QTimer::timeout, this, [this] {
        // Alternates full and quarter opacity every 200 ms; setPicked sets it back to 1.
        if (picked_)
            picked_->setOpacity(picked_->opacity() < 1.0 ? 1.0 : 0.25);
    });
}

void NetworkView::setEditable(bool on)
{
    editable_ = on;
    // Turning editing off drops a pick in progress.
    if (!on)
        endPick();
}

SlotItem* NetworkView::slotAt(const QPoint& viewPos) const
{
    // items() lists the topmost first, so this returns the visible slot drawn on top; the type
    // check makes the cast valid.
    for (QGraphicsItem* item : items(viewPos)) {
        if (item->type() == SlotItem::Type && item->isVisible())
            return static_cast<SlotItem*>(item);
    }
    return nullptr;
}

QGraphicsPixmapItem* NetworkView::toolAt(const QPoint& viewPos) const
{
    for (QGraphicsItem* item : items(viewPos)) {
        if (scene_->toolMode(item) >= 0 && item->isVisible())
            return static_cast<QGraphicsPixmapItem*>(item);
    }
    return nullptr;
}

void NetworkView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    pressPos_ = event->position().toPoint();
    dragging_ = false;
    if (QGraphicsPixmapItem* t = toolAt(pressPos_)) {
        tool_ = t;
        // The grab offset keeps the tool from jumping to the cursor while dragged.
        toolGrab_ = mapToScene(pressPos_) - t->pos();
        viewport()->setCursor(Qt::BlankCursor);
        return;
    }
    SlotItem* s = slotAt(pressPos_);
    // The server cannot be picked; with editing off nothing is picked and the release reports a
    // click.
    if (editable_ && s && !s->server()) {
        picked_ = s;
        scene_->setPicked(s, true);
        ghostTimer_.start();
    }
}

void NetworkView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (tool_) {
        tool_->setPos(mapToScene(pos) - toolGrab_);
        return;
    }
    if (picked_) {
        // The drag starts only after the cursor moves the platform's drag distance from the press,
        // so small jitter still counts as a click.
        if ((pos - pressPos_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (ghost_->isVisible())
            ghost_->setPos(mapToScene(pos));
        return;
    }
    const SlotItem* s = slotAt(pos);
    const QString name = s ? s->name() : QString();
    // hovered is emitted only when the name changes, with an empty name over no slot.
    if (name != hovered_) {
        hovered_ = name;
        Q_EMIT hovered(name);
    }
    QGraphicsView::mouseMoveEvent(event);
}

void NetworkView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (tool_) {
        const int mode = scene_->toolMode(tool_);
        // The tool goes home whether or not it lands on a slot.
        scene_->resetTool(static_cast<NetworkScene::LockTool>(mode));
        tool_ = nullptr;
        viewport()->unsetCursor();
        if (const SlotItem* target = slotAt(pos))
            Q_EMIT toolDropped(mode, target->name());
        return;
    }
    const SlotItem* under = slotAt(pos);
    if (!picked_) {
        if (under)
            Q_EMIT clicked(under->name());
        return;
    }
    // Name and drag state are read before endPick clears them.
    const QString picked = picked_->name();
    const bool dragged = dragging_;
    endPick();
    if (!dragged) {
        Q_EMIT clicked(picked);
        return;
    }
    // The drop target is tested, via the global cursor position, before the slot under the cursor.
    if (dropTarget_ && dropTarget_->isVisible()
        && dropTarget_->rect().contains(dropTarget_->mapFromGlobal(event->globalPosition().toPoint()))) {
        Q_EMIT droppedOnTarget(picked);
        return;
    }
    if (under)
        Q_EMIT dropped(picked, under->name());
}

void NetworkView::endPick()
{
    ghostTimer_.stop();
    blinkTimer_.stop();
    ghost_->hide();
    if (picked_)
        scene_->setPicked(picked_, false);
    picked_ = nullptr;
    dragging_ = false;
}

void NetworkView::leaveEvent(QEvent* event)
{
    // While a slot is picked the hover name is kept.
    if (!hovered_.isEmpty() && !picked_) {
        hovered_.clear();
        Q_EMIT hovered(QString());
    }
    QGraphicsView::leaveEvent(event);
}

void NetworkView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fitShown();
}

void NetworkView::fitShown()
{
    // The devices present fill the view; a lone server is not blown up.
    constexpr double kMargin = 14;
    constexpr double kMostZoom = 3.0;
    const QRectF shown = scene_->shownRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const QRectF room = viewport()->rect();
    if (shown.isEmpty() || room.isEmpty())
        return;
    // e.g. 228 x 128 with margins in a 480 x 300 viewport gives min(2.11, 2.34, 3) = 2.11; a lone
    // server's small rectangle hits the cap of 3.
    const double zoom = std::min({room.width() / shown.width(), room.height() / shown.height(), kMostZoom});
    setTransform(QTransform::fromScale(zoom, zoom));
    centerOn(shown.center());
    // The lock tools stay in the view's bottom-right corner, their own size.
    const QPointF corner = mapToScene(viewport()->rect().bottomRight() - QPoint(10, 10));
    // Ten pixels in from the viewport's corner; scale 1/zoom cancels the zoom so the tools keep
    // their drawn size.
    scene_->placeLockTools(corner, 1.0 / zoom);
}

} // namespace qln
