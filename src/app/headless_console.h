#pragma once
// `qlnconsole --headless`: the console core without windows. Every
// status-line message becomes a line on standard output ("date time - text"),
// and so do the connection events, the nozzle states, every login, logoff
// and refusal, and the wireless network's state ("# ..."), for scripts and
// quick checks.
//
// A connection that is given up ends the run, and so does a fuelling that
// could not be stored: finished() carries an exit code that tells why, and
// the reason goes to the error stream, so that a supervisor sees the failure
// and can start the console again.

#include "session/console_core.h"

#include <QObject>
#include <QTextStream>

namespace qln {

class WirelessNetwork;

class HeadlessConsole : public QObject {
    Q_OBJECT
public:
    // Exit codes of the program.
    enum ExitCode {
        kExitOk = 0,
        kExitUsage = 2,             // the command line is wrong
        kExitPortStuck = 3,         // a serial port could not be released
        kExitConnectionFailed = 4,  // the connection was given up
        kExitFuellingNotStored = 5, // a fuelling could not be stored (it stays on the device)
    };

    HeadlessConsole(ConsoleCore& core, QTextStream& out, QTextStream* err = nullptr, QObject* parent = nullptr);

    // The nozzle states as one character each, nozzle 1 first, up to the
    // last nozzle that is configured ('-' before the first status reply).
    static QString nozzleLine(const NozzleTable& table);

    // A status-line message as a line of its own.
    void showStatusMessage(const QString& text);
    // The wireless network, listed by its engine as in the windows.
    WirelessNetwork& wireless() { return *wireless_; }
    // "rede wireless: " state, network id, frequency and devices listed.
    QString wirelessLine() const;

    // `--logoff`: logs off as soon as the device lets it, then ends the
    // program: 0 when the logoff was accepted, 1 when it was refused, never
    // answered or the connection was given up.
    void logoffThenQuit();

Q_SIGNALS:
    // The run is over (once): the program ends with `exitCode`.
    void finished(int exitCode);

private:
    void say(const QString& text);
    void finish(int exitCode, const QString& reason);
    void serialPortStuck(const QString& text);
    void identified(const Identification& id, bool newDevice);
    void nozzlesChanged();
    void certificatePrompt();
    void wirelessChanged();

    ConsoleCore& core_;
    QTextStream& out_;
    QTextStream* err_ = nullptr;
    bool finished_ = false;
    bool nozzleLinePending_ = false;
    QString lastNozzleLine_;
    WirelessNetwork* wireless_ = nullptr;
    QString lastWirelessLine_;
};

} // namespace qln
