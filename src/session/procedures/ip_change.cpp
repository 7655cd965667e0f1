/*
 * Carries an IP change request through the device. It can switch DHCP off and reconnect, then
 * switch the emulated protocol, then send the new address in a parenthesis frame and reconnect to
 * it. The first two sends force the traffic log on, and later steps restore it. Addresses come
 * from the in-flight IpChangeRequest; when that is gone the cycle resumes.
 */
#include "session/procedures/ip_change.h"

#include "platform/text_rules.h"
#include "session/session.h"

namespace qln {

using namespace sm;

void IpChange::step(std::uint8_t state)
{
    ComHw& hw = s_.hw();
    Exchange& x = s_.exchange();
    switch (state) {
    case kDisableDhcp:
        // With DHCP already off, the switch-off is skipped.
        if (!s_.models().device.identification().dhcp) {
            s_.setState(kIpStep1); // already on a static address
            return;
        }
        // A false beginSend returns without changing the state.
        if (!s_.beginSend())
            return;
        forceLogOn(hw);
        hw.appendHexByte(code::kEquipment);
        hw.appendHexByte(0xD0);
        hw.closeFrame();
        x.sent(kDisableDhcpReply);
        return;

    case kDisableDhcpReply: {
        const Exchange::Result res = x.await(procedureExpect(Command::DisableDhcp, code::kEquipment, kDisableDhcp));
        // The log is restored on a give-up here and on a match below. Other results leave it
        // forced on while the exchange waits or resends.
        if (res == Exchange::Result::GaveUp)
            restoreLog(hw);
        if (res != Exchange::Result::Matched)
            return;
        restoreLog(hw);
        const IpChangeRequest* ip = s_.inFlightArgs<IpChangeRequest>();
        if (!ip) {
            s_.backToCycle();
            return;
        }
        // A result character other than '0' at index 8 is a refusal; the intent ends Refused and
        // the pause leads to kSettle.
        if (x.reply().at(8) != '0') {
            // A refusal is never taken for a step done.
            const QString text = commandTexts(Command::DisableDhcp).headerError;
            s_.say(text);
            s_.finishIntent({IntentEnd::Refused, text});
            s_.pause(kSettle);
            return;
        }
        // The request goes on once the device identified itself again.
        s_.noteIpChanging();
        s_.parkUntilIdentified();
        // The mode is put back to concentrator before the reconnect. The pause keeps kSettle as
        // the state to resume at.
        hw.deviceMode = DeviceMode::Concentrator;
        s_.setNextState(kSettle);
        s_.pauseKeepNext();
        s_.reconnectTo(ip->secondAddress);
        return;
    }

    case kIpStep1:
        if (!s_.beginSend())
            return;
        forceLogOn(hw);
        hw.appendHexByte(code::kEquipment);
        hw.appendHexByte(0xA2);
        hw.closeFrame();
        x.sent(kIpStep1Reply);
        return;

    case kIpStep1Reply: {
        const Exchange::Result res = x.await(procedureExpect(Command::ChangeProtocol, code::kEquipment, kIpStep1));
        if (res == Exchange::Result::GaveUp)
            restoreLog(hw);
        if (res != Exchange::Result::Matched)
            return;
        // On success the log stays forced on until kIpStep2 sends the address and restores it.
        if (x.reply().at(8) != '0') {
            const QString text = commandTexts(Command::ChangeProtocol).headerError;
            s_.say(text);
            s_.finishIntent({IntentEnd::Refused, text});
            s_.pause(kSettle);
            return;
        }
        s_.setState(kIpStep2);
        return;
    }

    case kIpStep2: {
        // A dropped link sends the state machine to kConnect instead of sending the address.
        if (!hw.isLinkUp()) {
            restoreLog(hw);
            s_.setState(kConnect);
            return;
        }
        const IpChangeRequest* ip = s_.inFlightArgs<IpChangeRequest>();
        if (!ip) {
            restoreLog(hw);
            s_.backToCycle();
            return;
        }
        const std::array<std::uint8_t, 4> a = ip->address;
        // Only the address frame uses parenthesis framing; the mode goes back to concentrator
        // right after it.
        hw.deviceMode = DeviceMode::ParenCommand;
        hw.beginFrame();
        hw.appendText("Ci");
        hw.appendHexBytes(a.data(), 4);
        hw.closeFrame();
        hw.deviceMode = DeviceMode::Concentrator;
        restoreLog(hw);
        // No reply is awaited here. The intent is marked sent, and the console reconnects to the
        // address formatted as dotted text, where the identification checks it.
        s_.intentSent();
        s_.noteNewIpSent();
        s_.parkUntilIdentified();
        s_.setNextState(kSettle);
        s_.pauseKeepNext();
        s_.reconnectTo(formatDottedIpv4(a));
        return;
    }
    default: return;
    }
}

} // namespace qln
