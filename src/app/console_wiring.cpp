#include "app/console_wiring.h"

#include "network/form_connection.h"
#include "network/net_tracker.h"
#include "sim/demo_device.h"
#include "ui/main/main_window.h"

namespace qln {

void attachConnectionDialog(MainWindow& window, FormConnection& dialog, sim::DemoDevice* demo)
{
    dialog.install();
    QObject::connect(&window, &MainWindow::connectRequested, &dialog,
                     [&dialog](bool serial) { serial ? dialog.showForSerial() : dialog.showForEthernet(); });
    QObject::connect(&dialog, &FormConnection::captionChanged, &window, &QWidget::setWindowTitle);
    if (!demo)
        return;
    dialog.setLoopbackOnly(true);
    dialog.tracker().setBindPort(0);
    dialog.tracker().setDevicePort(demo->discoveryPort());
    dialog.setPreferredPort(demo->tcpPort());
    const QString pty = demo->simulator().openPty();
    if (!pty.isEmpty())
        dialog.setExtraPorts({pty});
}

} // namespace qln
