#pragma once
// Identifying the device (states 3-4 and 9-10): the identification request
// 0x12 opens every connection and every poll cycle of a concentrator; an
// Orvanel controller is identified by it when its connection opens (so that
// its serial number binds what is chosen for it) and then, cycle after
// cycle, reads its information record (0x36).

#include "session/procedure.h"

namespace qln {

class IdentifyProcedure : public Procedure {
    Q_OBJECT
public:
    explicit IdentifyProcedure(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kIdentify, sm::kIdentifyReply, sm::kOrvanelInfo,
                                                sm::kOrvanelInfoReply};
        return list;
    }
    void step(std::uint8_t state) override;
};

} // namespace qln
