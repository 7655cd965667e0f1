/*
 * Changes or reads the fuelling read pointers. Each request state sends one frame, and its reply
 * state judges the answer, closes the intent and goes back to the cycle. A change needs the
 * in-flight PointerRequest; a read emits both pointers as text.
 */
#include "session/procedures/pointers.h"

#include "platform/text_codec.h"
#include "session/session.h"

namespace qln {

using namespace sm;

void PointerProcedure::step(std::uint8_t state)
{
    ComHw& hw = s_.hw();
    Exchange& x = s_.exchange();
    switch (state) {
    case kChangePointer: {
        const PointerRequest* r = s_.inFlightArgs<PointerRequest>();
        // Without the request arguments nothing is sent and the intent stays open.
        if (!r) {
            s_.backToCycle();
            return;
        }
        if (!s_.beginSend())
            return;
        const PointerRequest& p = *r;
        hw.appendHexByte(code::kEquipment);
        hw.appendHexByte(0xD3);
        // The channel is at most two characters. The value is cut to its last six characters and
        // zero-padded on the left: "1234" goes out as "001234", and "12345678" as "345678".
        hw.appendText(p.channel.left(2));
        hw.appendText(p.value.right(6).rightJustified(6, '0'));
        hw.closeFrame();
        x.sent(kChangePointerReply);
        return;
    }
    case kChangePointerReply:
        if (x.await(procedureExpect(Command::ChangePointer, code::kEquipment, kChangePointer))
            != Exchange::Result::Matched)
            return;
        // '0' at index 8 is acceptance; anything else shows the command's header error and ends
        // Refused.
        if (x.reply().at(8) == '0') {
            const QString text = QStringLiteral("Ponteiro de leitura de abastecimento alterado com sucesso!");
            s_.say(text, rgb::kBlue, 2500);
            s_.finishIntent({IntentEnd::Accepted, text});
        } else {
            s_.headerError(Command::ChangePointer);
            s_.finishIntent({IntentEnd::Refused, commandTexts(Command::ChangePointer).headerError});
        }
        s_.backToCycle();
        return;

    case kReadPointer: s_.request(kReadPointerReply, code::kInfo, -1, "0006"); return;

    case kReadPointerReply: {
        if (x.await(procedureExpect(Command::ReadPointer, code::kInfo, kReadPointer)) != Exchange::Result::Matched)
            return;
        const ReplyView r = x.reply();
        // The read pointer is characters 12-17 of the reply and the write pointer is 18-23.
        Q_EMIT pointersRead(fromWire(r.mid(12, 6)), fromWire(r.mid(18, 6)));
        s_.finishIntent({IntentEnd::Accepted, QString()});
        s_.backToCycle();
        return;
    }
    default: return;
    }
}

} // namespace qln
