#pragma once
// Sending the operator's request (states 90-91): the pending UserRequest is
// built by its code, sent with the traffic log forced on, and its reply is
// evaluated and shown as "Configuração do usuário '<label>': <result>". In
// consult mode only reading codes may be sent. A request that cannot be sent
// or answered ends with its message and is cleared.

#include "session/intents.h"
#include "session/procedure.h"
#include "session/requests.h"

#include <QString>

#include <cstdint>

namespace qln {

class ReplyView;

// A line of the identifier window's log: its text and colour (0xRRGGBB).
struct IdentifierLogLine {
    QString text;
    std::uint32_t rgb = 0;
    bool ok = false;
};
// The request sent is the intent in flight of the session's queue
// (session/intents.h); its end hands the evaluated answer to that intent.

// The result of an identifier write: a reply shorter than 6 characters or
// with a failing first result character is an error for `card`.
IdentifierLogLine identifierWriteResult(const QString& card, const ReplyView& r);
// The result of an identifier delete (first data character '0').
IdentifierLogLine identifierDeleteResult(const ReplyView& r);
// The record of an identifier read: card "  |  " function, or
// "Registro Invalido !" for fewer than 8 fields or an empty record.
IdentifierLogLine identifierReadResult(const ReplyView& r);
// The status text of a master card request that makes the next card read
// the master.
QString nextMasterText();

class UserRequestProcedure : public Procedure {
    Q_OBJECT
public:
    explicit UserRequestProcedure(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kUserRequest, sm::kUserRequestReply};
        return list;
    }
    void step(std::uint8_t state) override;
    void abort() override;

    // Codes that consult mode lets through.
    static bool allowedInConsultMode(int code);
    // Reads: the device's answer is the result (no result code to judge).
    static bool answersWithData(int code);

Q_SIGNALS:
    // A reply that a window evaluates (prices, totals, identifier records,
    // the terminal's answers).
    void replied(const qln::UserRequest& request, const qln::ReplyView& reply);
    // The request ended: answered, refused or given up.
    void finished();
    // A line for the identifier window's log (writes, deletes, reads).
    void identifierLog(const QString& text, std::uint32_t rgb);
    // Consult mode refused the request (its label).
    void refusedReadOnly(const QString& label);

private:
    void send();
    void evaluate(const ReplyView& r);
    void end(const IntentResult& result);

    int replyCode_ = 0;
};

} // namespace qln
