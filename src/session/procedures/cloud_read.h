#pragma once
// Reading the cloud service: its feature state (0x05 "00" "10", states 5-6),
// which then asks for the Vantorell server text (0x33 "4", states 102-103).

#include "session/procedure.h"

namespace qln {

class CloudRead : public Procedure {
    Q_OBJECT
public:
    explicit CloudRead(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kCloudInfo, sm::kCloudInfoReply, sm::kReadVantorell,
                                                sm::kReadVantorellReply};
        return list;
    }
    void step(std::uint8_t state) override;
};

} // namespace qln
