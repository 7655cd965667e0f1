#pragma once
// What the caption and the status bar say about the link: the transport,
// the address and port or the serial device, whether it is live, and the
// access mode.

#include "link/com_hw.h"
#include "session/session_state.h"

#include <QString>

namespace qln {

struct LinkState {
    bool up = false;        // connected and live
    bool lost = false;      // went down by itself, reconnecting
    bool requested = false; // the session wants a connection
    QString retry;          // "reconectando em N s (tentativa K)" during a pause
};

// "Ethernet 192.168.0.10:1771", "Serial /dev/ttyUSB0", or "" with no
// transport chosen yet.
QString linkTarget(const ComHw& hw);
// The caption's end: " | [ETHERNET] 192.168.0.10:1771", " | [SERIAL]
// /dev/ttyUSB0", or "" with no transport chosen yet.
QString linkCaptionSuffix(const ComHw& hw);
// The status bar's text: "Ethernet 192.168.0.10:1771 – conectado | Modo
// edição", "... – sem comunicação, reconectando", "... – sem comunicação,
// reconectando em 5 s (tentativa 6)", "Sem conexão | ...".
QString linkStatusText(const ComHw& hw, const LinkState& state, AccessMode mode);

} // namespace qln
