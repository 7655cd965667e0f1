/*
 * Sends the wireless network id and reports the result. kNetworkId builds the frame, and the reply
 * state shows a result line, closes the intent and returns to the cycle start.
 */
#include "session/procedures/network_id.h"

#include "session/session.h"

namespace qln {

using namespace sm;

void NetworkIdProcedure::step(std::uint8_t state)
{
    ComHw& hw = s_.hw();
    if (state == kNetworkId) {
        if (!s_.beginSend())
            return;
        for (std::uint8_t v : {0x23, 0x5C, 0x10, 0x01, 0x01})
            hw.appendHexByte(v);
        const NetworkIdRequest* r = s_.inFlightArgs<NetworkIdRequest>();
        // The id comes from the in-flight request, or from the wireless settings when there is
        // none.
        hw.appendHexByte(r ? r->id : s_.wireless().networkId());
        hw.closeFrame();
        s_.exchange().sent(kNetworkIdReply);
        return;
    }
    Expect e = procedureExpect(Command::NetworkId, code::kTunnel, kNetworkId);
    // Failure messages talk only while the traffic log flag is set.
    e.talk = hw.hasLogFlag(ComHw::kLogEnabled);
    if (s_.exchange().await(e) != Exchange::Result::Matched)
        return;
    bool ok = false;
    // resultLine sets ok from the reply: blue and Accepted when ok, red and Refused otherwise.
    const QString line = resultLine(QStringLiteral("Configuração 'Nova ID de Rede: "), s_.exchange().reply(), &ok);
    s_.say(line, ok ? rgb::kBlue : rgb::kRed, 5000);
    s_.finishIntent({ok ? IntentEnd::Accepted : IntentEnd::Refused, line});
    s_.setState(s_.cycleStart());
}

} // namespace qln
