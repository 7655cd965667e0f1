/*
 * Draws the nine frames of the update picture once and shows them in turn on a tool action while
 * it runs. frameIcon caches every frame in a static list on its first call, so all instances share
 * it. setRunning shows or hides the action and starts or stops the timer, and step moves one frame
 * on each tick.
 */
#include "firmware/update_animation.h"

#include <QAction>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace qln {

namespace {

constexpr int kSize = 32;
// How far the arrow stands above its place in each frame: it falls into the
// tray and starts again from the top.
constexpr int kArrowLift[UpdateAnimation::kFrames] = {8, 7, 6, 5, 4, 3, 2, 1, 0};

} // namespace

QIcon UpdateAnimation::frameIcon(int i)
{
    // Built on the first call only; later calls just index into the cached frames.
    static QList<QIcon> frames;
    if (frames.isEmpty()) {
        QSvgRenderer svg(QStringLiteral(":/firmware/UPDATE.svg"));
        // Without a QGuiApplication the ratio is 1.0. At ratio 2 each 32-point frame is a 64x64
        // pixel image.
        const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        for (int f = 0; f < kFrames; ++f) {
            QPixmap pixmap(QSize(kSize, kSize) * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // An unreadable picture still gives nine transparent frames, so any index stays valid.
            if (svg.isValid()) {
                svg.render(&painter, QStringLiteral("tray"), svg.boundsOnElement(QStringLiteral("tray")));
                const QRectF arrow = svg.boundsOnElement(QStringLiteral("arrow"));
                // The arrow is raised by its lift: 8 units in frame 0 and back in place in frame
                // 8.
                svg.render(&painter, QStringLiteral("arrow"), arrow.translated(0, -kArrowLift[f]));
            }
            painter.end();
            frames.append(QIcon(pixmap));
        }
    }
    // Wraps any index into range, negative ones too: i = -1 gives ((-1 % 9) + 9) % 9 = 8.
    return frames.value(((i % kFrames) + kFrames) % kFrames);
}

UpdateAnimation::UpdateAnimation(QAction* action, QObject* parent) : QObject(parent), action_(action)
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &UpdateAnimation::step);
}

void UpdateAnimation::setRunning(bool on)
{
    // Visibility follows `on` even when the running state does not change.
    if (action_)
        action_->setVisible(on);
    if (on == running())
        return;
    // Any start or stop goes back to frame 0, so the arrow always starts from the top.
    frame_ = 0;
    if (action_)
        action_->setIcon(frameIcon(frame_));
    if (on)
        timer_.start();
    else
        timer_.stop();
}

void UpdateAnimation::step()
{
    // After frame 8 it goes back to 0.
    frame_ = (frame_ + 1) % kFrames;
    if (action_)
        action_->setIcon(frameIcon(frame_));
}

} // namespace qln
