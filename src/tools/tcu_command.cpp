/*
 * Runs a TcuLink for a command-line call: each tag read is printed to out and counted, link
 * messages go to err, and done is emitted with an exit code. When recording into a session, done
 * waits until each read's recording has ended or been dropped. A link failure ends the run with
 * the failure code, and finished_ keeps done from being emitted twice; call recordInto before
 * start.
 */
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
        // A failure ends the run at once, whatever was read before.
        if (finished_)
            return;
        finished_ = true;
        Q_EMIT done(kExitFailed);
    });
}

// Two hex digits, upper-cased: "a3" gives permission 'A' and type '3'.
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
    // Each recording ends with its own answer: written only when the
    // concentrator accepted that very write.
    connect(&link_, &TcuLink::recordingEnded, this, [this](const QString&, bool written, const QString& text) {
        if (written) {
            ++written_;
        } else {
            ++notWritten_;
            if (!text.isEmpty())
                err_ << "qlnconsole: TCU: " << text.trimmed() << Qt::endl;
        }
        checkDone();
    });
}

void TcuCommand::start()
{
    link_.start();
}

void TcuCommand::checkDone()
{
    // A count of zero or less never finishes by count; only a failure ends such a run.
    if (finished_ || count_ <= 0 || reads_ < count_)
        return;
    // With a session, it waits until as many recordings have ended, written or not, as tags were
    // read.
    if (session_ && written_ + notWritten_ < reads_)
        return; // the recordings still under way finish first
    finished_ = true;
    link_.stop();
    // Succeeds only when no recording failed or was dropped; without a session notWritten_ stays
    // 0.
    Q_EMIT done(notWritten_ == 0 ? kExitOk : kExitFailed);
}

} // namespace qln
