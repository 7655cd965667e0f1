#pragma once
// `qlnconsole --headless`: the console core without windows. Every
// status-line message becomes a line on standard output ("date time - text"),
// and so do the connection events and the nozzle states ("# ..."), for
// scripts and quick checks.

#include "link/link_ui.h"
#include "session/console_core.h"
#include "session/session_ports.h"

#include <QObject>
#include <QTextStream>

namespace qln {

class HeadlessConsole : public QObject, public StatusLine, public LinkUi, public SessionUi {
    Q_OBJECT
public:
    HeadlessConsole(ConsoleCore& core, QTextStream& out, QObject* parent = nullptr);
    ~HeadlessConsole() override;

    // The nozzle states as one character each, nozzle 1 first, up to the
    // last nozzle that is configured ('-' before the first status reply).
    static QString nozzleLine(const NozzleTable& table);

    // StatusLine
    void showStatusMessage(const QString& text, std::uint32_t rgb, int durationMs, int fontSize = 0) override;
    // LinkUi
    void setPortLabel(const QString& text) override;
    void serialPortStuck(const QString& text) override;
    // SessionUi
    void linkUp() override;
    void serialPortFailed() override;
    void identified(const Identification& id, bool newDevice) override;

private:
    void say(const QString& text);
    void nozzlesChanged();

    ConsoleCore& core_;
    QTextStream& out_;
    bool nozzleLinePending_ = false;
    QString lastNozzleLine_;
};

} // namespace qln
