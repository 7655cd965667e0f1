#pragma once
// Sending the operator's request (states 90-91): the pending UserRequest is
// built by its code, sent with the traffic log forced on, and its reply is
// evaluated and shown as "Configuração do usuário '<label>': <result>". In
// consult mode only reading codes may be sent. A request that cannot be sent
// or answered ends with its message and is cleared.

#include "session/procedure.h"
#include "session/requests.h"

class QString;

namespace qln {

class ReplyView;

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

Q_SIGNALS:
    // A reply that a window evaluates (prices, totals, identifier records,
    // the terminal's answers).
    void replied(const qln::UserRequest& request, const qln::ReplyView& reply);
    // The request ended: answered, refused or given up.
    void finished();
    // Consult mode refused the request (its label).
    void refusedReadOnly(const QString& label);

private:
    void send();
    void evaluate(const ReplyView& r);
    void end();

    int replyCode_ = 0;
};

} // namespace qln
