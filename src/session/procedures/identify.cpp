#include "session/procedures/identify.h"

#include "session/session.h"

namespace qln {

using namespace sm;

void IdentifyProcedure::step(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    switch (state) {
    case kIdentify:
        if (!s_.flags().test(req::kSession)) {
            s_.setState(kIdle);
            return;
        }
        s_.request(kIdentifyReply, code::kIdentify);
        return;

    case kIdentifyReply: {
        Expect e{Command::Identify, code::kIdentify, -1, kIdentify};
        e.giveUpHere = false;
        switch (x.await(e)) {
        case Exchange::Result::Matched: s_.identificationReply(x.reply()); return;
        case Exchange::Result::GaveUp:
            if (!x.lastFailureSilent()) {
                // A wrong answer counts like a missing one; after the fourth
                // the machine says so and identifies again after a pause.
                s_.headerError(Command::Identify);
                s_.pause(kIdentify);
            } else if (s_.hw().transport == Transport::Serial && s_.flags().test(req::kManualSerial)
                       && !s_.link().keepsTrying()) {
                // A port picked by hand that never answered. A link that
                // keeps trying (a collection, a port that answered before)
                // reconnects instead.
                s_.disconnect();
                Q_EMIT s_.serialPortFailed();
            } else {
                s_.noReply(Command::Identify);
                s_.pause(kConnect);
            }
            return;
        default: return;
        }
    }

    case kOrvanelInfo: s_.request(kOrvanelInfoReply, code::kOrvanelInfo); return;

    case kOrvanelInfoReply:
        if (x.await({Command::OrvanelInfo, code::kOrvanelInfo, -1, kOrvanelInfo}) == Exchange::Result::Matched) {
            const OrvanelInfo info = DeviceInfo::parseOrvanel(x.reply());
            s_.models().device.setOrvanel(info);
            s_.flags_.set(req::kCertificateValid, info.loggedIn);
            Q_EMIT s_.certificateStateChanged(info.loggedIn, false);
            s_.setState(kClock);
        }
        return;

    default: return;
    }
}

} // namespace qln
