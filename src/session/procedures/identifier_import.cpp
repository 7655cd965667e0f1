/*
 * Drives an identifier import one line at a time. start resets the counters and picks the short or
 * table send state from the import source. step then alternates between a send state, which frames
 * the current line with kWriteIdentifier, and its reply state, which judges the answer. The line
 * stays in line_ while haveLine_ is set, so a resend reuses it without reading the source again.
 * end reports the count to the import source, closes an in-flight Import intent and emits
 * finished; abort calls it only while an import runs.
 */
#include "session/procedures/identifier_import.h"

#include "platform/text_codec.h"
#include "session/procedures/user_request.h"
#include "session/session.h"

namespace qln {

using namespace sm;

// Returns the first state to step into. With no import source it falls back to the short format,
// where step ends the import at once because no line can be read.
std::uint8_t IdentifierImport::start()
{
    written_ = 0;
    refused_ = 0;
    running_ = true;
    haveLine_ = false;
    line_.clear();
    ImportSource* src = s_.importSource();
    return src && src->tableFormat() ? kImportTable : kImportShort;
}

void IdentifierImport::step(std::uint8_t state)
{
    // Reply states are folded back onto their send state, so sendState is where a resend or the
    // next line goes in either format.
    const bool table = state == kImportTable || state == kImportTableReply;
    const std::uint8_t sendState = table ? kImportTable : kImportShort;
    ImportSource* src = s_.importSource();
    Exchange& x = s_.exchange();
    if (state == kImportShort || state == kImportTable) {
        // A new line is read only after the previous one was written or given up; resetting the
        // retries gives each line its own failure count.
        if (!haveLine_) {
            if (!src || !src->nextIdentifierText(&line_)) {
                // The table is read back so that the operator sees what was written.
                s_.submitFollowUp(IntentKind::RecordFile, RecordFileRequest{'I', 0},
                                  QStringLiteral("Leitura de identificadores"));
                // Running out of lines counts as a complete import, so end reports it as complete.
                end(true);
                s_.setState(s_.cycleStart());
                return;
            }
            haveLine_ = true;
            x.resetRetries();
        }
        ComHw& hw = s_.hw();
        hw.beginFrame();
        hw.appendHexByte(code::kWriteIdentifier);
        hw.appendText(line_);
        hw.closeFrame();
        // The reply state keeps the format (short send to short reply, table send to table reply)
        // with a kReplyMs deadline of 5000 ms.
        x.sent(table ? kImportTableReply : kImportShortReply, kReplyMs);
        return;
    }
    // A refusal counts toward the same limit as a silence or another code.
    Expect e{Command::Identifier, code::kWriteIdentifier, -1, sendState};
    // The give-up is handled below rather than inside await, and the retry count is kept through a
    // matched answer so that a refusal adds to it.
    e.giveUpHere = false;
    e.keepCountOnMatch = true;
    const Exchange::Result res = x.await(e);
    // Messages name the card by the first 16 bytes of the sent line.
    const QString card = fromWire(line_.left(16));
    if (res == Exchange::Result::Matched) {
        const IdentifierLogLine l = identifierWriteResult(card, x.reply());
        s_.say(l.text, l.rgb, 5000);
        // A written line clears the retries and haveLine_, so the send state reads the next line.
        if (l.ok) {
            x.resetRetries();
            ++written_;
            haveLine_ = false;
            Q_EMIT lineWritten(true, l.text, l.rgb);
            s_.setState(sendState);
            return;
        }
        // A true result means the limit is not reached yet; a false one means the refusal was the
        // last try.
        if (x.countFailure(false)) {
            s_.setState(sendState); // the same line again
            return;
        }
        ++refused_;
        haveLine_ = false;
        Q_EMIT lineWritten(false, l.text, l.rgb);
        s_.say(QStringLiteral("Importação interrompida: o concentrador recusou o cartão %1 (%2 identificadores "
                              "gravados).")
                   .arg(card)
                   .arg(written_),
               rgb::kRed, 5000);
        end(false);
        s_.pause(s_.cycleStart());
        return;
    }
    if (res != Exchange::Result::GaveUp)
        return; // waiting, or the same line sent again
    // With no answer through all resends, the line is dropped and the import ends without
    // completing.
    haveLine_ = false;
    const QString text = QStringLiteral("Cartão %1 enviado sem resposta").arg(card);
    Q_EMIT lineUnanswered(text, rgb::kRed);
    s_.say(QStringLiteral("Importação interrompida: o concentrador não respondeu (%1 identificadores gravados).")
               .arg(written_),
           rgb::kRed, 5000);
    end(false);
    // After a silent last failure the pause resumes at kConnect; after an answer with another code
    // it resumes at the cycle start.
    s_.pause(x.lastFailureSilent() ? std::uint8_t{kConnect} : s_.cycleStart());
}

void IdentifierImport::end(bool complete)
{
    // running_ drops first, so a later abort does nothing.
    running_ = false;
    if (ImportSource* src = s_.importSource())
        src->finished(written_, complete);
    // Only an in-flight Import intent is closed. An unfinished import ends NotConfirmed; a
    // finished one ends Refused when any line was refused and Accepted otherwise.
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
