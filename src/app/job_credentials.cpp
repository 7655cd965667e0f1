/*
 * Wraps a job with an optional certificate and an optional logoff. prepare() loads the certificate
 * before the job starts. finish() either passes the job's code straight to `exit` or, with a
 * logoff, asks the device for it, reconnects when needed and waits for an answer or for the
 * kLogoffWaitMs deadline. logoffDone() is the single end of that wait: it closes the link and
 * calls the stored exit with the resulting code.
 */
#include "app/job_credentials.h"

#include "session/certificate_manager.h"
#include "session/console_core.h"
#include "session/procedures/certificate_login.h"

namespace qln {

JobCredentials::JobCredentials(ConsoleCore& core, QTextStream& err, QString certificatePath, bool logoff,
                               std::function<void()> reconnect, QObject* parent)
    : QObject(parent), core_(core), err_(err), certificatePath_(std::move(certificatePath)), logoff_(logoff),
      connect_(std::move(reconnect))
{
    deadline_.setSingleShot(true);
    deadline_.setInterval(kLogoffWaitMs);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        err_ << "qlnconsole: o concentrador não respondeu ao logoff" << Qt::endl;
        logoffDone(false);
    });
    CertificateLogin& login = core_.session().certificateLogin();
    QObject::connect(&login, &CertificateLogin::logoffAccepted, this, [this] { logoffDone(true); });
    QObject::connect(&login, &CertificateLogin::logoffRefused, this, [this] {
        err_ << "qlnconsole: o concentrador recusou o logoff" << Qt::endl;
        logoffDone(false);
    });
}

bool JobCredentials::prepare()
{
    // Without a certificate path there is nothing to load, and the job may start.
    if (certificatePath_.isEmpty())
        return true;
    QString said;
    // The last status message said while loading is kept as the reason for a failure; the
    // connection is removed before `said` goes out of scope.
    const QMetaObject::Connection c =
        QObject::connect(&core_.session(), &Session::statusMessage, this, [&said](const QString& t) { said = t; });
    const bool ok = core_.certificates().loadFile(certificatePath_);
    QObject::disconnect(c);
    if (ok)
        err_ << "qlnconsole: certificado carregado; o login vem antes da tarefa" << Qt::endl;
    else
        err_ << "qlnconsole: --certificate " << certificatePath_ << ": " << said << Qt::endl;
    return ok;
}

void JobCredentials::finish(int code, std::function<void(int)> exit)
{
    if (!logoff_) {
        exit(code);
        return;
    }
    // A second finish while a logoff is awaited is ignored, keeping the first code and exit.
    if (waiting_)
        return;
    // The job has closed its link: the device is reached again for the
    // logoff alone.
    waiting_ = true;
    jobCode_ = code;
    exit_ = std::move(exit);
    err_ << "qlnconsole: logoff pedido; aguardando o concentrador" << Qt::endl;
    core_.certificates().logoff(true);
    // The link is opened again only when it is down and a reconnect function was given; otherwise
    // only a connection still open can carry the answer before the deadline.
    if (!core_.session().connected() && connect_)
        connect_();
    deadline_.start();
}

void JobCredentials::logoffDone(bool ok)
{
    if (!waiting_)
        return;
    waiting_ = false;
    // waiting_ is cleared and the deadline stopped, so a late answer or a timeout after this does
    // nothing.
    deadline_.stop();
    core_.disconnectLink();
    if (ok)
        err_ << "qlnconsole: logoff executado" << Qt::endl;
    // A non-zero job code wins; otherwise 0 for an accepted logoff and 1 for a refused or
    // unanswered one: job 4 with a refused logoff gives 4, job 0 with a timeout gives 1.
    const int code = jobCode_ != 0 ? jobCode_ : ok ? 0 : 1;
    if (exit_)
        exit_(code);
}

} // namespace qln
