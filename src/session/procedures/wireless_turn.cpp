/*
 * Runs the wireless engine one step per session step, then starts the next poll cycle once the
 * engine finishes or its deadline passes.
 */
#include "session/procedures/wireless_turn.h"

#include "session/session.h"

#include <algorithm>

namespace qln {

void WirelessTurn::step(std::uint8_t)
{
    if (s_.wireless().step() == 2) {
        if (msAfter(s_.now(), s_.waitDeadline())) {
            s_.hw().setLogFlag(ComHw::kQuietPhase, false);
            s_.setState(s_.cycleStart());
        }
        return;
    }
    s_.cyclePause();
}

int WirelessTurn::wakeIn() const
{
    const Ms t = s_.now();
    // The +1 wakes the session just past the deadline, since step() needs msAfter to be true
    // before it ends the turn.
    const int untilDeadline = static_cast<int>(msUntil(t, s_.waitDeadline())) + 1;
    return std::min(untilDeadline, static_cast<int>(s_.wireless().wakeIn(t)));
}

} // namespace qln
