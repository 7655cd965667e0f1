#pragma once
// The wireless network view: the devices present fitted to the window (the
// view follows as devices come and go), hovering,
// clicking a device, and the drags of the edit mode. Pressing a device picks
// it: 250 ms later a copy follows the cursor while the picked slot blinks;
// releasing it over another slot, or over the padlock beside the view, is a
// drop. The lock tools are dragged the same way onto a slot. What a drop
// means is the window's business; the view only says where it happened.

#include "wireless/network_scene.h"

#include <QGraphicsView>
#include <QPointer>
#include <QTimer>

namespace qln {

class NetworkView : public QGraphicsView {
    Q_OBJECT
public:
    explicit NetworkView(NetworkScene* scene, QWidget* parent = nullptr);

    NetworkScene* networkScene() const { return scene_; }
    // Devices can be picked (edit mode).
    void setEditable(bool on);
    bool editable() const { return editable_; }
    // A widget outside the view that takes dropped devices (the padlock).
    void setDropTarget(QWidget* target) { dropTarget_ = target; }
    SlotItem* pickedSlot() const { return picked_; }
    // The shown slot (device, repeater or server) at a point of the view.
    SlotItem* slotAt(const QPoint& viewPos) const;
    // Scales and centres the view on what the scene shows now.
    void fitShown();

Q_SIGNALS:
    void hovered(const QString& name); // empty: nothing under the cursor
    void clicked(const QString& name);
    void dropped(const QString& picked, const QString& target);
    void droppedOnTarget(const QString& picked);
    void toolDropped(int mode, const QString& target);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void endPick();
    QGraphicsPixmapItem* toolAt(const QPoint& viewPos) const;

    NetworkScene* scene_;
    bool editable_ = false;
    QPointer<QWidget> dropTarget_;
    SlotItem* picked_ = nullptr;
    QPoint pressPos_;
    bool dragging_ = false;
    QGraphicsEllipseItem* ghost_ = nullptr; // the copy that follows the cursor ("SP_Move")
    QTimer ghostTimer_;
    QTimer blinkTimer_;
    QTimer fitTimer_;
    QGraphicsPixmapItem* tool_ = nullptr;
    QPointF toolGrab_;
    QString hovered_;
};

} // namespace qln
