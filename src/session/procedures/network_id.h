#pragma once
// Setting the wireless network's id (states 45-46): 0x23 0x5C 0x10 0x01 0x01
// and the id chosen in the wireless window. Its failure messages are shown
// only while the traffic log is on.

#include "session/procedure.h"

namespace qln {

class NetworkIdProcedure : public Procedure {
    Q_OBJECT
public:
    explicit NetworkIdProcedure(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kNetworkId, sm::kNetworkIdReply};
        return list;
    }
    void step(std::uint8_t state) override;
};

} // namespace qln
