/*
 * Runs one command-line identifier import and turns how it ended into one exit code. The
 * constructor connects the job's progress and end, the session's serial failure and the link
 * giving up to fail() or finish(). start() asks the job to begin and arms a deadline that only the
 * first progress line stops. fail() and the ended handler both check and set over_, so whichever
 * comes first decides the code and any later one is ignored. finish() defers the teardown and
 * done() to the event loop.
 */
#include "records/import_command.h"

#include "session/console_core.h"

namespace qln {

ImportIdentifiersCommand::ImportIdentifiersCommand(ConsoleCore& core, QString path, QTextStream& err,
                                                   int startTimeoutMs, QObject* parent)
    : QObject(parent), core_(core), job_(core.session()), path_(std::move(path)), err_(err)
{
    // Single-shot: if no progress line arrives within startTimeoutMs after start(), the command
    // ends with kNoDevice.
    startDeadline_.setSingleShot(true);
    startDeadline_.setInterval(startTimeoutMs);
    connect(&startDeadline_, &QTimer::timeout, this,
            [this] { fail(kNoDevice, QStringLiteral("o concentrador não respondeu; nada foi gravado")); });
    connect(&job_, &IdentifierImportJob::progress, this,
            [this](int line, int total, const QString& result, std::uint32_t) {
                // started_ tells later endings apart: an incomplete end after any progress line is
                // kStopped, before one it is kNoDevice.
                started_ = true;
                startDeadline_.stop();
                err_ << IdentifierImportJob::progressText(line, total) << ": " << result << Qt::endl;
            });
    connect(&job_, &IdentifierImportJob::ended, this, [this](int, int refused, bool complete, const QString& summary) {
        if (over_)
            return;
        over_ = true;
        startDeadline_.stop();
        err_ << summary << Qt::endl;
        // A refused line is the device's own answer: it decides the code
        // whether or not the file ended.
        finish(refused > 0 ? kRefused : !complete ? (started_ ? kStopped : kNoDevice) : kComplete);
    });
    connect(&core_.session(), &Session::serialPortFailed, this,
            [this] { fail(kNoDevice, QStringLiteral("a porta serial não respondeu")); });
    // Ignored once a progress line has come; only a link lost before any line ends the command
    // here.
    connect(&core_.link(), &Link::connectionGivenUp, this, [this] {
        if (!started_)
            fail(kNoDevice, QStringLiteral("não foi possível conectar ao concentrador"));
    });
}

bool ImportIdentifiersCommand::start()
{
    const IdentifierImportJob::Start s = job_.start(path_);
    if (s != IdentifierImportJob::Start::Started) {
        fail(kBadFile, QStringLiteral("%1: %2").arg(path_, job_.lastError()));
        return false;
    }
    err_ << "importando " << job_.total() << " identificador(es) de " << path_ << "..." << Qt::endl;
    startDeadline_.start();
    return true;
}

void ImportIdentifiersCommand::fail(int code, const QString& text)
{
    if (over_)
        return;
    over_ = true;
    startDeadline_.stop();
    err_ << "qlnconsole: " << text << Qt::endl;
    finish(code);
}

void ImportIdentifiersCommand::finish(int code)
{
    // Out of the session's signal that brought the end.
    QTimer::singleShot(0, this, [this, code] {
        core_.session().forgetImport(&job_);
        core_.disconnectLink();
        Q_EMIT done(code);
    });
}

} // namespace qln
