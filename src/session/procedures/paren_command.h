#pragma once
// The diagnostics window's command in parenthesis framing (states 118-119):
// the raw arguments go out as one '(' '?' frame; the answer is no angle
// frame, so state 119 judges the bytes that arrived ("P0" is a success)
// once they are there or the reply time-out has passed.

#include "session/procedure.h"

namespace qln {

class ParenCommand : public Procedure {
    Q_OBJECT
public:
    explicit ParenCommand(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kParenCommand, sm::kParenResult};
        return list;
    }
    void step(std::uint8_t state) override;
    int wakeIn() const override;

private:
    Ms deadline_ = 0;
};

} // namespace qln
