#pragma once
// `qlnconsole --discover [SECONDS]`: runs discovery for a while on the given
// interfaces and prints the devices found as a table, for scripts and for a
// quick look at a network.

#include <QStringList>

class QTextStream;

namespace qln {

constexpr int kDefaultDiscoverSeconds = 3;

// Runs the event loop for `seconds` (at least 1) while discovery runs on
// `interfaces`, then prints the table to `out`; problems go to `err` (or to
// `out` when no `err` is given). Returns 0 when discovery ran, 1 when it
// could not (no interface given, or the socket never opened).
int runDiscoverCommand(int seconds, const QStringList& interfaces, QTextStream& out, QTextStream* err = nullptr);

// The same with the time in milliseconds and the ports to use (tests).
int runDiscoverCommandMs(int milliseconds, const QStringList& interfaces, QTextStream& out, QTextStream* err,
                         quint16 bindPort, quint16 devicePort);

// The table as printed: one header line, one line per device, columns padded
// to their widest text and separated by two spaces.
class NetTracker;
QString discoverTable(const NetTracker& tracker);

} // namespace qln
