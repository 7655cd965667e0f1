#pragma once
// `qlnconsole --connect TARGET --info`: connects, waits for the device's
// identification and one whole poll cycle, then writes what the information
// window and the diagnostics window show: the information groups as
// "caption value" lines, and the 48 positions as tab-separated columns, for
// scripts. Progress goes to standard error; the exit code tells how it ended.

#include "views/diag_panels.h"
#include "views/info_sheet.h"

#include <QObject>
#include <QTextStream>
#include <QTimer>

namespace qln {

class ConsoleCore;

class InfoCommand : public QObject {
    Q_OBJECT
public:
    enum ExitCode {
        kComplete = 0, // identified and polled once: everything written
        kNoDevice = 1, // no connection, no answer, or no whole cycle in time
    };

    InfoCommand(ConsoleCore& core, QTextStream& out, QTextStream& err, int timeoutMs = 60000,
                QObject* parent = nullptr);

    void start();

    // The information groups: a "[title]" line, then "caption value" lines.
    static QString sheetText(const QList<InfoGroup>& groups, const InfoSheet& sheet);
    // The positions: a heading line and one tab-separated line each.
    static QString panelsText(const DiagnosticsPanels& panels);

Q_SIGNALS:
    void done(int exitCode);

private:
    void stateChanged(int state);
    void fail(const QString& text);
    void finish(int code);

    ConsoleCore& core_;
    QTextStream& out_;
    QTextStream& err_;
    DiagnosticsPanels panels_;
    QTimer deadline_;
    bool identified_ = false;
    bool diagnosticsSeen_ = false;
    bool over_ = false;
};

} // namespace qln
