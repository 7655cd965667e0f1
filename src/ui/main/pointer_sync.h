#pragma once
// The synchronisation of the fuelling read pointers: two warnings, each
// answered Yes, then the request that makes the device report only new
// fuellings from now on (code 0x1C with "E0", "Sincronizar Ponteiros").
// Used by the pointer window and the live fuelling list.

#include "session/requests.h"

class QWidget;

namespace qln {

class OperatorCommands;

// The request the synchronisation hands over.
UserRequest pointerSyncRequest();

// Asks the two questions (neither holds up the session) and, after two Yes,
// hands the request over through `commands`.
void askPointerSync(QWidget* parent, OperatorCommands& commands);

} // namespace qln
