#pragma once
// SIGINT and SIGTERM as a Qt signal: a run without windows (a collection, a
// download) stops cleanly between two events instead of dying in the middle
// of a write. The handlers only write the signal's number into a pipe; a
// socket notifier on the UI thread reads it and emits stopRequested().
//
// The first stop request is handed to whoever listens; a second one (the
// operator insisting, or the listener stuck) ends the program at once, from
// the signal handler itself, with 128 + the signal's number (130 for SIGINT,
// 143 for SIGTERM), as the shell reports a killed program: even an event loop
// that never comes back to read the pipe cannot keep the program alive.

#include <QObject>

class QSocketNotifier;

namespace qln {

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once (on the first call) and returns the one
    // object that tells of them; nullptr when the pipe cannot be made.
    static StopSignals* install();

    // How many stop requests arrived so far.
    int requests() const { return requests_; }

Q_SIGNALS:
    void stopRequested(int signalNumber);

private:
    StopSignals();
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
    int requests_ = 0;
};

} // namespace qln
