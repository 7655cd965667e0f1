#pragma once
// `qlnconsole --connect TARGET --export KIND [--last N] --out FILE.csv`:
// reads one record file from the concentrator and writes the CSV file the
// Files window saves for that grid. Progress goes to standard error; the
// exit code tells how it ended (ExitCode).

#include "records/record_files.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTextStream>
#include <QTimer>

namespace qln {

class ConsoleCore;

class ExportCommand : public QObject {
    Q_OBJECT
public:
    enum ExitCode {
        kComplete = 0,    // the end-of-file line came and the file is written
        kNoDevice = 1,    // the transfer never started (no connection, no answer)
        kUsage = 2,       // wrong options
        kIncomplete = 3,  // the file ended without its end-of-file line
        kWriteFailed = 4, // the CSV file could not be written
    };

    // `startTimeoutMs`: how long the connection and the request may take
    // before the transfer starts.
    ExportCommand(ConsoleCore& core, char kind, int count, QString outPath, QTextStream& err,
                  int startTimeoutMs = 60000, QObject* parent = nullptr);

    // Checks the options of the command line; an empty text when they fit.
    static QString checkOptions(const QString& kindName, const QString& last, const QString& out, char* kind,
                                int* count);

    // Asks for the file (the session picks the request once connected).
    void start();
    RecordFiles& files() { return files_; }

Q_SIGNALS:
    void done(int exitCode);

private:
    void progress(char kind, int rows, qint64 bytes);
    void finished(char kind, int rows, bool complete);
    void fail(int code, const QString& text);
    void finish(int code);

    ConsoleCore& core_;
    RecordFiles files_;
    char kind_;
    int count_;
    QString out_;
    QTextStream& err_;
    QTimer startDeadline_;
    QElapsedTimer lastProgress_;
    bool started_ = false;
    bool over_ = false;
};

} // namespace qln
