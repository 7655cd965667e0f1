#include "session/procedures/identifier_import.h"

#include "platform/text_codec.h"
#include "session/procedures/user_request.h"
#include "session/session.h"

namespace qln {

using namespace sm;

std::uint8_t IdentifierImport::start()
{
    written_ = 0;
    refused_ = 0;
    running_ = true;
    ImportSource* src = s_.importSource();
    return src && src->tableFormat() ? kImportTable : kImportShort;
}

void IdentifierImport::step(std::uint8_t state)
{
    const bool table = state == kImportTable || state == kImportTableReply;
    ImportSource* src = s_.importSource();
    if (state == kImportShort || state == kImportTable) {
        QByteArray text;
        if (!src || !src->nextIdentifierText(&text)) {
            // The table is read back so that the operator sees what was written.
            s_.submitFollowUp(IntentKind::RecordFile, RecordFileRequest{'I', 0},
                              QStringLiteral("Leitura de identificadores"));
            end(true);
            s_.setState(s_.cycleStart());
            return;
        }
        ComHw& hw = s_.hw();
        hw.beginFrame();
        hw.appendHexByte(code::kWriteIdentifier);
        hw.appendText(text);
        hw.closeFrame();
        card_ = text.left(16); // the card shown in the result
        s_.exchange().sent(table ? kImportTableReply : kImportShortReply, kReplyMs);
        return;
    }
    Expect e{Command::Identifier, -1, -1, state};
    e.giveUpHere = false;
    const Exchange::Result res = s_.exchange().await(e);
    if (res == Exchange::Result::Matched) {
        const IdentifierLogLine l = identifierWriteResult(fromWire(card_), s_.exchange().reply());
        s_.say(l.text, l.rgb, 5000);
        if (l.ok)
            ++written_;
        else
            ++refused_;
        Q_EMIT lineWritten(l.ok, l.text, l.rgb);
        s_.setState(table ? kImportTable : kImportShort);
        return;
    }
    if (res == Exchange::Result::Waiting)
        return;
    // The first missing answer ends the import.
    s_.exchange().resetRetries();
    s_.say(QStringLiteral("Importação interrompida: o concentrador não respondeu (%1 identificadores gravados).")
               .arg(written_),
           rgb::kRed, 5000);
    end(false);
    s_.setState(s_.cycleStart());
}

void IdentifierImport::end(bool complete)
{
    running_ = false;
    if (ImportSource* src = s_.importSource())
        src->finished(written_, complete);
    if (const Intent* i = s_.inFlight(); i && i->kind == IntentKind::Import)
        s_.finishIntent({!complete      ? IntentEnd::NotConfirmed
                         : refused_ > 0 ? IntentEnd::Refused
                                        : IntentEnd::Accepted,
                         QString()});
    Q_EMIT finished(written_, complete);
}

void IdentifierImport::abort()
{
    if (running_)
        end(false);
}

} // namespace qln
