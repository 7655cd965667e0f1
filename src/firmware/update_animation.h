#pragma once
// The "Atualização" tool button while a newer console is offered: shown, with
// an arrow falling into a tray, one of nine pictures every 50 ms, over and
// over; hidden, and its timer stopped, otherwise.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAction;

namespace qln {

class UpdateAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrames = 9;
    static constexpr int kIntervalMs = 50;

    explicit UpdateAnimation(QAction* action, QObject* parent = nullptr);

    void setRunning(bool on);
    bool running() const { return timer_.isActive(); }
    int frame() const { return frame_; }
    // The picture of frame `i`, drawn from the built-in update picture.
    static QIcon frameIcon(int i);

private:
    void step();

    QPointer<QAction> action_;
    QTimer timer_;
    int frame_ = 0;
};

} // namespace qln
