/*
 * Sends the raw arguments of a ParenRequest as one parenthesis-query frame. It then polls the link
 * buffer until the bytes are there or a deadline passes, because the answer is no frame the
 * exchange can match. deadline_ is set by the send state and read by wakeIn and the result state.
 */
#include "session/procedures/paren_command.h"

#include "session/session.h"

namespace qln {

using namespace sm;

// Wakes one millisecond past the deadline but at most 10 ms ahead: 3 ms left gives 4, and 25 ms
// left gives 10.
int ParenCommand::wakeIn() const
{
    // The answer wakes nobody (it is no frame): look again every 10 ms.
    return std::min(static_cast<int>(msUntil(s_.now(), deadline_)) + 1, 10);
}

void ParenCommand::step(std::uint8_t state)
{
    ComHw& hw = s_.hw();
    if (state == kParenCommand) {
        if (!hw.isLinkUp()) {
            s_.setState(kConnect);
            return;
        }
        const ParenRequest* r = s_.inFlightArgs<ParenRequest>();
        // Only this frame uses parenthesis-query framing; the mode is restored right after it.
        hw.deviceMode = DeviceMode::ParenQuery;
        hw.beginFrame();
        // Without a request, an empty argument list is sent.
        hw.appendText(r ? r->args : QByteArray());
        hw.closeFrame();
        hw.deviceMode = DeviceMode::Concentrator;
        s_.intentSent();
        deadline_ = s_.now() + s_.replyTimeout();
        s_.setState(kParenResult);
        return;
    }
    // Judge the bytes that really arrived, waiting for them up to the reply
    // time-out.
    const LinkBuffer* b = hw.activeLinkBuffer();
    // Three bytes are enough to read the status characters at indexes 1 and 2.
    const bool arrived = b && b->rxCount >= 3;
    if (!arrived && !msAfter(s_.now(), deadline_))
        return;
    if (arrived && b->rx[1] == 'P' && b->rx[2] == '0') {
        const QString text = QStringLiteral("Comando executado com sucesso!!!");
        s_.say(text, rgb::kBlue, 2500);
        s_.finishIntent({IntentEnd::Accepted, text});
    } else {
        const QString text = QStringLiteral("Erro no comando enviado");
        s_.say(text, rgb::kRed, 2500);
        // Bytes that arrived but are not "P0" count as a refusal; nothing by the deadline leaves
        // the intent NotConfirmed.
        s_.finishIntent({arrived ? IntentEnd::Refused : IntentEnd::NotConfirmed, text});
    }
    s_.backToCycle();
}

} // namespace qln
