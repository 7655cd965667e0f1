/*
 * Runs a throwaway PostgreSQL server for tests. start() finds the binaries, makes a temporary
 * folder with a socket subfolder, creates the data folder with initdb, launches the server through
 * startServer() and creates the database. Every tool goes through run(), which switches to the
 * postgres user when the process is root and puts the failing tool's name and output in error().
 * socketFolder(), url() and sql() read the folder that start() made, so they belong after a
 * successful start(). stop() shuts the server down while the folder exists and then deletes the
 * folder, and the destructor calls it.
 */
#pragma once
// A private PostgreSQL cluster for a test binary: initdb and pg_ctl of the
// installed server, run as the `postgres` user when the tests run as root
// (the server refuses root), listening only on a socket in a temporary
// folder. Stopped and removed by stop() or the destructor.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>

namespace qln::test {

class PgCluster {
public:
    // Tries the installed major versions from 17 down to 13 and returns the first bin folder
    // holding both initdb and pg_ctl, so the newest one wins. An empty string means none was
    // found, which available() reports as false.
    static QString binFolder()
    {
        for (const char* v : {"17", "16", "15", "14", "13"}) {
            const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(QLatin1String(v));
            if (QFile::exists(dir + QStringLiteral("/initdb")) && QFile::exists(dir + QStringLiteral("/pg_ctl")))
                return dir;
        }
        return {};
    }
    static bool available() { return !binFolder().isEmpty(); }

    ~PgCluster() { stop(); }

    // Creates and starts the cluster with a database `qln`; the reason in
    // `error()` when it failed.
    bool start()
    {
        bin_ = binFolder();
        if (bin_.isEmpty()) {
            error_ = QStringLiteral("no PostgreSQL server binaries");
            return false;
        }
        // QTemporaryDir replaces XXXXXX with a unique suffix; resetting dir_ deletes the whole
        // folder, data and log included.
        dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/qln-pg-XXXXXX"));
        if (!dir_->isValid())
            return failed(QStringLiteral("no temporary folder"));
        // The socket gets its own subfolder, passed to the server with -k and to the clients with
        // -h.
        QDir(dir_->path()).mkdir(QStringLiteral("sock"));
        // run() switches to postgres when the process is root, so the folder must belong to that
        // user before initdb writes into it.
        if (::geteuid() == 0) {
            if (QProcess::execute(QStringLiteral("chown"),
                                  {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), dir_->path()})
                != 0)
                return failed(QStringLiteral("chown failed"));
        }
        // Trust authentication lets createdb and psql connect as postgres without a password;
        // --no-sync skips the final flush to disk.
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-A"), QStringLiteral("trust"),
                                            QStringLiteral("-U"), QStringLiteral("postgres"),
                                            QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8")}))
            return false;
        if (!startServer())
            return false;
        return run(QStringLiteral("createdb"), {QStringLiteral("-h"), socketFolder(), QStringLiteral("-U"),
                                                QStringLiteral("postgres"), QStringLiteral("qln")});
    }
    bool startServer()
    {
        // -w makes pg_ctl wait until the server accepts connections. The -o options put the socket
        // in the socket folder, an empty listen_addresses turns TCP off, and -F turns fsync off.
        // running_ is true only when pg_ctl succeeded.
        running_ =
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), data(), QStringLiteral("-w"), QStringLiteral("-l"),
                 dir_->path() + QStringLiteral("/log"), QStringLiteral("-o"),
                 QStringLiteral("-k %1 -c listen_addresses='' -F").arg(socketFolder()), QStringLiteral("start")});
        return running_;
    }
    bool stopServer()
    {
        // running_ is cleared before the stop command, so neither stop() nor the destructor tries
        // a failed stop again.
        if (!running_)
            return true;
        running_ = false;
        // Fast mode ends open sessions instead of waiting for them to close.
        return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-w"), QStringLiteral("-m"),
                                              QStringLiteral("fast"), QStringLiteral("stop")});
    }
    void stop()
    {
        // dir_ is null before start() and after a first stop(), so a second call or the destructor
        // sends nothing more.
        if (dir_)
            stopServer();
        dir_.reset();
    }
    // Runs one statement with psql as the server's superuser.
    bool sql(const QString& statement, const QString& database = QStringLiteral("qln"))
    {
        // ON_ERROR_STOP=1 makes psql exit with a nonzero code when the statement fails, which
        // run() turns into false and an error() text.
        return run(QStringLiteral("psql"),
                   {QStringLiteral("-h"), socketFolder(), QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("-d"), database, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-q"), QStringLiteral("-c"), statement});
    }

    QString socketFolder() const { return dir_->path() + QStringLiteral("/sock"); }
    // The target of the console for database `db`.
    QString url(const QString& db = QStringLiteral("qln")) const
    {
        // A host parameter that is a folder path makes libpq connect through the Unix socket in
        // that folder.
        return QStringLiteral("postgresql://postgres@/%1?host=%2").arg(db, socketFolder());
    }
    const QString& error() const { return error_; }

private:
    QString data() const { return dir_->path() + QStringLiteral("/data"); }
    bool failed(const QString& why)
    {
        error_ = why;
        return false;
    }
    // Uses the tool from the chosen bin folder and otherwise searches PATH. Output and errors are
    // merged into one channel, so error() holds everything the tool printed. A timeout after 60
    // seconds, a crash or a nonzero exit code all count as failure.
    bool run(const QString& tool, const QStringList& args)
    {
        QString program = bin_ + QLatin1Char('/') + tool;
        if (!QFile::exists(program))
            program = QStandardPaths::findExecutable(tool);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (::geteuid() == 0) {
            p.setProgram(QStringLiteral("runuser"));
            p.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program}
                           + args);
        } else {
            p.setProgram(program);
            p.setArguments(args);
        }
        p.setWorkingDirectory(QStringLiteral("/tmp"));
        p.start();
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return failed(tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()));
        return true;
    }

    QString bin_;
    // Owns the temporary folder; while it is set, stop() still has a cluster to clean up.
    std::unique_ptr<QTemporaryDir> dir_;
    QString error_;
    // Set by startServer() and cleared by stopServer(); it decides whether a stop command is sent.
    bool running_ = false;
};

} // namespace qln::test
