/*
 * Builds the graphics scene for the wireless network once, from layout::buildSlots, and afterwards
 * only changes colours, visibility and positions. Each address gets a SlotItem, indexed by
 * address, with a text label; every slot except the server also gets a hidden dotted line.
 * showDevice reveals or hides a slot with its line, and it signals shownChanged when visibility
 * flips so the view can refit. setPicked swaps a slot's brush for the pick colour, then back to
 * the colour showDevice last stored. The three lock tool pixmaps sit in a dashed frame that
 * placeLockTools moves and scales, and each tool's home is kept in toolHome_ so resetTool can
 * return it.
 */
#include "wireless/network_scene.h"

#include "widgets/palette_colours.h"
#include "wireless/mxr_device.h"
#include "wireless/view_colours.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPen>
#include <QSvgRenderer>

#include <cmath>

namespace qln {

namespace {

// QColor::fromRgb ignores the alpha byte, so a plain 0xRRGGBB value comes out opaque.
QColor rgbColour(std::uint32_t rgb)
{
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// A repeater's address stays readable on whatever colour it takes.
void fitLabel(SlotItem* s)
{
    if (!s->repeater())
        return; // a device's label sits outside it, in the palette's text colour
    const QColor fill = s->brush().color();
    for (QGraphicsItem* child : s->childItems()) {
        // The labels are the only text children; above lightness 140 the label turns black,
        // otherwise white.
        if (auto* label = dynamic_cast<QGraphicsSimpleTextItem*>(child))
            label->setBrush(fill.lightness() > 140 ? QColor(Qt::black) : QColor(Qt::white));
    }
}

} // namespace

QPixmap wirelessPicture(const QString& name, const QSize& size, qreal ratio)
{
    // Loaded from the Qt resource ":/wireless/<name>.svg"; a missing or invalid file leaves the
    // pixmap transparent.
    QSvgRenderer svg(QStringLiteral(":/wireless/") + name + QStringLiteral(".svg"));
    QPixmap pm(size * ratio);
    pm.fill(Qt::transparent);
    if (svg.isValid()) {
        QPainter p(&pm);
        svg.render(&p);
    }
    // The pixmap holds size * ratio device pixels, and setting the ratio makes it lay out at
    // `size`; e.g. 24 x 24 at 2.0 renders 48 x 48 pixels.
    pm.setDevicePixelRatio(ratio);
    return pm;
}

// The ellipse takes the slot's rectangle in item coordinates with the position left at 0, so
// rect() centres are scene positions, which drawLine relies on.
SlotItem::SlotItem(const layout::Slot& slot)
    : QGraphicsEllipseItem(slot.rect), name_(slot.name), address_(slot.address), repeater_(slot.repeater),
      server_(slot.server)
{
    setToolTip(name_);
    setAcceptHoverEvents(true);
}

NetworkScene::NetworkScene(const QPalette& palette, QObject* parent) : QGraphicsScene(parent)
{
    const QPen outline(palette.color(QPalette::Mid), 0.8);
    // buildSlots lists each repeater right before its children, so this holds the centre that
    // device labels point away from; the server's children use the server's centre.
    QPointF parentCentre = layout::serverRect().center();

    for (const layout::Slot& s : layout::buildSlots()) {
        auto* item = new SlotItem(s);
        item->setPen(outline);
        // Server above repeaters above devices; lines get z 0 so they pass under every slot.
        item->setZValue(s.server ? 3 : s.repeater ? 2 : 1);
        addItem(item);
        byAddress_.insert(s.address, item);
        if (s.server) {
            server_ = item;
            item->colour = kindColour(item);
            item->setBrush(item->colour);
            auto* label = new QGraphicsSimpleTextItem(QStringLiteral("MXR Srv"), item);
            QFont f = label->font();
            f.setPointSizeF(7.5);
            f.setBold(true);
            label->setFont(f);
            label->setBrush(QColor(Qt::black));
            const QRectF lr = label->boundingRect();
            label->setPos(s.rect.center() - QPointF(lr.width() / 2, lr.height() / 2));
            // The server keeps its visibility and has no line, so it skips the hiding and the line
            // below.
            continue;
        }
        if (s.repeater) {
            // A repeater carries its address: the technician finds it by it.
            auto* label = new QGraphicsSimpleTextItem(addressText(s.address), item);
            QFont f = label->font();
            f.setPixelSize(8);
            label->setFont(f);
            label->setBrush(QColor(Qt::white));
            const QRectF lr = label->boundingRect();
            label->setPos(s.rect.center() - QPointF(lr.width() / 2, lr.height() / 2));
            parentCentre = s.rect.center();
        } else {
            // Every device carries its address, outside its ring so that the
            // labels of neighbours stay apart.
            auto* label = new QGraphicsSimpleTextItem(addressText(s.address), item);
            QFont f = label->font();
            f.setPixelSize(7);
            label->setFont(f);
            const QRectF lr = label->boundingRect();
            // The label goes on the far side from the parent: its centre moves out along the unit
            // vector by half the ring plus half the label (plus 1 horizontally). e.g. a device
            // straight left of its parent gets its label centre 6 + lw/2 to its left. A device on
            // its parent's centre falls back to below.
            QPointF out = s.rect.center() - parentCentre;
            const double length = std::hypot(out.x(), out.y());
            out = length > 0 ? out / length : QPointF(0, 1);
            const QPointF at = s.rect.center()
                               + QPointF(out.x() * (s.rect.width() / 2 + lr.width() / 2 + 1),
                                         out.y() * (s.rect.height() / 2 + lr.height() / 2));
            label->setPos(at - QPointF(lr.width() / 2, lr.height() / 2));
            // Only device labels are kept, so applyPalette recolours these while repeater labels
            // follow fitLabel.
            labels_.insert(s.address, label);
        }
        // Every non-server slot and its line start hidden until showDevice shows them.
        item->hide();
        auto* line = new QGraphicsLineItem;
        line->setZValue(0);
        line->hide();
        addItem(line);
        lines_.insert(s.address, line);
    }

    // The lock tools and their frame, hidden until the lock manager is on.
    const char* names[] = {"IMG_UnLock", "IMG_Lock", "IMG_BR"};
    // Index t matches LockTool (unlock, lock, semi-lock); from the left they sit as lock, unlock,
    // semi inside the 98 x 36 frame.
    const QPointF places[] = {QPointF(710, 430), QPointF(680, 430), QPointF(740, 430)};
    toolFrame_ = addRect(QRectF(674, 424, 98, 36), QPen(palette.color(QPalette::Mid), 1, Qt::DashLine));
    toolFrame_->hide();
    for (int t = 0; t < 3; ++t) {
        tools_[t] = addPixmap(wirelessPicture(QString::fromLatin1(names[t]), QSize(24, 24), 2.0));
        tools_[t]->setPos(places[t]);
        tools_[t]->setZValue(5);
        // Data 0 holds the LockTool index.
        tools_[t]->setData(0, t);
        tools_[t]->hide();
        toolHome_[t] = places[t];
    }
    tools_[kLockTool]->setToolTip(QStringLiteral("Travar"));
    tools_[kUnlockTool]->setToolTip(QStringLiteral("Destravar"));
    tools_[kSemiLockTool]->setToolTip(QStringLiteral("Semi Travar"));
    // Setting the scene rect fixes it 12 units beyond the items' bounds, so later tool moves do
    // not grow it.
    setSceneRect(itemsBoundingRect().adjusted(-12, -12, 12, 12));
    // No line is visible yet, so this only sets the background and stores the line colours.
    applyPalette(palette);
}

void NetworkScene::applyPalette(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    setBackgroundBrush(base);
    deviceLine_ = palette.color(QPalette::Text);
    // Repeater lines start from olive, adjusted by readableOn against the background.
    repeaterLine_ = readableOn(QColor(128, 128, 0), base);
    for (QGraphicsSimpleTextItem* label : std::as_const(labels_))
        label->setBrush(palette.color(QPalette::Text));
    // Visible lines are redrawn so they take the new pens; hidden ones get theirs when next shown.
    for (auto it = lines_.cbegin(); it != lines_.cend(); ++it) {
        if (SlotItem* s = slot(it.key()); s && it.value()->isVisible())
            drawLine(s, false);
    }
}

QRectF NetworkScene::shownRect() const
{
    // Starting from the server and its label keeps the rectangle from being empty; each visible
    // slot adds itself and its label, while hidden slots and the lock tools are left out.
    QRectF r = server_->sceneBoundingRect() | server_->mapRectToScene(server_->childrenBoundingRect());
    for (SlotItem* s : byAddress_) {
        if (s->isVisible())
            r |= s->sceneBoundingRect() | s->mapRectToScene(s->childrenBoundingRect());
    }
    return r;
}

SlotItem* NetworkScene::slotNamed(const QString& name) const
{
    const std::optional<std::uint16_t> a = layout::addressOfSlotName(name);
    if (!a)
        return nullptr;
    SlotItem* s = slot(*a);
    // The name must match the slot's own, e.g. "ED0100" parses to repeater 0x0100, which is named
    // "RT0100", so it gives nullptr.
    return s && s->name() == name ? s : nullptr;
}

QColor NetworkScene::kindColour(const SlotItem* s)
{
    // A null slot gives an invalid QColor.
    if (!s)
        return {};
    if (s->server())
        return rgbColour(viewrgb::kServer);
    return rgbColour(s->repeater() ? viewrgb::kRepeater : viewrgb::kDevice);
}

void NetworkScene::showDevice(std::uint16_t address, bool hide, std::uint32_t rgb)
{
    SlotItem* s = slot(address);
    if (!s || s->server())
        return;
    // The colour is stored even while picked, so setPicked can restore it on drop.
    s->colour = rgb == 0 ? kindColour(s) : rgbColour(rgb);
    if (!s->picked)
        s->setBrush(s->colour);
    fitLabel(s);
    const bool wasShown = s->isVisible();
    s->setVisible(!hide);
    drawLine(s, hide);
    // wasShown == hide holds only when visibility flips, so repeated refreshes in the same state
    // cause no refit.
    if (wasShown == hide)
        Q_EMIT shownChanged();
}

void NetworkScene::drawLine(SlotItem* s, bool hide)
{
    QGraphicsLineItem* line = lines_.value(s->address(), nullptr);
    if (!line)
        return;
    if (hide) {
        line->hide();
        return;
    }
    // drawnParent gives 0, the server's own slot, for repeaters and the server's children; the
    // fallback covers an address without a slot.
    const SlotItem* parent = slot(layout::drawnParent(s->address()));
    if (!parent)
        parent = server_;
    QPointF from = parent->rect().center();
    // Repeater lines leave the server at heights set by column (see repeaterLineOffset).
    if (s->repeater())
        from += QPointF(0, layout::repeaterLineOffset(s->address()));
    line->setLine(QLineF(from, s->rect().center()));
    line->setPen(QPen(s->repeater() ? repeaterLine_ : deviceLine_, 1, Qt::DotLine));
    line->show();
}

void NetworkScene::setPicked(SlotItem* s, bool picked)
{
    if (!s)
        return;
    s->picked = picked;
    if (picked) {
        s->setBrush(rgbColour(viewrgb::kPicked));
    } else {
        // A slot never coloured by showDevice falls back to its kind colour; opacity returns to 1
        // because the view's blinking changes it while picked.
        s->setBrush(s->colour.isValid() ? s->colour : kindColour(s));
        s->setOpacity(1.0);
    }
    fitLabel(s);
}

void NetworkScene::setLockToolsVisible(bool on)
{
    // All tools are sent home on every call, even when visibility does not change; shownChanged
    // makes the view refit, which re-places the tools.
    const bool changed = toolFrame_->isVisible() != on;
    toolFrame_->setVisible(on);
    for (int t = 0; t < 3; ++t) {
        resetTool(static_cast<LockTool>(t));
        tools_[t]->setVisible(on);
    }
    if (changed)
        Q_EMIT shownChanged();
}

bool NetworkScene::lockToolsVisible() const
{
    return toolFrame_->isVisible();
}

int NetworkScene::toolMode(const QGraphicsItem* item) const
{
    // The index into tools_ is the LockTool value.
    for (int t = 0; t < 3; ++t) {
        if (item == tools_[t])
            return t;
    }
    return -1;
}

void NetworkScene::resetTool(LockTool t)
{
    tools_[t]->setPos(toolHome_[t]);
}

void NetworkScene::placeLockTools(const QPointF& corner, double scale)
{
    // The frame is 98 x 36 with the tools 6 units in, 30 apart, as drawn
    // when the scene is made.
    const QRectF frame = toolFrame_->rect();
    // The frame's top-left is set so its scaled bottom-right lands on `corner`, e.g. corner (500,
    // 300) at scale 0.5 gives top-left (451, 282).
    const QPointF topLeft = corner - QPointF(frame.width(), frame.height()) * scale;
    // Scaling about the rect's own top-left and then shifting by it makes that point land exactly
    // on topLeft.
    toolFrame_->setTransformOriginPoint(frame.topLeft());
    toolFrame_->setScale(scale);
    toolFrame_->setPos(topLeft - frame.topLeft());
    static constexpr int kOrder[] = {1, 0, 2}; // lock, unlock, half-locked from the left
    for (int i = 0; i < 3; ++i) {
        const int t = kOrder[i];
        const QPointF home = topLeft + QPointF(6 + 30 * i, 6) * scale;
        // A tool still at its home moves with the frame; one being dragged keeps its place but
        // gets the new home for when it is reset.
        const bool idle = tools_[t]->pos() == toolHome_[t];
        toolHome_[t] = home;
        tools_[t]->setScale(scale);
        if (idle)
            tools_[t]->setPos(home);
    }
}

} // namespace qln
