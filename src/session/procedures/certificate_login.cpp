/*
 * Runs certificate upload, certificate text, login and logoff as one state chain. startUpload and
 * startLogoff zero the offset and enter kCertBlock, which sends the body block by block;
 * kCertBlockReply advances the offset only on a "00" result, and the chain ends in kLogin. kLogin
 * sends the login code with 0x5B, or 0x5D while the in-flight intent is a logoff. kLoginReply then
 * ends the intent, emits the matching signal and pauses the session. Whether the run is a logoff
 * is read from the session's in-flight intent each time, not stored.
 */
#include "session/procedures/certificate_login.h"

#include "session/session.h"

namespace qln {

using namespace sm;

std::uint8_t CertificateLogin::startUpload()
{
    offset_ = 0;
    return kCertBlock;
}

std::uint8_t CertificateLogin::startText()
{
    return kCertText;
}

std::uint8_t CertificateLogin::startLogoff()
{
    // The logoff is the intent in flight until the logoff itself is
    // answered: the block upload stops after its second block and sends it.
    logoffBody_ = QByteArray(5000, 'U');
    offset_ = 0;
    return kCertBlock;
}

bool CertificateLogin::loggingOff() const
{
    const Intent* i = s_.inFlight();
    // Once the intent is finished, this returns false, so later steps behave as a login.
    return i && i->kind == IntentKind::Logoff;
}

QByteArray CertificateLogin::uploaded() const
{
    const CertificateUpload* c = s_.inFlightArgs<CertificateUpload>();
    // bodyLength is clamped to 0..body size. A negative length gives an empty text, and a length
    // that is too large gives the whole body.
    return c ? c->body.left(std::clamp<qsizetype>(c->bodyLength, 0, c->body.size())) : QByteArray();
}

void CertificateLogin::end(IntentEnd end, const QString& text)
{
    // Does nothing with no intent in flight, so a second end for the same run is harmless.
    if (s_.inFlight())
        s_.finishIntent({end, text});
}

QByteArray CertificateLogin::body() const
{
    if (loggingOff())
        return logoffBody_;
    const CertificateUpload* c = s_.inFlightArgs<CertificateUpload>();
    return c ? c->body : QByteArray();
}

void CertificateLogin::step(std::uint8_t state)
{
    ComHw& hw = s_.hw();
    Exchange& x = s_.exchange();
    switch (state) {
    case kCertBlock: {
        const bool logoff = loggingOff();
        // Login comes next without further blocks in three cases: when s_.orvanel() is true (then
        // no block is sent at all), once the offset passes kLastBlockOffset, or for a logoff after
        // two blocks.
        if (s_.orvanel() || offset_ > kLastBlockOffset || (logoff && offset_ >= 2 * kBlock)) {
            s_.setState(kLogin);
            return;
        }
        // Without a send slot, the step returns and the state stays kCertBlock.
        if (!s_.beginSend())
            return;
        hw.appendHexByte(code::kCertificateBlock);
        hw.appendHexByte(static_cast<std::uint8_t>(offset_));
        QByteArray block = body().mid(offset_, kBlock);
        // A short last block is padded with zero bytes, so every frame carries exactly kBlock
        // bytes.
        block.append(QByteArray(kBlock - block.size(), '\0'));
        hw.appendHexBytes(reinterpret_cast<const std::uint8_t*>(block.constData()), kBlock);
        hw.closeFrame();
        x.sent(kCertBlockReply);
        return;
    }

    case kCertBlockReply: {
        Expect e{Command::Certificate, code::kCertificateBlock, -1, kCertBlock};
        e.afterWrongCode = kSettle;
        const Exchange::Result res = x.await(e);
        // When the exchange gives up, a logoff is ended as not confirmed. An upload's intent is
        // not ended here.
        if (res == Exchange::Result::GaveUp && loggingOff()) {
            end(IntentEnd::NotConfirmed, commandTexts(Command::Certificate).noReply);
            Q_EMIT logoffRefused();
        }
        if (res != Exchange::Result::Matched)
            return;
        const ReplyView r = x.reply();
        if (r.at(8) == '0' && r.at(9) == '0') {
            offset_ += kBlock;
            s_.setState(kCertBlock);
            return;
        }
        const QString text =
            QStringLiteral("Erro ao enviar o certificado... A Quillonex retornou: ") + resultText(r.at(9));
        s_.say(text);
        // Read before end(), since ending the intent makes loggingOff() false and the wrong signal
        // would follow.
        const bool logoff = loggingOff();
        end(IntentEnd::Refused, text);
        if (logoff)
            Q_EMIT logoffRefused();
        else
            Q_EMIT uploadRefused();
        s_.pause(kSettle);
        return;
    }

    case kCertText: {
        if (!s_.beginSend())
            return;
        // The text ends at the zero byte that the loader put after the file.
        QByteArray text = uploaded();
        // Without a zero byte, the whole uploaded length is sent.
        if (const qsizetype zero = text.indexOf('\0'); zero >= 0)
            text.truncate(zero);
        hw.appendHexByte(code::kCertificateText);
        hw.appendText(text);
        // A frame that will not close is taken as too large. The intent ends as not sent and the
        // session goes back to its cycle without awaiting a reply.
        if (!hw.closeFrame()) {
            const QString why = QStringLiteral("Erro ao enviar o certificado... o certificado é grande demais.");
            s_.say(why);
            end(IntentEnd::NotSent, why);
            s_.backToCycle();
            return;
        }
        x.sent(kCertTextReply);
        return;
    }

    case kCertTextReply: {
        Expect e{Command::Certificate, code::kCertificateText, -1, kCertText};
        e.afterWrongCode = kSettle;
        if (x.await(e) != Exchange::Result::Matched)
            return;
        const ReplyView r = x.reply();
        if (r.at(8) == '0' && r.at(9) == '0') {
            s_.setState(kLogin);
            return;
        }
        const QString text =
            QStringLiteral("Erro ao enviar o certificado... A Quillonex retornou: ") + resultText(r.at(9));
        s_.say(text);
        end(IntentEnd::Refused, text);
        Q_EMIT uploadRefused();
        s_.pause(kSettle);
        return;
    }

    case kLogin: s_.request(kLoginReply, code::kLogin, loggingOff() ? 0x5D : 0x5B); return;

    case kLoginReply: {
        // A wrong answer to a logoff is retried as a logoff: it stays in
        // flight until the logoff is answered or given up.
        const bool logoff = loggingOff();
        Expect e{logoff ? Command::Logoff : Command::Login, code::kLogin, -1, kLogin};
        e.afterWrongCode = kSettle;
        // logoff was read before the await, so the branches below still see a logoff after end()
        // clears the intent.
        const Exchange::Result res = x.await(e);
        if (res == Exchange::Result::GaveUp && logoff) {
            end(IntentEnd::NotConfirmed, commandTexts(Command::Logoff).noReply);
            Q_EMIT logoffRefused();
        }
        if (res != Exchange::Result::Matched)
            return;
        const ReplyView r = x.reply();
        const bool ok = r.at(8) == '0' && r.at(9) == '0';
        if (logoff) {
            if (ok) {
                const QString text = QStringLiteral("Logoff executado.");
                s_.say(text, rgb::kBlue);
                end(IntentEnd::Accepted, text);
                Q_EMIT logoffAccepted();
            } else {
                const QString text =
                    QStringLiteral("Erro ao fazer logoff... A Quillonex retornou: ") + resultText(r.at(9));
                s_.say(text);
                end(IntentEnd::Refused, text);
                Q_EMIT logoffRefused();
            }
        } else if (ok) {
            end(IntentEnd::Accepted, QStringLiteral("Logado com êxito!!!"));
            Q_EMIT loginAccepted();
            // For a login, the order is end, signal, then message. The logoff branch says its text
            // first.
            s_.say(QStringLiteral("Logado com êxito!!!"), rgb::kBlue);
        } else {
            const QString text = QStringLiteral("Erro ao fazer login... A Quillonex retornou: ") + resultText(r.at(9));
            end(IntentEnd::Refused, text);
            Q_EMIT loginRefused();
            s_.say(text);
        }
        // Any refusal pauses to kSettle. A success pauses to kIdentify while the link is up,
        // otherwise to kIdle.
        if (!ok)
            s_.pause(kSettle);
        else
            s_.pause(hw.isLinkUp() ? kIdentify : kIdle);
        return;
    }
    default: return;
    }
}

} // namespace qln
