/*
 * Runs a ConfigImportJob for the console and turns its outcome into an exit code. start loads and
 * checks the file, starts the job and arms a deadline. The first configuration transfer seen in
 * the Backup phase stops that deadline. Refusals, the deadline, session and link failures, and the
 * job's end all pass through fail or finish. These act once and emit done only after the link is
 * disconnected. Connection losses count only in the Backup phase; the job's own end reports any
 * later fault.
 */
#include "records/config/config_import_command.h"

#include "session/console_core.h"

namespace qln {

ConfigImportCommand::ConfigImportCommand(ConsoleCore& core, QString path, QTextStream& err, int startTimeoutMs,
                                         QObject* parent)
    : QObject(parent), core_(core), files_(core.session()), job_(core.session(), files_), path_(std::move(path)),
      err_(err)
{
    startDeadline_.setSingleShot(true);
    startDeadline_.setInterval(startTimeoutMs);
    connect(&startDeadline_, &QTimer::timeout, this,
            [this] { fail(kNoDevice, QStringLiteral("o concentrador não respondeu; nada foi enviado")); });
    connect(&files_, &RecordFiles::transferStarted, this, [this](char kind) {
        // Only a 'C' transfer during the backup shows the concentrator answered; other kinds leave
        // the deadline running.
        if (kind == 'C' && job_.phase() == ConfigImportJob::Phase::Backup) {
            startDeadline_.stop();
            err_ << "lendo a configuração atual para a cópia de segurança..." << Qt::endl;
        }
    });
    connect(&job_, &ConfigImportJob::backupSaved, this,
            [this](const QString& p) { err_ << "cópia de segurança salva em " << p << Qt::endl; });
    connect(&job_, &ConfigImportJob::progress, this, [this](int done, int total, int position) {
        err_ << "  posição " << (done + 1) << " de " << total << " (" << ConfigImportJob::positionName(position) << ")"
             << Qt::endl;
    });
    connect(&job_, &ConfigImportJob::logLine, this, [this](const QString& t) { err_ << "    " << t << Qt::endl; });
    connect(&job_, &ConfigImportJob::ended, this, [this](bool ok, const QString& summary) {
        // After an earlier failure the job's summary is not printed again.
        if (over_)
            return;
        err_ << summary << Qt::endl;
        // No backup path means nothing was written, so the exit is kNoDevice; with a backup, a
        // failed import is kStopped.
        if (!ok && job_.backupPath().isEmpty())
            fail(kNoDevice, summary);
        else if (!ok)
            fail(kStopped,
                 QStringLiteral("a importação não terminou; cópia de segurança em %1").arg(job_.backupPath()));
        else
            finish(kComplete);
    });
    connect(&core_.session(), &Session::connectedChanged, this, [this](bool up) {
        // Losing the connection counts only before writing starts; later losses reach the job's
        // own end.
        if (!up && job_.phase() == ConfigImportJob::Phase::Backup)
            fail(kNoDevice, QStringLiteral("a conexão com o concentrador caiu antes da importação; nada foi enviado"));
    });
    connect(&core_.session(), &Session::serialPortFailed, this,
            [this] { fail(kNoDevice, QStringLiteral("a porta serial não respondeu")); });
    connect(&core_.link(), &Link::connectionGivenUp, this, [this] {
        if (job_.phase() == ConfigImportJob::Phase::Backup)
            fail(kNoDevice, QStringLiteral("não foi possível conectar ao concentrador"));
    });
}

bool ConfigImportCommand::start()
{
    QString why;
    if (!job_.load(path_, &why)) {
        fail(kBadFile, QStringLiteral("%1: %2; nada foi enviado").arg(path_, why));
        return false;
    }
    err_ << path_ << ": " << job_.file().lines << " linhas, " << job_.order().size() << " posições" << Qt::endl;
    if (!job_.start()) {
        fail(kNoDevice, QStringLiteral("a leitura de arquivos está ocupada; nada foi enviado"));
        return false;
    }
    // Armed only after the job started, so a refused file never triggers the deadline message.
    startDeadline_.start();
    return true;
}

void ConfigImportCommand::fail(int code, const QString& text)
{
    if (over_)
        return;
    err_ << "qlnconsole: " << text << Qt::endl;
    finish(code);
}

void ConfigImportCommand::finish(int code)
{
    // Only the first end counts: a later fail or finish is ignored, and its code is lost.
    if (over_)
        return;
    over_ = true;
    startDeadline_.stop();
    // Out of the session's signal that brought the end.
    QTimer::singleShot(0, this, [this, code] {
        // The link is closed before done, so the receiver of done sees a disconnected core.
        core_.disconnectLink();
        Q_EMIT done(code);
    });
}

} // namespace qln
