#pragma once
// `qlnconsole --connect TARGET --import-config FILE`: checks the whole file,
// saves the concentrator's configuration as a backup, clears it and writes
// the file's positions, with progress and a summary on standard error. The
// exit code tells how it ended (ExitCode).

#include "records/config/config_import_job.h"
#include "records/record_files.h"

#include <QObject>
#include <QTextStream>
#include <QTimer>

namespace qln {

class ConsoleCore;

class ConfigImportCommand : public QObject {
    Q_OBJECT
public:
    enum ExitCode {
        kComplete = 0, // every position written and read back
        kNoDevice = 1, // nothing was sent: no connection, no answer, no backup
        kUsage = 2,    // wrong options
        kBadFile = 3,  // the file was refused: nothing was sent
        kStopped = 4,  // the import stopped part way
    };

    ConfigImportCommand(ConsoleCore& core, QString path, QTextStream& err, int startTimeoutMs = 60000,
                        QObject* parent = nullptr);

    // Where the backup goes (the device's working folder).
    void setBackupFolder(const QString& folder) { job_.setBackupFolder(folder); }
    // Reads and checks the file; false (and done()) when it is refused.
    bool start();
    ConfigImportJob& job() { return job_; }

Q_SIGNALS:
    void done(int exitCode);

private:
    void fail(int code, const QString& text);
    void finish(int code);

    ConsoleCore& core_;
    RecordFiles files_;
    ConfigImportJob job_;
    QString path_;
    QTextStream& err_;
    QTimer startDeadline_;
    bool over_ = false;
};

} // namespace qln
