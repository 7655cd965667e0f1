/*
 * Runs the cloud read as two request and reply pairs, and each request step first drops to kIdle
 * when no session is wanted. A matched info answer sets the device's cloud flags, finishes the
 * intent, submits a ReadVantorell follow-up and moves to kClock. The server text pair then stores
 * the text or reports a header error, and returns to the cycle start either way.
 */
#include "session/procedures/cloud_read.h"

#include "session/session.h"

namespace qln {

using namespace sm;

void CloudRead::step(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    switch (state) {
    case kCloudInfo:
        if (!s_.sessionWanted()) {
            s_.setState(kIdle);
            return;
        }
        s_.request(kCloudInfoReply, code::kInfo, -1, "0010");
        return;

    case kCloudInfoReply: {
        Expect e{Command::CloudState, code::kInfo, -1, kCloudInfo};
        // An answer with another code leads back to the info request state.
        e.afterWrongCode = kCloudInfo;
        // Only a matched answer goes on; every other result returns here without changing state.
        if (x.await(e) != Exchange::Result::Matched)
            return;
        s_.models().device.setCloudFlags(DeviceInfo::parseCloudFlags(x.reply()));
        s_.noteCloudKnown();
        // The server text follows, bound as this read was.
        s_.finishIntent({IntentEnd::Accepted, QString()});
        s_.submitFollowUp(IntentKind::ReadVantorell, {}, QStringLiteral("Leitura de servidor Vantorell"));
        s_.setState(kClock);
        return;
    }

    case kReadVantorell:
        if (!s_.sessionWanted()) {
            s_.setState(kIdle);
            return;
        }
        s_.request(kReadVantorellReply, code::kServerText, -1, "4");
        return;

    case kReadVantorellReply: {
        if (x.await({Command::ReadVantorellText, code::kServerText, -1, kReadVantorell}) != Exchange::Result::Matched)
            return;
        QString text;
        if (DeviceInfo::parseVantorellText(x.reply(), &text)) {
            s_.models().device.setVantorellText(text);
            s_.finishIntent({IntentEnd::Accepted, text});
        } else {
            s_.headerError(Command::ReadVantorellText);
            s_.finishIntent({IntentEnd::Refused, commandTexts(Command::ReadVantorellText).headerError});
        }
        // Both an accepted and a refused text go back to the cycle start.
        s_.setState(s_.cycleStart());
        return;
    }
    default: return;
    }
}

} // namespace qln
