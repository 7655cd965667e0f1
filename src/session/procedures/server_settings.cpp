/*
 * Sends the cloud window's server settings and judges their replies. The text settings build a
 * server text frame: a selector, then the text between double quotes. The address settings build a
 * tunnel frame: a sub-code, "000", four address bytes and the port, low byte first. Each reply
 * state is its send state plus one. A reply state accepts only a matched header and a result
 * character '0'; after the Vantorell text the same intent goes on to the MQTT address.
 */
#include "session/procedures/server_settings.h"

#include "platform/text_codec.h"
#include "session/session.h"

namespace qln {

using namespace sm;

// Refuses a double quote or any non-printable character and shows the error; an empty text passes.
bool ServerSettings::quotedTextOk(const QString& text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('"') || !c.isPrint()) {
            s_.say(QStringLiteral("Erro: o texto não pode conter aspas nem caracteres de controle."));
            return false;
        }
    }
    return true;
}

void ServerSettings::sendAddress(int subCode, std::uint8_t replyState)
{
    const ServerTarget* target = s_.inFlightArgs<ServerTarget>();
    const ServerTarget t = target ? *target : ServerTarget{};
    ComHw& hw = s_.hw();
    hw.beginFrame();
    hw.appendHexByte(code::kTunnel);
    hw.appendHexByte(static_cast<std::uint8_t>(subCode));
    hw.appendText("000");
    hw.appendHexBytes(t.address.data(), 4);
    // Port 1883 (0x075B) is sent as 5B then 07.
    hw.appendHexByte(static_cast<std::uint8_t>(t.port & 0xFF));
    hw.appendHexByte(static_cast<std::uint8_t>(t.port >> 8));
    hw.closeFrame();
    s_.exchange().sent(replyState);
}

void ServerSettings::step(std::uint8_t state)
{
    ComHw& hw = s_.hw();
    switch (state) {
    case kSetDelmaravic:
    case kSetVantorell: {
        // The Vantorell text checks the link first; the other settings are
        // built whatever the link (nothing leaves on a link that is down).
        if (state == kSetVantorell && !hw.isLinkUp()) {
            s_.setState(kConnect);
            return;
        }
        const ServerTarget* target = s_.inFlightArgs<ServerTarget>();
        const QString text = target ? target->text : QString();
        if (!quotedTextOk(text)) {
            s_.finishIntent({IntentEnd::NotSent,
                             QStringLiteral("Erro: o texto não pode conter aspas nem caracteres de controle.")});
            s_.backToCycle();
            return;
        }
        hw.beginFrame();
        hw.appendHexByte(code::kServerText);
        // Selector "1" for Delmaravic and "3" for Vantorell, followed by the opening quote.
        hw.appendText(state == kSetDelmaravic ? "1\"" : "3\"");
        hw.appendText(toWire(text));
        hw.appendText("\"");
        // closeFrame fails when the frame does not fit, and the intent then ends as NotSent.
        if (!hw.closeFrame()) {
            const QString why = QStringLiteral("Erro: o texto do servidor é grande demais.");
            s_.say(why);
            s_.finishIntent({IntentEnd::NotSent, why});
            s_.backToCycle();
            return;
        }
        s_.exchange().sent(static_cast<std::uint8_t>(state + 1));
        return;
    }
    case kSetTankServer: sendAddress(0x5D, kSetTankServerReply); return;
    case kSetMqtt: sendAddress(0x5F, kSetMqttReply); return;
    default: break;
    }

    // Relies on every reply state following its send state by one.
    const std::uint8_t sendState = static_cast<std::uint8_t>(state - 1);
    const bool tunnel = state == kSetTankServerReply || state == kSetMqttReply;
    const Command cmd = state == kSetDelmaravicReply   ? Command::SetDelmaravicUrl
                        : state == kSetTankServerReply ? Command::SetTankServer
                        : state == kSetVantorellReply  ? Command::SetVantorellText
                                                       : Command::SetMqttServer;
    // Any result other than Matched returns without ending the intent here.
    if (s_.exchange().await(procedureExpect(cmd, tunnel ? code::kTunnel : code::kServerText, sendState))
        != Exchange::Result::Matched)
        return;
    const ReplyView r = s_.exchange().reply();
    if (r.at(8) != '0') {
        // A refusal is never taken for a success.
        s_.headerError(cmd);
        s_.finishIntent({IntentEnd::Refused, commandTexts(cmd).headerError});
        s_.pause(kSettle);
        return;
    }
    if (state == kSetVantorellReply) {
        // The same request goes on with the MQTT server's address; it is
        // accepted once both were.
        s_.setState(kSetMqtt);
        return;
    }
    s_.finishIntent({IntentEnd::Accepted, QString()});
    s_.backToCycle();
}

} // namespace qln
