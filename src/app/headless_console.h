#pragma once
// `qlnconsole --headless`: the console core without windows. Every
// status-line message becomes a line on standard output ("date time - text"),
// and so do the connection events, the nozzle states, every login, logoff
// and refusal, and the wireless network's state ("# ..."), for scripts and
// quick checks.
//
// A lost or refused link never ends the run: the link keeps trying with
// growing pauses and says so ("reconectando em N s (tentativa K)" with the
// reason). A connection given up for a reason no attempt can mend (a port
// this user may not open, an address refused) ends it, and so does a
// fuelling that could not be stored: finished() carries an exit code that
// tells why, and the reason goes to the error stream, so that a supervisor
// sees the failure.
//
// SIGINT and SIGTERM stop the run cleanly: the exchange under way is
// abandoned, the link closed, every output file is already whole (lines are
// written and flushed one by one), a logoff asked with --logoff still gets
// kStopLogoffMs to be answered, and the program ends with kExitStopped.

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
        kExitStopped = 0,           // stopped by SIGINT or SIGTERM, everything kept
    };
    // How long a stop waits for a logoff under way to be answered.
    static constexpr int kStopLogoffMs = 5000;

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
    // A fuelling that could not be stored ends the run with
    // kExitFuellingNotStored (a file: a supervisor restarts it) unless told
    // to go on (a database: the fuelling stays on the device and is read
    // again on the next cycle).
    void setEndOnNotStored(bool on) { endOnNotStored_ = on; }
    // SIGINT or SIGTERM: ends the run cleanly (see above).
    void stop(int signalNumber);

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
    void stopNow();

    ConsoleCore& core_;
    QTextStream& out_;
    QTextStream* err_ = nullptr;
    bool finished_ = false;
    bool endOnNotStored_ = true;
    bool logoffWanted_ = false;
    bool stopping_ = false;
    bool nozzleLinePending_ = false;
    QString lastNozzleLine_;
    WirelessNetwork* wireless_ = nullptr;
    QString lastWirelessLine_;
};

} // namespace qln
