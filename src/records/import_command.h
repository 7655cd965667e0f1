#pragma once
// `qlnconsole --connect TARGET --import-identifiers FILE`: checks the whole
// identifier file, writes it to the concentrator line by line with the
// progress on standard error ("linha n de N: result") and ends with the
// summary. The exit code tells how it ended (ExitCode).

#include "records/identifier_import_job.h"

#include <QObject>
#include <QTextStream>
#include <QTimer>

namespace qln {

class ConsoleCore;

class ImportIdentifiersCommand : public QObject {
    Q_OBJECT
public:
    enum ExitCode {
        kComplete = 0, // every line written
        kNoDevice = 1, // the import never started (no connection, no answer)
        kUsage = 2,    // wrong options
        kStopped = 3,  // the device stopped answering before the end of the file
        kRefused = 4,  // the device refused one line or more
        kBadFile = 5,  // the file could not be read or has bad lines; nothing written
    };

    ImportIdentifiersCommand(ConsoleCore& core, QString path, QTextStream& err, int startTimeoutMs = 60000,
                             QObject* parent = nullptr);

    // Reads and checks the file and asks for the import; false (and done()
    // follows) when the file is refused.
    bool start();

Q_SIGNALS:
    void done(int exitCode);

private:
    void fail(int code, const QString& text);
    void finish(int code);

    ConsoleCore& core_;
    IdentifierImportJob job_;
    QString path_;
    QTextStream& err_;
    QTimer startDeadline_;
    bool started_ = false;
    bool over_ = false;
};

} // namespace qln
