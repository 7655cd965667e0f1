#pragma once
// The wireless engine's turn at the end of a poll cycle (state 44): the
// engine runs one step per step of the session, sending through the tunnel,
// until it is done or its five seconds are over; then the next cycle starts.

#include "session/procedure.h"

namespace qln {

class WirelessTurn : public Procedure {
    Q_OBJECT
public:
    explicit WirelessTurn(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kWirelessTurn};
        return list;
    }
    void step(std::uint8_t state) override;
    int wakeIn() const override;
};

} // namespace qln
