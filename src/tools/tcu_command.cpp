#include "tools/tcu_command.h"

#include "platform/text_rules.h"
#include "session/catalogue.h"
#include "session/procedures/user_request.h"
#include "session/session.h"
#include "tools/tcu_link.h"

namespace qln {

TcuCommand::TcuCommand(TcuLink& link, QTextStream& out, QTextStream& err, int count, QObject* parent)
    : QObject(parent), link_(link), out_(out), err_(err), count_(count)
{
    connect(&link_, &TcuLink::message, this,
            [this](const QString& text) { err_ << "qlnconsole: TCU: " << text.trimmed() << Qt::endl; });
    connect(&link_, &TcuLink::tagRead, this, [this](const QString& tag) {
        out_ << tag << Qt::endl;
        ++reads_;
        checkDone();
    });
    connect(&link_, &TcuLink::failed, this, [this] {
        if (finished_)
            return;
        finished_ = true;
        Q_EMIT done(kExitFailed);
    });
}

bool TcuCommand::parseFunction(const QString& text, QChar* permission, QChar* type)
{
    if (text.size() != 2 || hexValue(text.at(0)) < 0 || hexValue(text.at(1)) < 0)
        return false;
    *permission = text.at(0).toUpper();
    *type = text.at(1).toUpper();
    return true;
}

void TcuCommand::recordInto(Session& session, QChar permission, QChar type)
{
    session_ = &session;
    link_.setSession(&session);
    link_.setFunction(permission, type);
    link_.setAutoRecord(true);
    connect(&link_, &TcuLink::recordingDropped, this, [this] {
        ++notWritten_;
        checkDone();
    });
    // Each recording ends with a reply (written or refused) or without one;
    // only one operator request runs at a time, so the next to finish after a
    // hand-over is the recording.
    connect(&link_, &TcuLink::recordingSubmitted, this, [this] { inFlight_ = true; });
    connect(&session.userRequest(), &UserRequestProcedure::replied, this,
            [this](const UserRequest& r, const ReplyView& reply) {
                if (!inFlight_ || r.code != opcode::kWriteIdentifier)
                    return;
                inFlight_ = false;
                if (reply.size() + 1 >= 6)
                    ++written_;
                else
                    ++notWritten_;
            });
    connect(&session.userRequest(), &UserRequestProcedure::finished, this, [this] {
        if (inFlight_) {
            inFlight_ = false;
            ++notWritten_;
        }
        // After the link has handed over the next queued recording.
        QMetaObject::invokeMethod(this, &TcuCommand::checkDone, Qt::QueuedConnection);
    });
}

void TcuCommand::start()
{
    link_.start();
}

void TcuCommand::checkDone()
{
    if (finished_ || count_ <= 0 || reads_ < count_)
        return;
    if (session_ && written_ + notWritten_ < reads_)
        return; // the recordings still under way finish first
    finished_ = true;
    link_.stop();
    Q_EMIT done(notWritten_ == 0 ? kExitOk : kExitFailed);
}

} // namespace qln
