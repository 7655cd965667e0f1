#pragma once
// `qlnconsole --headless`: the console core without windows. Every
// status-line message becomes a line on standard output ("date time - text"),
// and so do the connection events, the nozzle states, every login, logoff
// and refusal, and the wireless network's state ("# ..."), for scripts and
// quick checks.

#include "session/console_core.h"

#include <QObject>
#include <QTextStream>

namespace qln {

class WirelessNetwork;

class HeadlessConsole : public QObject {
    Q_OBJECT
public:
    HeadlessConsole(ConsoleCore& core, QTextStream& out, QObject* parent = nullptr);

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

private:
    void say(const QString& text);
    void serialPortStuck(const QString& text);
    void identified(const Identification& id, bool newDevice);
    void nozzlesChanged();
    void certificatePrompt();
    void wirelessChanged();

    ConsoleCore& core_;
    QTextStream& out_;
    bool nozzleLinePending_ = false;
    QString lastNozzleLine_;
    WirelessNetwork* wireless_ = nullptr;
    QString lastWirelessLine_;
};

} // namespace qln
