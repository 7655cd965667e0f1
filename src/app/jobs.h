#pragma once
// The jobs of the command line, one row each: the option that asks for it,
// the options it reads, the object that runs it, whether it talks to the
// device and whether it runs without windows. Adding a job is adding a row
// (and its runner in jobs.cpp); the checks that concern every job (one job
// per run, a device to talk to) are made here from the table.
//
// Jobs that run alone (an export, an upgrade ...) end the program with their
// exit code. The others run beside the console, headless or with windows:
// `--live-fuellings`, `--tcu` and `--logoff`.

#include "app/options.h"

#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qln {

class ConsoleCore;
class HeadlessConsole;
class SteadyClock;

// What a job is given to run.
struct JobContext {
    JobContext(const ConsoleOptions& o, QTextStream& output, QTextStream& errors) : options(o), out(output), err(errors)
    { }

    const ConsoleOptions& options;
    QTextStream& out;
    QTextStream& err;
    // The console core (null for the jobs that need no device).
    ConsoleCore* core = nullptr;
    SteadyClock* clock = nullptr;
    // Without windows: the headless console the job runs beside.
    HeadlessConsole* headless = nullptr;
    // A device to talk to was given (`--connect` or `--demo`).
    bool hasDevice = false;
    // Ends the run with this exit code.
    std::function<void(int)> finish;
    // Starts connecting to the device given, if any.
    std::function<void()> connect;
    // Loads `--certificate`, if given; false when the file is no certificate.
    std::function<bool()> loadCertificate;
};

class Job {
public:
    virtual ~Job() = default;
    // Starts the job: an exit code when it ended at once, nothing when it
    // goes on (and ends through JobContext::finish, for the jobs that run
    // alone).
    virtual std::optional<int> start(JobContext& context) = 0;
};

struct JobRow {
    enum Runs {
        Alone,         // ends the program with its exit code
        BesideConsole, // runs along the headless console or the windows
    };
    const char* name;                 // the option that asks for it
    const char* alias;                // another option that asks for it (or nullptr)
    std::vector<const char*> options; // the other options it reads
    Runs runs;                        // alone or beside the console
    bool oneAtATime;                  // counts in the one-job-per-run check
    bool needsCore;                   // false: runs before any device is set up
    const char* deviceOption;         // set, it needs --connect or --demo (nullptr: never)
    bool windowless;                  // asking for it means a run without windows
    // Checks the job's own options before anything starts: an exit code
    // (the reason said on `err`) when they are wrong.
    std::optional<int> (*check)(const ConsoleOptions& options, QTextStream& err);
    std::function<std::unique_ptr<Job>()> make;

    bool isSet(const ConsoleOptions& options) const;
};

// In the order the one-job-per-run check names them.
const std::vector<JobRow>& jobTable();

// Windows or not, decided before the application object exists: no windows
// with `--headless`, `--help`, `--version` or a job that runs without them.
bool runsWithoutWindows(int argc, char** argv);

// Each job runs alone: two of them in one run would share the link and the
// exit code could tell of only one (the jobs beside the console may go
// together). The jobs asked for, or an exit code when they may not run
// together or an option is given without its job.
std::optional<int> pickJobs(const ConsoleOptions& options, QTextStream& err, std::vector<const JobRow*>* jobs);

// The jobs' own checks, and a device for those that talk to one:
// `deviceReachable` when one was given, or the windows let the operator
// connect one. An exit code when a job may not run.
std::optional<int> checkJobs(const std::vector<const JobRow*>& jobs, const ConsoleOptions& options,
                             bool deviceReachable, QTextStream& err);

} // namespace qln
