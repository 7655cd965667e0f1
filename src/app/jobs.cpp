/*
 * Holds the object that runs each command-line job and the table that ties each job to its
 * options. Before the application object exists, runsWithoutWindows scans the raw arguments for
 * the table's windowless options. pickJobs then gathers the rows whose option is set, in table
 * order, and refuses mixes of jobs or stray options; checkJobs runs each row's own check and its
 * need for a device. A Job's start either returns an exit code at once or hands its command's end
 * to JobContext::finish and returns nothing. Each job owns its commands through members, so the
 * Job object has to live as long as the run.
 */
#include "app/jobs.h"

#include "app/fuelling_collector.h"
#include "app/headless_console.h"
#include "firmware/download_command.h"
#include "firmware/firmware_transfer.h"
#include "firmware/upgrade_command.h"
#include "network/discover_command.h"
#include "records/config/config_import_command.h"
#include "records/export_command.h"
#include "records/import_command.h"
#include "records/live_fuelling_csv.h"
#include "records/live_fuellings.h"
#include "session/console_core.h"
#include "session/fuelling_chain.h"
#include "tools/tcu_command.h"
#include "tools/tcu_link.h"
#include "ui/main/app_files.h"
#include "views/info_command.h"
#include "wireless/wireless_network.h"

#include <QCoreApplication>

#include <algorithm>

namespace qln {

namespace {

// The usage exit code for the jobs' own argument errors; export and upgrade use their commands'
// kUsage instead.
constexpr int kUsage = HeadlessConsole::kExitUsage;

// A command that ends with done(exitCode) ends the run with it.
template <class Command> void finishOnDone(Command& command, const JobContext& c)
{
    // The command is the receiver's context, so the connection goes away with the command.
    // c.finish is copied into the connection here, so it must already hold its final value when
    // the job starts; a later reassignment does not reach this command.
    QObject::connect(&command, &Command::done, &command, c.finish);
}

// --- jobs that need no device: they run at once

// One download: progress on standard error, the result as exit code.
class DownloadJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        // --out is required here, not only in pickJobs, because the download writes nowhere else.
        if (!c.options.isSet("out")) {
            c.err << "qlnconsole: use --out ARQUIVO com --download ENDEREÇO ou com --export TIPO\n";
            return kUsage;
        }
        if (!c.options.positional().isEmpty()) {
            c.err << "qlnconsole: argumento inesperado: " << c.options.positional().constFirst() << '\n';
            return kUsage;
        }
        // The download runs to its end inside this call: its result is the exit code, and no event
        // loop is needed.
        return runDownloadCommand(c.options.value("download"), c.options.value("out"), c.err);
    }
};

// Discovery: print the table and leave.
class DiscoverJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        const QStringList positional = c.options.positional();
        // --discover-seconds wins; otherwise the first positional argument gives the seconds, so a
        // trailing "5" means five seconds.
        int seconds = kDefaultDiscoverSeconds;
        QString secondsText = c.options.value("discover-seconds");
        if (secondsText.isEmpty() && !positional.isEmpty())
            secondsText = positional.constFirst();
        if (positional.size() > 1) {
            c.err << "qlnconsole: argumentos demais\n";
            return kUsage;
        }
        if (!secondsText.isEmpty()) {
            bool ok = false;
            seconds = secondsText.toInt(&ok);
            // Rejects text that is not a number, as well as zero and negative values: "0" and
            // "abc" both end with the usage code.
            if (!ok || seconds < 1) {
                c.err << "qlnconsole: tempo de procura inválido: " << secondsText << '\n';
                return kUsage;
            }
        }
        const QStringList interfaces = c.options.values("discovery-interface");
        // Without at least one --discovery-interface the job refuses to run rather than send on a
        // default interface.
        if (interfaces.isEmpty()) {
            c.err << "qlnconsole: --discover precisa de --discovery-interface NOME "
                     "(nada é enviado sem uma interface escolhida)\n";
            return kUsage;
        }
        return runDiscoverCommand(seconds, interfaces, c.out, &c.err);
    }
};

// --- jobs that run alone on the device and end the program

std::optional<int> checkExport(const ConsoleOptions& o, QTextStream& err)
{
    // kind and count are filled by checkOptions but unused here; only the empty or non-empty
    // reason matters.
    char kind = 0;
    int count = 0;
    const QString why = ExportCommand::checkOptions(o.value("export"), o.value("last"), o.value("out"), &kind, &count);
    // An empty reason means the export options are valid, and nothing stops the run.
    if (why.isEmpty())
        return std::nullopt;
    err << "qlnconsole: " << why << '\n';
    return ExportCommand::kUsage;
}

class ExportJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        char kind = 0;
        int count = 0;
        // The reason is ignored: the row's check, checkExport, runs before any job is started and
        // already refused bad options, so only kind and count are taken from it.
        ExportCommand::checkOptions(c.options.value("export"), c.options.value("last"), c.options.value("out"), &kind,
                                    &count);
        command_ = std::make_unique<ExportCommand>(*c.core, kind, count, c.options.value("out"), c.err);
        finishOnDone(*command_, c);
        // The connection is asked for before the command starts, the same order as InfoJob;
        // UpgradeJob starts first and connects after.
        c.connect();
        command_->start();
        return std::nullopt;
    }

private:
    std::unique_ptr<ExportCommand> command_;
};

class ImportConfigJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        command_ = std::make_unique<ConfigImportCommand>(*c.core, c.options.value("import-config"), c.err);
        ConfigImportCommand* job = command_.get();
        finishOnDone(*job, c);
        // The backup goes to the device's working folder, known once it is identified.
        QObject::connect(&c.core->session(), &Session::identified, job, [job](const Identification& id, bool) {
            const AppFiles files = makeAppFiles(QCoreApplication::applicationDirPath());
            createAppFiles(files);
            job->setBackupFolder(makeDeviceLogFolder(files, id.deviceKey));
        });
        // A file that cannot be read ends the run with kBadFile before any connection is
        // attempted.
        if (!job->start())
            return ConfigImportCommand::kBadFile;
        c.connect();
        return std::nullopt;
    }

private:
    std::unique_ptr<ConfigImportCommand> command_;
};

class ImportIdentifiersJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        command_ = std::make_unique<ImportIdentifiersCommand>(*c.core, c.options.value("import-identifiers"), c.err);
        finishOnDone(*command_, c);
        // As with the configuration import, a bad file ends the run before connect is called.
        if (!command_->start())
            return ImportIdentifiersCommand::kBadFile;
        c.connect();
        return std::nullopt;
    }

private:
    std::unique_ptr<ImportIdentifiersCommand> command_;
};

// --upgrade: one boot file to the device; the exit code tells the end.
class UpgradeJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        ConsoleCore& core = *c.core;
        wireless_ = std::make_unique<WirelessNetwork>(core.session(), core.models());
        // The wireless network is installed on the session before the transfer exists, because
        // both the transfer and the command ask it for the server version.
        wireless_->install();
        transfer_ = std::make_unique<FirmwareTransfer>(core.session());
        // value_or only covers a key that does not parse, and pickJobs already refuses such a key
        // before any job runs.
        transfer_->setBootKey(bootKey(c.options).value_or(kDefaultBootKey));
        WirelessNetwork* wireless = wireless_.get();
        // The lambda reads the engine's version each time it is called, not once here, so it
        // follows whatever the server reports after connecting.
        const auto serverVersion = [wireless] { return int{wireless->engine().serverVersion()}; };
        transfer_->setServerVersion(serverVersion);
        command_ = std::make_unique<UpgradeCommand>(core, *transfer_, c.options.value("upgrade"), c.err, serverVersion);
        finishOnDone(*command_, c);
        command_->start();
        c.connect();
        return std::nullopt;
    }

    // Unset gives the default key; a set value is trimmed and parsed, and nullopt means it did not
    // parse. pickJobs turns that nullopt into a usage error.
    static std::optional<BootKey> bootKey(const ConsoleOptions& o)
    {
        if (!o.isSet("boot-key"))
            return kDefaultBootKey;
        return parseBootKey(o.value("boot-key").trimmed());
    }

private:
    std::unique_ptr<WirelessNetwork> wireless_;
    std::unique_ptr<FirmwareTransfer> transfer_;
    std::unique_ptr<UpgradeCommand> command_;
};

class InfoJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        command_ = std::make_unique<InfoCommand>(*c.core, c.out, c.err);
        finishOnDone(*command_, c);
        c.connect();
        command_->start();
        return std::nullopt;
    }

private:
    std::unique_ptr<InfoCommand> command_;
};

// --- jobs beside the console, headless or with windows

// --live-fuellings: every fuelling read goes to the file, and is taken from
// the device only once it is there.
class LiveFuellingsJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        QString why;
        const QString path = c.options.value("live-fuellings");
        // With windows the main window already takes the fuellings (its
        // live list and the station history): the job's store goes in
        // front of it, so that the windows still show what is read.
        FuellingSink* shown = c.core->session().fuellingSink();
        FuellingSink* store = &csv_;
        if (isStoreTarget(path)) {
            // A database: each fuelling committed before its increment.
            if (const auto code =
                    store_.start(path, *c.core, list_, c.err, c.headless != nullptr, c.options.isSet("reconcile")))
                return code;
            store = store_.sink();
            // The database may come back: the run goes on, the fuelling
            // waits on the device.
            if (c.headless)
                c.headless->setEndOnNotStored(false);
        } else if (!csv_.open(path, &why)) {
            c.err << "qlnconsole: --live-fuellings: " << path << ": " << why << '\n';
            return kUsage;
        }
        // Reading is enabled on both paths, file or database, before the sinks are wired.
        list_.setReadingEnabled(true);
        // Without windows the rows are stored as they come: memory keeps
        // only a window's worth of them.
        if (c.headless)
            list_.setMaxRows(LiveFuellings::kHeadlessRows);
        // Database headless: the session's sink is left untouched, since the store's sink already
        // feeds the list.
        if (store == store_.sink() && !shown)
            return std::nullopt; // the database's sink already hands on to the list
        // The chain's head is the window's sink when there is one, otherwise the job's list; the
        // file or database sink is added behind it, and the chain becomes the session's sink.
        chain_ = std::make_unique<FuellingChain>(shown ? *shown : static_cast<FuellingSink&>(list_));
        chain_->addStore(store);
        chain_->setReadingWanted(true);
        c.core->session().setFuellingSink(chain_.get());
        return std::nullopt;
    }

private:
    LiveFuellingCsv csv_;
    LiveFuellings list_;
    LiveStore store_;
    std::unique_ptr<FuellingChain> chain_;
};

// --logoff: headless, the program ends with the device's answer.
class LogoffJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        // With windows the logoff is sent at once and the windows keep running; only headless does
        // the program wait for the device's answer and end.
        if (!c.headless) {
            c.core->certificates().logoff(true);
            return std::nullopt;
        }
        c.err << "qlnconsole: logoff pedido; aguardando o concentrador" << Qt::endl;
        c.headless->logoffThenQuit();
        return std::nullopt;
    }
};

// --tcu: the tag reader beside the headless session (ignored with windows).
std::optional<int> checkTcu(const ConsoleOptions& o, QTextStream& err)
{
    // With windows --tcu is ignored, so its options are not checked either.
    if (!o.isSet("headless"))
        return std::nullopt;
    bool countOk = true;
    // An unset --tcu-count counts as 0; a value that is not a number or is below zero is refused.
    const int count = o.isSet("tcu-count") ? o.value("tcu-count").toInt(&countOk) : 0;
    if (!countOk || count < 0) {
        err << "qlnconsole: --tcu-count: " << o.value("tcu-count") << Qt::endl;
        return kUsage;
    }
    QChar permission, type;
    // Only the format is checked here; TcuJob parses the value again without checking the result.
    if (o.isSet("tcu-record") && !TcuCommand::parseFunction(o.value("tcu-record"), &permission, &type)) {
        err << "qlnconsole: --tcu-record: permissão e tipo, dois dígitos hexadecimais (ex.: 27)\n";
        return kUsage;
    }
    return std::nullopt;
}

class TcuJob : public Job {
public:
    std::optional<int> start(JobContext& c) override
    {
        // Matches checkTcu: with windows the reader is never started.
        if (!c.headless)
            return std::nullopt;
        ConsoleCore& core = *c.core;
        const QString port = c.options.value("tcu");
        const PortSource* ports = &core.portSource();
        // "auto" lets the core's port source find the reader; any other value is the one port
        // tried, wrapped in a source that lists only it.
        if (port != QStringLiteral("auto")) {
            ports_ = std::make_unique<FixedPortSource>(QList<PortInfo>{{port, QStringLiteral("tcu")}});
            ports = ports_.get();
        }
        // Already validated by checkTcu, so the unchecked toInt cannot see a bad value here.
        const int count = c.options.isSet("tcu-count") ? c.options.value("tcu-count").toInt() : 0;
        link_ = std::make_unique<TcuLink>(*c.clock, core.serialDriver(), *ports, core.hw());
        link_->setTrafficLog(&core.trafficLog());
        command_ = std::make_unique<TcuCommand>(*link_, c.out, c.err, count);
        if (c.options.isSet("tcu-record")) {
            QChar permission, type;
            TcuCommand::parseFunction(c.options.value("tcu-record"), &permission, &type);
            command_->recordInto(core.session(), permission, type);
        }
        finishOnDone(*command_, c);
        if (c.hasDevice) {
            // The concentrator takes its port first: the reader is looked
            // for on the others.
            QObject::connect(&core.session(), &Session::connectedChanged, command_.get(),
                             [job = command_.get(), link = link_.get()](bool up) {
                                 // Each time the session comes up the reader is started, but only
                                 // while its link is not already enabled, so a reconnection does
                                 // not start it twice.
                                 if (up && !link->enabled())
                                     job->start();
                             });
        } else {
            // Without a device there is no concentrator port to wait for, so the reader starts at
            // once.
            command_->start();
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<FixedPortSource> ports_;
    std::unique_ptr<TcuLink> link_;
    std::unique_ptr<TcuCommand> command_;
};

template <class J> std::unique_ptr<Job> make()
{
    // The factory stored in each table row; each call makes a new job.
    return std::make_unique<J>();
}

} // namespace

bool JobRow::isSet(const ConsoleOptions& options) const
{
    // A row is asked for by its own option or, when it has one, its alias.
    return options.isSet(name) || (alias && options.isSet(alias));
}

const std::vector<JobRow>& jobTable()
{
    using R = JobRow;
    // clang-format off
    static const std::vector<JobRow> table{
        // name, alias, its other options, runs, one at a time, needs the core,
        // needs a device with, without windows, check, runner
        {"export", nullptr, {"out", "last"}, R::Alone, true, true,
         "export", true, checkExport, make<ExportJob>},
        {"import-config", nullptr, {}, R::Alone, true, true,
         "import-config", true, nullptr, make<ImportConfigJob>},
        {"import-identifiers", nullptr, {}, R::Alone, true, true,
         "import-identifiers", true, nullptr, make<ImportIdentifiersJob>},
        {"upgrade", nullptr, {"boot-key"}, R::Alone, true, true,
         "upgrade", true, nullptr, make<UpgradeJob>},
        {"info", nullptr, {}, R::Alone, true, true,
         "info", true, nullptr, make<InfoJob>},
        {"live-fuellings", nullptr, {"reconcile"}, R::BesideConsole, true, true,
         nullptr, false, nullptr, make<LiveFuellingsJob>},
        {"logoff", nullptr, {}, R::BesideConsole, false, true,
         "logoff", false, nullptr, make<LogoffJob>},
        {"tcu", nullptr, {"tcu-count", "tcu-record"}, R::BesideConsole, true, true,
         "tcu-record", false, checkTcu, make<TcuJob>},
        {"download", nullptr, {"out"}, R::Alone, true, false,
         nullptr, true, nullptr, make<DownloadJob>},
        {"discover", "discover-seconds", {"discovery-interface"}, R::Alone, true, false,
         nullptr, true, nullptr, make<DiscoverJob>},
    };
    // clang-format on
    return table;
}

bool runsWithoutWindows(int argc, char** argv)
{
    // Exact options that mean no windows besides the job rows marked windowless.
    QList<QByteArray> windowless{"--headless", "--help", "-h", "--help-all", "--version", "-v", "--stations"};
    for (const JobRow& row : jobTable()) {
        if (!row.windowless)
            continue;
        for (const char* name : {row.name, row.alias}) {
            if (name)
                windowless << QByteArray("--") + name;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        for (const QByteArray& w : std::as_const(windowless)) {
            // Long options also match with an attached value, so "--export=fuellings" counts; -h
            // and -v match only exactly.
            if (a == w || (w.startsWith("--") && a.startsWith(w + '=')))
                return true;
        }
    }
    return false;
}

std::optional<int> pickJobs(const ConsoleOptions& options, QTextStream& err, std::vector<const JobRow*>* jobs)
{
    QStringList names;
    bool allBeside = true;
    for (const JobRow& row : jobTable()) {
        if (!row.isSet(options))
            continue;
        jobs->push_back(&row);
        // Only rows that count as one job at a time are named; --logoff does not count, so it may
        // go with any job.
        if (row.oneAtATime) {
            names << QStringLiteral("--") + QLatin1String(row.name);
            allBeside = allBeside && row.runs == JobRow::BesideConsole;
        }
    }
    // A headless console may feed its fuellings to a file while it runs
    // the TCU reader: both go on until it is stopped.
    if (names.size() > 1 && !allBeside) {
        err << "qlnconsole: uma tarefa por vez: " << names.join(QStringLiteral(", ")) << '\n';
        return kUsage;
    }
    // --out and --last belong to a job; --boot-key is checked whatever the job.
    if (options.isSet("out") && !options.isSet("export") && !options.isSet("download")) {
        err << "qlnconsole: use --out ARQUIVO com --download ENDEREÇO ou com --export TIPO\n";
        return kUsage;
    }
    if (options.isSet("last") && !options.isSet("export")) {
        err << "qlnconsole: --last e --out só valem com --export\n";
        // Uses the export command's usage code, unlike the --out error above.
        return ExportCommand::kUsage;
    }
    // Every other option of a job goes with that job, and a job that does
    // not connect takes none of a connection's: nothing is silently dropped.
    for (const JobRow& row : jobTable()) {
        for (const char* option : row.options) {
            if (!options.isSet(option))
                continue;
            QStringList owners;
            bool ownerSet = false;
            // Every row that lists the option is an owner: --out belongs to both --export and
            // --download, and one of them set is enough.
            for (const JobRow& owner : jobTable()) {
                if (std::find_if(owner.options.begin(), owner.options.end(),
                                 [option](const char* o) { return qstrcmp(o, option) == 0; })
                    == owner.options.end())
                    continue;
                owners << QStringLiteral("--") + QLatin1String(owner.name);
                ownerSet = ownerSet || owner.isSet(options);
            }
            if (!ownerSet) {
                err << "qlnconsole: --" << option << " vale só com " << owners.join(QStringLiteral(" ou ")) << '\n';
                return kUsage;
            }
        }
    }
    for (const JobRow* row : std::as_const(*jobs)) {
        if (row->needsCore)
            continue;
        // Connection options make no sense for --download or --discover, which run before any
        // device is set up.
        for (const char* option : {"certificate", "logoff", "consult", "connect", "demo", "traffic-log"}) {
            if (options.isSet(option)) {
                err << "qlnconsole: --" << option << " não vale com --" << row->name
                    << ", que não conecta ao concentrador\n";
                return kUsage;
            }
        }
    }
    // The boot key is validated even without --upgrade.
    if (!UpgradeJob::bootKey(options)) {
        err << "qlnconsole: --boot-key: use 8 dígitos hexadecimais (por exemplo " << bootKeyText(kDefaultBootKey)
            << ")\n";
        return UpgradeCommand::kUsage;
    }
    return std::nullopt;
}

std::optional<int> checkJobs(const std::vector<const JobRow*>& jobs, const ConsoleOptions& options,
                             bool deviceReachable, QTextStream& err)
{
    for (const JobRow* row : jobs) {
        if (row->check) {
            // A row's check runs before its device test, so an invalid option is reported first.
            if (const auto code = row->check(options, err))
                return code;
        }
        // Only the row's device option needs a device: --tcu alone can run without one, while
        // --tcu-record cannot.
        if (!deviceReachable && row->deviceOption && options.isSet(row->deviceOption)) {
            err << "qlnconsole: --" << row->deviceOption << " precisa de --connect ou --demo\n";
            return kUsage;
        }
    }
    return std::nullopt;
}

} // namespace qln
