/*
 * Sends the operator's pending UserRequest and evaluates the device's answer. send builds the
 * frame by the request's code (raw characters, numbered fields with texts, or a terminal frame as
 * typed) with the traffic log forced on. It also stores in replyCode_ the code the reply must
 * carry. In the reply state, step awaits that code: a match goes to evaluate, which judges the
 * answer once for the intent, the log and the status line, and a give-up ends the intent as
 * NotConfirmed. end restores the log, finishes the intent and emits finished; abort does the same
 * but leaves the intent to the session.
 */
#include "session/procedures/user_request.h"

#include "platform/text_codec.h"
#include "platform/text_rules.h"
#include "session/session.h"

namespace qln {

using namespace sm;

namespace {

// Codes whose arguments are the request's characters as they are.
bool isRawArgsCode(int c)
{
    switch (c) {
    case 0x05:
    case 0x0A:
    case 0x0D:
    case 0x0E:
    case 0x13:
    case 0x16:
    case 0x17:
    case 0x19:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x21:
    case 0x23:
    case 0x24:
    case 0x27:
    case 0x29: return true;
    default: return false;
    }
}

} // namespace

IdentifierLogLine identifierWriteResult(const QString& card, const ReplyView& r)
{
    // The reply carries the result in its first data character: a short
    // reply or a refusal is never shown as written.
    if (r.size() + 1 < 6 || r.at(8) != '0')
        return {QStringLiteral("Erro na gravação do Cartão ") + card + QStringLiteral(" !!"), rgb::kRed, false};
    return {QStringLiteral("Cartão ") + card + QStringLiteral(" Gravado com sucesso !"), rgb::kGreen, true};
}

IdentifierLogLine identifierDeleteResult(const ReplyView& r)
{
    // Only the result character is checked; the reply's length is not.
    if (r.at(8) == '0')
        return {QStringLiteral("Cartão Deletado Com Sucesso!"), rgb::kBlue, true};
    return {QStringLiteral("Erro ao Deletar Registro!"), rgb::kRed, false};
}

IdentifierLogLine identifierReadResult(const ReplyView& r)
{
    // After the echoed "04".
    const QByteArray text = r.payloadFrom(10);
    // A valid record has at least 8 ';' fields, a non-empty first field and no leading CR; the
    // line shows fields 1 and 2.
    const QList<QByteArray> parts = text.split(';');
    if (parts.size() < 8 || text.startsWith('\r') || parts[0].isEmpty())
        return {QStringLiteral("Registro Invalido !"), rgb::kRed, false};
    return {fromWire(parts[1]) + QStringLiteral("  |  ") + fromWire(parts[2]), rgb::kBlue, true};
}

QString nextMasterText()
{
    // The notice is followed by a CRLF and a row of 59 '#' characters.
    return QStringLiteral(" O próximo cartão comum lido será transformado em 'MASTER'\r\n")
           + QString(59, QLatin1Char('#'));
}

bool UserRequestProcedure::allowedInConsultMode(int c)
{
    return c == 0x05 || c == 0x17 || c == 0x0D || c == 0x0E || c == 0x27;
}

void UserRequestProcedure::step(std::uint8_t state)
{
    if (state == kUserRequest) {
        send();
        return;
    }
    // giveUpHere is false so that this procedure handles the give-up below, by the kind of the
    // last failure.
    Expect e{Command::UserRequest, replyCode_, -1, kUserRequest};
    e.giveUpHere = false;
    const Exchange::Result res = s_.exchange().await(e);
    if (res == Exchange::Result::Matched) {
        evaluate(s_.exchange().reply());
        return;
    }
    // Any other result keeps waiting for the reply.
    if (res != Exchange::Result::GaveUp)
        return;
    const CommandTexts& t = commandTexts(Command::UserRequest);
    // A silent device sends the session back to connecting; a wrong reply only settles.
    if (s_.exchange().lastFailureSilent()) {
        s_.noReply(Command::UserRequest);
        end({IntentEnd::NotConfirmed, t.noReply});
        s_.pause(kConnect);
    } else {
        s_.headerError(Command::UserRequest);
        end({IntentEnd::NotConfirmed, t.headerError});
        s_.pause(kSettle);
    }
}

void UserRequestProcedure::send()
{
    // A copy: the intent ends (and goes) before this request is done with.
    const UserRequest u = s_.inFlight() ? s_.inFlight()->user() : UserRequest{};
    ComHw& hw = s_.hw();
    TrafficLog* log = s_.trafficLog();
    if (!hw.isLinkUp()) {
        // Never left waiting for a link that may bring another device: the
        // session ends every intent of this connection.
        s_.beginSend();
        return;
    }
    // A request without a code ends as NotSent, if an intent is in flight, and returns to the
    // cycle.
    if (!u.pending()) {
        if (s_.inFlight())
            end({IntentEnd::NotSent, QStringLiteral("Erro: o comando não tem código e não foi enviado.")});
        s_.backToCycle();
        return;
    }
    if (s_.accessMode() == AccessMode::Consult && !allowedInConsultMode(u.code)) {
        const QString text =
            QStringLiteral("No modo somente leitura você não possui permissão para executar o comando '") + u.label
            + QStringLiteral("'...");
        s_.say(text);
        const QString label = u.label;
        end({IntentEnd::NotSent, text});
        Q_EMIT refusedReadOnly(label);
        s_.pause(kSettle);
        return;
    }
    const QByteArray args = u.sentArgs();
    // By default the reply must echo the request's code; the terminal paths below overwrite
    // replyCode_.
    replyCode_ = u.code;
    forceLogOn(hw);
    if (log)
        log->setUserRequest(u.code, u.label);
    bool built = true;
    if (isRawArgsCode(u.code)) {
        hw.beginFrame();
        hw.appendHexByte(u.code);
        hw.appendText(args);
    } else if (u.code == opcode::kUnconfigureNozzle) {
        hw.beginFrame();
        hw.appendHexByte(u.code);
        // Negative nozzle numbers are sent as 0, here in three digits.
        hw.appendDecimal(static_cast<std::uint16_t>(std::max<int>(0, u.nozzleNumber)), 3);
    } else if (u.code == opcode::kPreset) {
        hw.beginFrame();
        hw.appendHexByte(u.code);
        // Preset: nozzle in two digits, the first text, one digit, then the second text.
        hw.appendDecimal(static_cast<std::uint16_t>(std::max<int>(0, u.nozzleNumber)), 2);
        hw.appendText(toWire(u.text1));
        hw.appendDecimal(static_cast<std::uint16_t>(std::max<int>(0, u.auxNumber)), 1);
        hw.appendText(toWire(u.text2));
    } else if (u.code == opcode::kNewPrice) {
        hw.beginFrame();
        hw.appendHexByte(u.code);
        hw.appendText(toWire(u.text1));
    } else if (u.code == opcode::kTerminalCommand || u.code == opcode::kTerminalPreset) {
        hw.beginFrame();
        hw.appendText(args);
        // The terminal's arguments already begin with the code in hex, so the expected code is
        // read from them.
        replyCode_ = hexByteAt(args, 0);
    } else if (u.code == opcode::kTerminalFrame) {
        // The terminal's frame as typed, sent as it is.
        const QByteArray frame = toWire(u.text1);
        // The typed frame replaces both buffers and is sent without closeFrame; the expected code
        // is read at character 6 of the frame.
        hw.resetTx();
        hw.resetRx();
        hw.appendText(frame);
        replyCode_ = hexByteAt(frame, 6);
        hw.sendFrame();
        s_.exchange().sent(kUserRequestReply);
        s_.intentSent();
        if (log)
            log->clearUserRequest();
        return;
    } else {
        built = false;
    }
    // An unknown code ends as NotSent and sends the session back to connecting.
    if (!built) {
        s_.say(QStringLiteral("Comando desconhecido..."));
        if (log)
            log->clearUserRequest();
        end({IntentEnd::NotSent, QStringLiteral("Comando desconhecido...")});
        s_.pause(kConnect);
        return;
    }
    const bool fits = hw.closeFrame();
    if (log)
        log->clearUserRequest();
    // closeFrame reports a frame too big to send; the intent then ends as NotSent.
    if (!fits) {
        const QString text =
            QStringLiteral("Erro: o comando '") + u.label + QStringLiteral("' é grande demais e não foi enviado.");
        s_.say(text);
        end({IntentEnd::NotSent, text});
        s_.backToCycle();
        return;
    }
    s_.exchange().sent(kUserRequestReply);
    s_.intentSent();
}

void UserRequestProcedure::evaluate(const ReplyView& r)
{
    const UserRequest u = s_.inFlight() ? s_.inFlight()->user() : UserRequest{};
    bool masterNext = false;
    // This request's own answer, judged once: the completion, the log line
    // and the status line all say the same.
    bool ok = false;
    // The prefix is added only for a labelled request; ok receives resultLine's judgement of the
    // reply.
    QString line = resultLine(
        u.label.isEmpty() ? QString() : QStringLiteral("Configuração do usuário '") + u.label + QStringLiteral("': "),
        r, &ok);
    IdentifierLogLine idLine;
    bool idLog = false;
    switch (u.code) {
    case opcode::kWriteIdentifier:
        // The card shown is the first 16 characters of the arguments sent.
        idLine = identifierWriteResult(fromWire(u.sentArgs().left(16)), r);
        idLog = true;
        break;
    case opcode::kEraseIdentifier:
        idLine = identifierDeleteResult(r);
        idLog = true;
        break;
    case opcode::kReadIdentifier:
        idLine = identifierReadResult(r);
        idLog = true;
        break;
    // The next card becomes master only when the device accepted and the arguments begin with
    // sixteen zeros.
    case opcode::kMasterCard: masterNext = r.at(8) == '0' && u.sentArgs().startsWith("0000000000000000"); break;
    default: break;
    }
    if (idLog)
        Q_EMIT identifierLog(idLine.text, idLine.rgb);
    Q_EMIT replied(u, r);
    // An unlabelled request shows no status line.
    if (!u.label.isEmpty())
        s_.say(line, ok ? rgb::kBlue : rgb::kRed, 5000);
    // Shown last so that the result line does not hide it.
    if (masterNext)
        s_.say(nextMasterText(), rgb::kBlue, 5000);
    IntentResult result;
    // Identifier results take precedence, then reads, which count as accepted whenever they are
    // answered, then the result character.
    if (idLog) {
        result = {idLine.ok ? IntentEnd::Accepted : IntentEnd::Refused, idLine.text};
    } else if (answersWithData(u.code)) {
        // A read is done when the device answered it.
        result = {IntentEnd::Accepted, line};
    } else {
        result = {ok ? IntentEnd::Accepted : IntentEnd::Refused, line};
    }
    end(result);
    if (TrafficLog* log = s_.trafficLog())
        log->userRequestDone();
    // Whatever the result, the session pauses and then resumes at the start of its cycle.
    s_.pause(s_.cycleStart());
}

bool UserRequestProcedure::answersWithData(int c)
{
    return c == opcode::kInfo || c == opcode::kTerminalCommand || c == opcode::kTerminalPreset
           || c == opcode::kTerminalFrame;
}

void UserRequestProcedure::end(const IntentResult& result)
{
    // restoreLog undoes the forceLogOn that send applied before building the frame.
    restoreLog(s_.hw());
    s_.finishIntent(result);
    Q_EMIT finished();
}

void UserRequestProcedure::abort()
{
    // The session ends the intent itself, with its message.
    restoreLog(s_.hw());
    Q_EMIT finished();
}

} // namespace qln
