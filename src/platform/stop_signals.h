#pragma once
// SIGINT and SIGTERM as a Qt signal: a run without windows (a collection, a
// download) stops cleanly between two events instead of dying in the middle
// of a write. The handlers only write the signal's number into a pipe; a
// socket notifier on the UI thread reads it and emits stopRequested().
//
// The first stop request is handed to whoever listens; a second one (the
// operator insisting, or the listener stuck) ends the program at once with
// 128 + the signal's number, as the shell reports a killed program.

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
