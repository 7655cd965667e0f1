#pragma once
// Changing the device's IP address. States 92-93 switch DHCP off (0x1C 0xD0)
// and reconnect, to the device's second address when the connection dialog
// knew one; the identification that follows goes on at 104 once the device
// reports a static address. States 104-105 switch the emulated protocol
// (0x1C 0xA2) and state 110 sends the new address in a parenthesis frame
// ("Ci" + 4 bytes); the console reconnects to it and the identification
// checks it.

#include "session/procedure.h"

namespace qln {

class IpChange : public Procedure {
    Q_OBJECT
public:
    explicit IpChange(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kDisableDhcp, sm::kDisableDhcpReply, sm::kIpStep1,
                                                sm::kIpStep1Reply, sm::kIpStep2};
        return list;
    }
    void step(std::uint8_t state) override;
};

} // namespace qln
