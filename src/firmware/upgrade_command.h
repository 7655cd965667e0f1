#pragma once
// `qlnconsole --connect TARGET --upgrade FILE.bin [--boot-key HEX8]`: loads
// the boot file, checks it against the device once it is identified, sends
// it with progress on standard error, and ends with 0 only after the device
// acknowledged the end of the image. A failure is never retried here: the
// failure question is answered "no" and the exit code says what happened.

#include "firmware/firmware_transfer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace qln {

class ConsoleCore;

class UpgradeCommand : public QObject {
    Q_OBJECT
public:
    enum ExitCode {
        kDone = 0,     // the device acknowledged the end
        kFailed = 1,   // refused, silent, interrupted
        kUsage = 2,    // wrong options
        kBadFile = 3,  // the file cannot be read or does not fit the device
        kNoDevice = 4, // no connection or no identification in time
    };

    // `serverVersion`: the wireless server's version once known (0 before);
    // a tagged file waits for it a while so that its blocks carry the right
    // form.
    UpgradeCommand(ConsoleCore& core, FirmwareTransfer& transfer, QString path, QTextStream& err,
                   std::function<int()> serverVersion = {}, int startTimeoutMs = 60000, QObject* parent = nullptr);

    // Reads the file now (kBadFile when it cannot be read) and waits for the
    // device.
    void start();

Q_SIGNALS:
    void done(int exitCode);

private:
    void identified();
    void tryStart();
    void progress(qint64 done, qint64 total, int percent);
    void finish(int code, const QString& text = {});

    ConsoleCore& core_;
    FirmwareTransfer& transfer_;
    QString path_;
    QTextStream& err_;
    std::function<int()> serverVersion_;
    QByteArray file_;
    QTimer deadline_;
    QTimer serverWait_;
    QElapsedTimer clock_;
    QElapsedTimer lastLine_;
    bool loaded_ = false;
    bool started_ = false;
    bool over_ = false;
    int lastPercent_ = -1;
};

} // namespace qln
