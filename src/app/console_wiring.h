#pragma once
// How the program's windows are put together around the console core.

#include <functional>

class QWidget;

namespace qln {

class MainWindow;
class FormConnection;
namespace sim {
class DemoDevice;
}

// The connection dialog shows the connect procedure's texts and answers the
// window's "Conectar" commands; the window keeps the port label, the menus and
// the status line. With a demo device, the dialog finds and reaches only it.
void attachConnectionDialog(MainWindow& window, FormConnection& dialog, sim::DemoDevice* demo);
// Runs `run` once, after `window` is first exposed (or after a second at the
// latest, for a platform that never says so).
void whenShown(QWidget& window, std::function<void()> run);
// The dialog finds and reaches only the demo device (started after it).
void attachDemoDevice(FormConnection& dialog, sim::DemoDevice& demo);

} // namespace qln
