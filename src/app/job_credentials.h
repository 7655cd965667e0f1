#pragma once
// What every command-line job that connects does around its own work: the
// certificate given with --certificate is read before anything connects (a
// file that is no certificate ends the run with exit code 2) and logged in
// with first (the picker puts the certificate before any other request);
// with --logoff the job's device is logged off once the job has ended, and
// the run ends only then. A job's own failure keeps its exit code; a logoff
// that fails after a job that succeeded ends the run with 1.

#include <QObject>
#include <QString>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace qln {

class ConsoleCore;

class JobCredentials : public QObject {
    Q_OBJECT
public:
    static constexpr int kLogoffWaitMs = 30000;

    // `reconnect` starts (or starts again) the connection to the job's device.
    JobCredentials(ConsoleCore& core, QTextStream& err, QString certificatePath, bool logoff,
                   std::function<void()> reconnect, QObject* parent = nullptr);

    // Before the job starts: loads the certificate when one was given. False
    // (the reason said on `err`) when the file is no certificate.
    bool prepare();
    // The job ended with `code`: `exit` is called with the run's exit code,
    // after the logoff when one was asked for.
    void finish(int code, std::function<void(int)> exit);

private:
    void logoffDone(bool ok);

    ConsoleCore& core_;
    QTextStream& err_;
    QString certificatePath_;
    bool logoff_ = false;
    std::function<void()> connect_;
    std::function<void(int)> exit_;
    int jobCode_ = 0;
    bool waiting_ = false;
    QTimer deadline_;
};

} // namespace qln
