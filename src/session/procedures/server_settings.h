#pragma once
// The cloud window's server settings: the Delmaravic server URL (0x33 "1",
// states 94-95), the tank-gauge server address (0x23 0x5D, 96-97), the
// Vantorell server text (0x33 "3", 98-99, which then sends the MQTT address)
// and the MQTT server address (0x23 0x5F, 100-101). Texts travel between
// double quotes: a text holding one, or a control character, is refused.

#include "session/procedure.h"

class QString;

namespace qln {

class ServerSettings : public Procedure {
    Q_OBJECT
public:
    explicit ServerSettings(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {
            sm::kSetDelmaravic, sm::kSetDelmaravicReply, sm::kSetTankServer, sm::kSetTankServerReply,
            sm::kSetVantorell,  sm::kSetVantorellReply,  sm::kSetMqtt,       sm::kSetMqttReply};
        return list;
    }
    void step(std::uint8_t state) override;

private:
    bool quotedTextOk(const QString& text);
    void sendAddress(int subCode, std::uint8_t replyState);
};

} // namespace qln
