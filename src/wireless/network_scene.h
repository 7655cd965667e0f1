#pragma once
// The drawing of the wireless network: the server, one slot for every
// address of the tree (hidden until a device occupies it), the dotted line
// from each shown slot to its parent, and the three lock tools. Slots are
// named by kind and address ("ED0101", "RT0100", "MXR_Srv").

#include "wireless/network_layout.h"

#include <QColor>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QHash>
#include <QPalette>
#include <QPixmap>

#include <cstdint>

class QGraphicsLineItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;

namespace qln {

// A picture of the wireless window at a size, from its SVG resource.
QPixmap wirelessPicture(const QString& name, const QSize& size, qreal ratio = 1.0);

class SlotItem : public QGraphicsEllipseItem {
public:
    enum { Type = UserType + 1 };
    SlotItem(const layout::Slot& slot);
    int type() const override { return Type; }

    const QString& name() const { return name_; }
    std::uint16_t address() const { return address_; }
    bool repeater() const { return repeater_; }
    bool server() const { return server_; }
    QColor fill() const { return brush().color(); }
    // Picked for a drag: painted grey until dropped.
    bool picked = false;
    // The colour the refresh gave it last (taken back after a pick).
    QColor colour;

private:
    QString name_;
    std::uint16_t address_;
    bool repeater_;
    bool server_;
};

class NetworkScene : public QGraphicsScene {
    Q_OBJECT
public:
    enum LockTool { kUnlockTool = 0, kLockTool = 1, kSemiLockTool = 2 };

    explicit NetworkScene(const QPalette& palette, QObject* parent = nullptr);

    SlotItem* slot(std::uint16_t address) const { return byAddress_.value(address, nullptr); }
    SlotItem* slotNamed(const QString& name) const;
    SlotItem* server() const { return server_; }
    // The label of a device's slot (its address), or nullptr.
    QGraphicsSimpleTextItem* labelOf(std::uint16_t address) const { return labels_.value(address, nullptr); }
    // What is shown now (the server and the devices with their labels): the
    // part of the drawing the view fits itself to. The lock tools are not
    // part of it: the view keeps them in its corner (placeLockTools).
    QRectF shownRect() const;
    // The desktop's palette changed: background, lines and labels follow it.
    void applyPalette(const QPalette& palette);
    QGraphicsLineItem* lineOf(std::uint16_t address) const { return lines_.value(address, nullptr); }

    // Shows (or hides) the slot of an address in `rgb` (0: its kind colour)
    // with its dotted line to the parent; a picked slot keeps its grey.
    // Addresses without a slot are left alone; the server is always shown.
    void showDevice(std::uint16_t address, bool hide, std::uint32_t rgb = 0);
    // The kind colour of a slot: server light blue, repeater purple, device
    // green.
    static QColor kindColour(const SlotItem* s);
    void setPicked(SlotItem* s, bool picked);

Q_SIGNALS:
    // A slot was shown or hidden (the shown part of the drawing changed).
    void shownChanged();

public:
    // The lock tools and their frame.
    void setLockToolsVisible(bool on);
    bool lockToolsVisible() const;
    QGraphicsPixmapItem* lockTool(LockTool t) const { return tools_[t]; }
    // The lock mode a tool item stands for, or -1.
    int toolMode(const QGraphicsItem* item) const;
    // Puts a tool back at its place.
    void resetTool(LockTool t);
    // The frame of the lock tools with its bottom-right corner at `corner`
    // (scene coordinates), drawn `scale` times its size (the inverse of the
    // view's zoom keeps it the same size on screen); idle tools go with it.
    void placeLockTools(const QPointF& corner, double scale);

private:
    void drawLine(SlotItem* s, bool hide);

    SlotItem* server_ = nullptr;
    QHash<std::uint16_t, SlotItem*> byAddress_;
    QHash<std::uint16_t, QGraphicsLineItem*> lines_;
    QHash<std::uint16_t, QGraphicsSimpleTextItem*> labels_;
    QGraphicsPixmapItem* tools_[3]{};
    QPointF toolHome_[3];
    QGraphicsRectItem* toolFrame_ = nullptr;
    QColor deviceLine_;
    QColor repeaterLine_;
};

} // namespace qln
