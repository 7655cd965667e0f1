#include "session/procedures/cloud_read.h"

#include "session/session.h"

namespace qln {

using namespace sm;

void CloudRead::step(std::uint8_t state)
{
    Exchange& x = s_.exchange();
    switch (state) {
    case kCloudInfo:
        if (!s_.flags().test(req::kSession)) {
            s_.setState(kIdle);
            return;
        }
        s_.request(kCloudInfoReply, code::kInfo, -1, "0010");
        return;

    case kCloudInfoReply: {
        Expect e{Command::CloudState, code::kInfo, -1, kCloudInfo};
        e.afterWrongCode = kCloudInfo;
        if (x.await(e) != Exchange::Result::Matched)
            return;
        s_.models().device.setCloudFlags(DeviceInfo::parseCloudFlags(x.reply()));
        s_.flags().set(req::kCloudKnown);
        s_.flags().set(req::kReadVantorell);
        s_.setState(kClock);
        return;
    }

    case kReadVantorell:
        if (!s_.flags().test(req::kSession)) {
            s_.setState(kIdle);
            return;
        }
        s_.request(kReadVantorellReply, code::kServerText, -1, "4");
        return;

    case kReadVantorellReply: {
        if (x.await({Command::ReadVantorellText, code::kServerText, -1, kReadVantorell}) != Exchange::Result::Matched)
            return;
        QString text;
        if (DeviceInfo::parseVantorellText(x.reply(), &text))
            s_.models().device.setVantorellText(text);
        else
            s_.headerError(Command::ReadVantorellText);
        s_.setState(s_.cycleStart());
        return;
    }
    default: return;
    }
}

} // namespace qln
