#pragma once
// A pseudo-terminal pair standing for a device's serial port: the simulated
// device reads and writes the master; the console opens the slave's path.

#include <QString>

namespace qln::sim {

struct PtyPair {
    int master = -1; // non-blocking
    int slave = -1;  // kept open by the device itself, raw 9600 8N1
    QString path;    // the slave's path, for the console
};

// Opens a pair. The slave stays open on this side too, so that a console
// that closes and opens the port again finds the line as it left it and the
// master never sees a hang-up. False (and nothing left open) when the system
// gives no pseudo-terminal.
bool openPtyPair(PtyPair* pair);

} // namespace qln::sim
