#pragma once
// Fuellings collected into a database without windows:
// `--live-fuellings TARGET` for the one station of --connect, and
// `--stations FILE` for many stations in one process, each with its own
// console core (link, clock, session), all into the same database. A station
// whose link fails is connected again after a pause and never stops the
// others; its lines on standard error begin with its name.

#include "app/connect_target.h"
#include "app/stations_file.h"
#include "platform/clock.h"
#include "records/fuelling_db.h"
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
    // Opens the database and becomes the session's sink; false with the
    // reason on `err`.
    bool start(const QString& target, ConsoleCore& core, LiveFuellings& list, QTextStream& err);
    FuellingDb& db() { return db_; }
    StoredFuellings* sink() { return sink_.get(); }

private:
    FuellingDb db_;
    std::unique_ptr<StoredFuellings> sink_;
};

// One station of --stations.
class CollectedStation : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 5000;

    CollectedStation(StationEntry entry, FuellingDb& db, QTextStream& err, QObject* parent = nullptr);
    void start();
    // Closes the link for good (a stop of the whole run).
    void stop();
    const StationEntry& entry() const { return entry_; }
    ConsoleCore& core() { return *core_; }
    StoredFuellings& sink() { return *sink_; }

private:
    void say(const QString& text);
    void retryLater(const QString& why);

    StationEntry entry_;
    QTextStream& err_;
    SteadyClock clock_;
    std::unique_ptr<ConsoleCore> core_;
    std::unique_ptr<StoredFuellings> sink_;
    QTimer retry_;
};

// --stations FILE: every station of the file, all into `target`.
class StationsCommand : public QObject {
    Q_OBJECT
public:
    enum ExitCode { kUsage = 2, kNoStore = 1 };
    StationsCommand(QTextStream& err, QObject* parent = nullptr);
    // Reads the file and opens the database; an exit code when it cannot
    // run, nothing when the stations are started.
    std::optional<int> start(const QString& stationsFile, const QString& target);
    // Every station's link closed; nothing is read any more.
    void stop();
    const std::vector<std::unique_ptr<CollectedStation>>& stations() const { return stations_; }

private:
    QTextStream& err_;
    FuellingDb db_;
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
    std::optional<int> run(const QString& exportKind, const QString& out, const QString& live, QTextStream& err) const;

private:
    QCommandLineParser& cli_;
    QCommandLineOption stations_, fromStore_, since_, until_;
};

} // namespace qln
