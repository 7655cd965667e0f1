#pragma once
// Fuellings another reader took: when the fuelling read shows that records
// were skipped (another console on the same channel moved the device's read
// pointer past them), the device's fuelling record file is read and every
// fuelling of it that the database lacks is stored, exactly once: a line of
// the file carries no raw record, so it is matched on its serial number,
// record number, date, time, nozzle, volume and amount against what is
// stored. `--reconcile` does the same on demand for the whole file.
//
// Over a serial line, where the file takes long, the recovery waits for an
// idle moment (no operator request waiting, no fuelling waiting for its
// store) and can be cancelled.

#include "records/fuelling_writer.h"
#include "records/record_files.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <set>

namespace qln {

class Session;
class StoredFuellings;

class FuellingRecovery : public QObject {
    Q_OBJECT
public:
    // How often a serial line is looked at for an idle moment.
    static constexpr int kIdleCheckMs = 2000;

    FuellingRecovery(Session& session, FuellingWriter& writer, StoredFuellings& sink, QObject* parent = nullptr);

    // Recovers records `first`..`last` (wrapping at 9999) at the next
    // moment the link allows; several gaps are recovered by one file.
    void recover(int first, int last);
    // The whole file, as --reconcile asks: every fuelling the database lacks.
    void reconcile();
    // Drops a recovery that has not started (one that runs ends by itself,
    // its lines not stored).
    void cancel();
    bool pending() const { return wanted_ || running_; }

Q_SIGNALS:
    // A sentence for the operator (the status line, standard error).
    void said(const QString& text);
    // A recovery ended: `added` fuellings stored, `inFile` lines read.
    void finished(int added, int inFile, bool complete);

private:
    void tryStart();
    void transferFinished(char kind, int rows, bool complete);

    Session& session_;
    FuellingWriter& writer_;
    StoredFuellings& sink_;
    RecordFiles files_;
    QTimer idle_;
    std::set<int> missing_; // record numbers wanted; empty with all_
    bool all_ = false;
    bool wanted_ = false;
    bool running_ = false;
    bool cancelled_ = false;
};

} // namespace qln
