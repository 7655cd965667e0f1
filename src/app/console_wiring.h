#pragma once
// How the program's windows are put together around the console core.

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

} // namespace qln
