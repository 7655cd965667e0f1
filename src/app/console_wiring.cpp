/*
 * Connects the main window, the connection dialog and an optional demo device, and runs a function
 * once a window is first shown. FirstExpose is a child of the window, so it is destroyed with it.
 * It listens for Expose on the native window and also starts a one-second timer. Whichever comes
 * first calls fire. fire clears the function, so the later trigger finds nothing to run, and then
 * the object deletes itself.
 */
#include "app/console_wiring.h"

#include "network/form_connection.h"
#include "network/net_tracker.h"
#include "sim/demo_device.h"
#include "ui/main/main_window.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace qln {

namespace {

// Runs its function once, on the window's first expose or at its deadline,
// from the event loop.
class FirstExpose : public QObject {
public:
    FirstExpose(QWidget& window, std::function<void()> run) : QObject(&window), run_(std::move(run))
    {
        // windowHandle can be null while the widget has no native window yet. In that case only
        // the timer can fire.
        if (QWindow* handle = window.windowHandle())
            handle->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each exposed event queues its own fire. Later ones find run_ empty and return at once.
        if (event->type() == QEvent::Expose && qobject_cast<QWindow*>(watched)
            && static_cast<QWindow*>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { fire(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void fire()
    {
        if (!run_)
            return;
        // The function is moved out and cleared before it is called. If run lets the event loop
        // deliver the other trigger, that fire returns early.
        const std::function<void()> run = std::move(run_);
        run_ = nullptr;
        run();
        // Deleting this object also drops the pending one-second timer, because that timer uses
        // this object as its context.
        deleteLater();
    }

    std::function<void()> run_;
};

} // namespace

void whenShown(QWidget& window, std::function<void()> run)
{
    new FirstExpose(window, std::move(run));
}

void attachConnectionDialog(MainWindow& window, FormConnection& dialog, sim::DemoDevice* demo)
{
    dialog.install();
    // The signal's flag picks the dialog's serial form or its Ethernet form.
    QObject::connect(&window, &MainWindow::connectRequested, &dialog,
                     [&dialog](bool serial) { serial ? dialog.showForSerial() : dialog.showForEthernet(); });
    QObject::connect(&dialog, &FormConnection::captionChanged, &window, &QWidget::setWindowTitle);
    if (demo)
        attachDemoDevice(dialog, *demo);
}

void attachDemoDevice(FormConnection& dialog, sim::DemoDevice& demo)
{
    dialog.setLoopbackOnly(true);
    dialog.tracker().setBindPort(0);
    // The tracker looks for devices on the demo's discovery port, and the dialog prefers the
    // demo's TCP port.
    dialog.tracker().setDevicePort(demo.discoveryPort());
    dialog.setPreferredPort(demo.tcpPort());
    const QString pty = demo.simulator().openPty();
    // An empty result from openPty means no pseudo-terminal was opened, so the dialog's extra
    // ports stay as they were.
    if (!pty.isEmpty())
        dialog.setExtraPorts({pty});
}

} // namespace qln
