#pragma once
// Fuellings collected into a database without windows:
// `--live-fuellings TARGET` for the one station of --connect, and
// `--stations FILE` for many stations in one process, each with its own
// console core (link, clock, session), all into the same database through
// one writer thread. A station whose link fails is connected again after a
// pause and never stops the others, nor does a database that waits: each
// station's fuellings wait on its device while it goes on polling. Its lines
// on standard error begin with its name, one when its state changes.

#include "app/connect_target.h"
#include "app/fuelling_recovery.h"
#include "app/stations_file.h"
#include "platform/clock.h"
#include "records/fuelling_writer.h"
#include "records/live_fuellings.h"
#include "records/stored_fuellings.h"
#include "session/console_core.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QObject>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace qln {

// Connects a console core to a target (a serial port is that port only).
void connectCore(ConsoleCore& core, const ConnectTarget& target);

// --live-fuellings TARGET for a database: every fuelling the session reads
// is committed before its increment, then shown in `list`.
class LiveStore : public QObject {
    Q_OBJECT
public:
    explicit LiveStore(QObject* parent = nullptr) : QObject(parent) { }
    // Exit codes when it cannot start: a wrong address (2), a database that
    // cannot be opened, created or written (6).
    enum ExitCode { kUsage = 2, kNoStore = 6 };
    // Opens the database and becomes the session's sink; an exit code with
    // the reason on `err` when it cannot.
    // `recover`: skipped fuellings are recovered from the device's record
    // file (headless only: the Files window owns the file reader);
    // `reconcile`: the whole file is checked once the device answered.
    std::optional<int> start(const QString& target, ConsoleCore& core, LiveFuellings& list, QTextStream& err,
                             bool recover = false, bool reconcile = false);
    FuellingWriter& writer() { return writer_; }
    StoredFuellings* sink() { return sink_.get(); }

private:
    FuellingWriter writer_;
    std::unique_ptr<StoredFuellings> sink_;
    std::unique_ptr<FuellingRecovery> recovery_;
    QString lastNotStored_;
};

// One station of --stations.
class CollectedStation : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 5000;
    // A message said again within this time is not printed again.
    static constexpr qint64 kRepeatQuietMs = 60000;
    // Traffic lines kept in memory per station (nothing shows them).
    static constexpr int kHeadlessLogLines = 20;

    CollectedStation(StationEntry entry, FuellingWriter& writer, QTextStream& err, bool reconcile = false,
                     QObject* parent = nullptr);
    // Writes this station's traffic to `path`; false when it cannot.
    bool setTrafficLog(const QString& path);
    void start();
    // Closes the link for good (a stop of the whole run).
    void stop();
    const StationEntry& entry() const { return entry_; }
    ConsoleCore& core() { return *core_; }
    StoredFuellings& sink() { return *sink_; }

private:
    void say(const QString& text);
    // Says `text` unless it is what was said last, less than a minute ago.
    void sayChanged(const QString& text);
    void retryLater(const QString& why);

    StationEntry entry_;
    QString lastSaid_;
    qint64 lastSaidAt_ = 0;
    QString device_;
    QTextStream& err_;
    SteadyClock clock_;
    std::unique_ptr<ConsoleCore> core_;
    std::unique_ptr<StoredFuellings> sink_;
    std::unique_ptr<FuellingRecovery> recovery_;
    QTimer retry_;
};

// --stations FILE: every station of the file, all into `target`.
class StationsCommand : public QObject {
    Q_OBJECT
public:
    // Exit codes: a wrong command line (2); a database that cannot be
    // opened, created or written at start (6); stopped (0).
    enum ExitCode { kUsage = 2, kNoStore = 6 };
    StationsCommand(QTextStream& err, QObject* parent = nullptr);
    // Reads the file and opens the database; an exit code when it cannot
    // run, nothing when the stations are started.
    std::optional<int> start(const QString& stationsFile, const QString& target,
                             const QString& trafficLogFolder = QString(), bool reconcile = false);
    // Every station's link closed; nothing is read any more.
    void stop();
    const std::vector<std::unique_ptr<CollectedStation>>& stations() const { return stations_; }

private:
    QTextStream& err_;
    FuellingWriter writer_;
    std::vector<std::unique_ptr<CollectedStation>> stations_;
};

// The command line of this file's jobs: --stations FILE (with
// --live-fuellings naming the database) and --export fuellings --from-store
// TARGET [--since DD/MM/AAAA] [--until DD/MM/AAAA] --out FILE.csv.
class CollectorCli {
public:
    // Adds the options to `cli`.
    explicit CollectorCli(QCommandLineParser& cli);
    // True for an argument that makes the run one without windows.
    static bool headless(const QByteArray& argument);
    // The jobs of the command line with these ones counted (--stations
    // with --live-fuellings is one job).
    QStringList jobs(QStringList others) const;
    // Runs a job of these options when one was asked for (an exit code);
    // nothing when none was.
    std::optional<int> run(const QString& exportKind, const QString& out, const QString& live, QTextStream& err,
                           const QString& trafficLog = QString(), bool reconcile = false) const;

private:
    QCommandLineParser& cli_;
    QCommandLineOption stations_, fromStore_, since_, until_;
};

} // namespace qln
