/*
 * Collects fuellings into a database without windows. connectCore opens a core's link for either
 * kind of target. LiveStore adds a store writer and a StoredFuellings sink to the windowed
 * console's session. CollectedStation owns one ConsoleCore per line of the stations file. It runs
 * that core in consult mode, writes its events to standard error with the station's name and a
 * timestamp, and reconnects after a failure on a single-shot timer. StationsCommand opens the one
 * writer that all stations share and builds every station before starting any. CollectorCli adds
 * the options and sends the command line either to an export from the store or to a stations run,
 * which keeps the event loop going until a stop signal.
 */
#include "app/fuelling_collector.h"

#include "link/link.h"
#include "platform/stop_signals.h"
#include "records/store_export.h"
#include "session/procedures/fuelling_read.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace qln {

void connectCore(ConsoleCore& core, const ConnectTarget& target)
{
    if (target.kind == ConnectTarget::Tcp) {
        core.connectTcp(target.host, target.port);
    } else {
        // This port and no other: one that is missing or refused ends the
        // attempt instead of opening another.
        core.hw().setLogFlag(ComHw::kManualPort, true);
        core.connectSerial(target.device, true);
    }
}

// ------------------------------------------------------------ LiveStore

std::optional<int> LiveStore::start(const QString& targetText, ConsoleCore& core, LiveFuellings& list, QTextStream& err,
                                    bool recover, bool reconcile)
{
    // The result is nothing on success, or an exit code: kUsage when the target text cannot be
    // read, kNoStore when the writer cannot open it.
    QString why;
    const auto target = parseStoreTarget(targetText, &why);
    if (!target) {
        err << "qlnconsole: --live-fuellings: " << why << Qt::endl;
        return kUsage;
    }
    if (!writer_.open(*target, &why)) {
        err << "qlnconsole: --live-fuellings: " << why << Qt::endl;
        return kNoStore;
    }
    // The order matters. The writer is already open, the sink is built on it and follows the
    // session and link, and only then does the session get it as its fuelling sink.
    sink_ = std::make_unique<StoredFuellings>(writer_, &list);
    sink_->follow(core.session(), core.link());
    core.session().setFuellingSink(sink_.get());
    // Why a record stayed on the device, on standard error too: once, not
    // once per cycle while the database stays as it is.
    connect(&core.session(), &Session::fuellingNotStored, this, [this, &err](const QString& text) {
        // lastNotStored_ is cleared whenever a fuelling is stored. So the same reason appearing
        // again after a successful store is printed again.
        if (text == lastNotStored_)
            return;
        lastNotStored_ = text;
        err << "qlnconsole: " << text << Qt::endl;
    });
    connect(sink_.get(), &StoredFuellings::fuellingStored, this, [this] { lastNotStored_.clear(); });
    connect(sink_.get(), &StoredFuellings::noted, this,
            [&err](const QString& text) { err << "qlnconsole: " << text << Qt::endl; });
    list.setReadingEnabled(true);
    // A recovery object exists only when recover or reconcile was asked for. Each skipped range
    // first..last reported by the fuelling read is passed to it.
    if (recover || reconcile) {
        recovery_ = std::make_unique<FuellingRecovery>(core.session(), writer_, *sink_);
        connect(&core.session().fuellingRead(), &FuellingRead::recordsSkipped, recovery_.get(),
                [this](int first, int last) { recovery_->recover(first, last); });
        connect(recovery_.get(), &FuellingRecovery::said, this,
                [&err](const QString& text) { err << "qlnconsole: " << text << Qt::endl; });
        if (reconcile) {
            // With SingleShotConnection, reconcile runs on the first identification only.
            // Identifications after a reconnect do not start it again.
            connect(
                &core.session(), &Session::identified, recovery_.get(), [this] { recovery_->reconcile(); },
                Qt::SingleShotConnection);
        }
    }
    err << "qlnconsole: abastecimentos em " << target->text << Qt::endl;
    return std::nullopt;
}

// ------------------------------------------------------------ stations

CollectedStation::CollectedStation(StationEntry entry, FuellingWriter& writer, QTextStream& err, bool reconcile,
                                   QObject* parent)
    : QObject(parent), entry_(std::move(entry)), err_(err), core_(std::make_unique<ConsoleCore>(clock_))
{
    // The sink gets the shared writer but no list, since there is no window here to show one.
    sink_ = std::make_unique<StoredFuellings>(writer);
    sink_->follow(core_->session(), core_->link());
    sink_->setReadingEnabled(true);
    Session& session = core_->session();
    session.setFuellingSink(sink_.get());
    // Reading fuellings needs no certificate: a collection runs in consult
    // mode whatever the device's certificate state, and never edits.
    session.setAccessMode(AccessMode::Consult);
    // Nothing shows the traffic without windows: memory keeps only a few
    // lines of it.
    core_->trafficLog().setMaxLines(kHeadlessLogLines);
    Link& link = core_->link();
    connect(&session, &Session::statusMessage, this, &CollectedStation::sayChanged);
    connect(&link, &Link::statusMessage, this, &CollectedStation::sayChanged);
    connect(&session, &Session::connectedChanged, this,
            [this](bool up) { say(up ? QStringLiteral("conectado") : QStringLiteral("desconectado")); });
    // The serial number is trimmed before the comparison, so only a change of device or firmware
    // text prints a new line.
    connect(&session, &Session::identified, this, [this](const Identification& id, bool) {
        // One line when the device (or its firmware) changes, not one per
        // cycle.
        const QString device =
            QStringLiteral("equipamento %1, firmware %2").arg(id.serialNumber.trimmed(), id.firmwareText);
        if (device == device_)
            return;
        device_ = device;
        say(device);
    });
    connect(sink_.get(), &StoredFuellings::fuellingStored, this, [this](const QString& serial, int record) {
        say(QStringLiteral("abastecimento %1 de %2 gravado").arg(record).arg(serial));
    });
    connect(sink_.get(), &StoredFuellings::noted, this, &CollectedStation::say);
    // What another reader of the channel skipped comes from the device's
    // record file.
    recovery_ = std::make_unique<FuellingRecovery>(session, writer, *sink_);
    connect(&session.fuellingRead(), &FuellingRead::recordsSkipped, recovery_.get(),
            [this](int first, int last) { recovery_->recover(first, last); });
    connect(recovery_.get(), &FuellingRecovery::said, this, &CollectedStation::say);
    if (reconcile) {
        connect(
            &session, &Session::identified, recovery_.get(), [this] { recovery_->reconcile(); },
            Qt::SingleShotConnection);
    }
    // Both kinds of failure lead to retryLater. When its timer fires, start dials the same target
    // again.
    connect(&session, &Session::serialPortFailed, this, [this] {
        retryLater(QStringLiteral("Problema ao se conectar a Porta Serial! Verifique se a porta é correta!"));
    });
    connect(&link, &Link::connectionGivenUp, this, [this] {
        const QString why = core_->link().lastFailure();
        retryLater(why.isEmpty() ? QStringLiteral("Falha de Conexão...") : why);
    });
    // The timer is single-shot: each failure schedules one attempt, and it does not repeat on its
    // own.
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &CollectedStation::start);
}

void CollectedStation::start()
{
    // Each retry uses the target from the station's file line, unchanged.
    connectCore(*core_, entry_.target);
}

bool CollectedStation::setTrafficLog(const QString& path)
{
    return core_->trafficLog().setFile(path);
}

void CollectedStation::stop()
{
    // The pending retry is stopped first, so it cannot reopen the link after the disconnect.
    retry_.stop();
    core_->disconnectLink();
}

void CollectedStation::say(const QString& text)
{
    // The last text and its time are kept so sayChanged can hold back repeats. Every line comes
    // out as "NAME: ISO-time text".
    lastSaid_ = text;
    lastSaidAt_ = QDateTime::currentMSecsSinceEpoch();
    err_ << entry_.name << ": " << QDateTime::currentDateTime().toString(Qt::ISODate) << " " << text << Qt::endl;
}

void CollectedStation::sayChanged(const QString& text)
{
    if (text.isEmpty())
        return;
    // Status messages from the session and the link pass through here. A text equal to the last
    // one printed is dropped until kRepeatQuietMs have passed since it was printed. Any other text
    // printed in between resets the comparison.
    if (text == lastSaid_ && QDateTime::currentMSecsSinceEpoch() - lastSaidAt_ < kRepeatQuietMs)
        return;
    say(text);
}

void CollectedStation::retryLater(const QString& why)
{
    // kRetryMs / 1000 is integer division, so any fraction of a second is dropped from the
    // message. start on a running single-shot timer restarts it, so two failures close together
    // lead to one retry.
    say(QStringLiteral("%1; nova tentativa em %2 s").arg(why).arg(kRetryMs / 1000));
    retry_.start(kRetryMs);
}

StationsCommand::StationsCommand(QTextStream& err, QObject* parent) : QObject(parent), err_(err)
{ }

std::optional<int> StationsCommand::start(const QString& stationsFile, const QString& targetText,
                                          const QString& trafficLogFolder, bool reconcile)
{
    // The checks run in this order: stations file, a store-type target, target parsing, opening
    // the writer, the log folder. Each one that fails returns kUsage, except a writer that cannot
    // open, which returns kNoStore. Nothing means the stations are running.
    QString why;
    const auto stations = readStationsFile(stationsFile, &why);
    if (!stations) {
        err_ << "qlnconsole: --stations: " << stationsFile << ": " << why << Qt::endl;
        return kUsage;
    }
    // A stations run needs a database for --live-fuellings. isStoreTarget is asked before the
    // target is parsed.
    if (targetText.isEmpty() || !isStoreTarget(targetText)) {
        err_ << "qlnconsole: --stations precisa de --live-fuellings com um banco (sqlite:ARQUIVO, ARQUIVO.sqlite ou "
                "postgresql://USUÁRIO@MÁQUINA/BANCO)"
             << Qt::endl;
        return kUsage;
    }
    const auto target = parseStoreTarget(targetText, &why);
    if (!target) {
        err_ << "qlnconsole: --live-fuellings: " << why << Qt::endl;
        return kUsage;
    }
    if (!writer_.open(*target, &why)) {
        err_ << "qlnconsole: --live-fuellings: " << why << Qt::endl;
        return kNoStore;
    }
    // --traffic-log beside --stations names a folder: one log per station.
    if (!trafficLogFolder.isEmpty() && !QDir().mkpath(trafficLogFolder)) {
        err_ << "qlnconsole: --traffic-log: com --stations, uma pasta (um arquivo por posto): " << trafficLogFolder
             << Qt::endl;
        return kUsage;
    }
    err_ << "qlnconsole: " << stations->size() << " postos, abastecimentos em " << target->text
         << "; leitura no modo consulta (sem certificado)" << Qt::endl;
    // All stations are built, and their logs opened, before any of them connects. So a log that
    // cannot be opened ends the command before any connection is made.
    for (const StationEntry& e : *stations) {
        stations_.push_back(std::make_unique<CollectedStation>(e, writer_, err_, reconcile, this));
        if (!trafficLogFolder.isEmpty()) {
            QString file = e.name;
            // Every character outside A-Z, a-z, 0-9, '.', '_' and '-' becomes '_'. For example,
            // "Posto Centro" is logged to "Posto_Centro.log" in the folder.
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
            const QString path = QDir(trafficLogFolder).filePath(file + QStringLiteral(".log"));
            if (!stations_.back()->setTrafficLog(path)) {
                err_ << "qlnconsole: --traffic-log: não foi possível abrir " << path << Qt::endl;
                return kUsage;
            }
        }
    }
    // Stations are started in the order of the file.
    for (const auto& s : stations_)
        s->start();
    // SIGINT/SIGTERM are taken by the command line's run (CollectorCli).
    return std::nullopt;
}

void StationsCommand::stop()
{
    for (const auto& station : stations_)
        station->stop();
}

// ------------------------------------------------------------ command line

CollectorCli::CollectorCli(QCommandLineParser& cli)
    : cli_(cli),
      stations_(QStringLiteral("stations"),
                QStringLiteral("Sem janelas: lê os abastecimentos de todos os postos do arquivo (uma linha "
                               "tcp:ENDEREÇO[:PORTA] ou serial:PORTA por posto, nome opcional depois de um espaço, "
                               "# comenta) para o banco de --live-fuellings, até ser parado."),
                QStringLiteral("arquivo")),
      fromStore_(QStringLiteral("from-store"),
                 QStringLiteral("Com --export fuellings: lê os abastecimentos do banco dado (como em "
                                "--live-fuellings) em vez do concentrador."),
                 QStringLiteral("banco")),
      since_(QStringLiteral("since"), QStringLiteral("Com --from-store: só abastecimentos desta data em diante."),
             QStringLiteral("DD/MM/AAAA")),
      until_(QStringLiteral("until"), QStringLiteral("Com --from-store: só abastecimentos até esta data."),
             QStringLiteral("DD/MM/AAAA"))
{
    // All four options are registered on the shared parser when the object is made, before the
    // parser processes the arguments.
    for (const QCommandLineOption* o : {&stations_, &fromStore_, &since_, &until_})
        cli.addOption(*o);
}

bool CollectorCli::headless(const QByteArray& a)
{
    // This reads a raw argument, so it works before any parsing. It matches both "--stations FILE"
    // and "--stations=FILE".
    return a == "--stations" || a.startsWith("--stations=");
}

QStringList CollectorCli::jobs(QStringList others) const
{
    // With --stations, the store target from --live-fuellings belongs to the stations run, so that
    // job is replaced by --stations in the returned copy.
    if (cli_.isSet(stations_)) {
        others.removeAll(QStringLiteral("--live-fuellings"));
        others << QStringLiteral("--stations");
    }
    return others;
}

std::optional<int> CollectorCli::run(const QString& exportKind, const QString& out, const QString& live,
                                     QTextStream& err, const QString& trafficLog, bool reconcile) const
{
    // Nothing in the result means no collector job was asked for; the caller goes on with its
    // other work. Otherwise the result is the exit code. --from-store takes priority, and it is
    // valid only with --export fuellings.
    if (cli_.isSet(fromStore_)) {
        if (exportKind != QLatin1String("fuellings")) {
            err << "qlnconsole: --from-store vale só com --export fuellings" << Qt::endl;
            return StoreExportCommand::kUsage;
        }
        return StoreExportCommand::run(cli_.value(fromStore_), cli_.value(since_), cli_.value(until_), out, err);
    }
    // Without --from-store, giving --since or --until is a usage error.
    if (cli_.isSet(since_) || cli_.isSet(until_)) {
        err << "qlnconsole: --since e --until valem só com --from-store" << Qt::endl;
        return StoreExportCommand::kUsage;
    }
    if (!cli_.isSet(stations_))
        return std::nullopt;
    // The stations object lives in this frame until exec returns, so the stop handler's captured
    // references stay valid for the whole run.
    StationsCommand stations(err);
    if (const auto code = stations.start(cli_.value(stations_), live, trafficLog, reconcile))
        return code;
    // SIGINT or SIGTERM: every station's link is closed and the run ends
    // (what was stored is committed); a second one ends the program at once.
    if (StopSignals* stops = StopSignals::install()) {
        QObject::connect(stops, &StopSignals::stopRequested, &stations, [&stations, &err](int) {
            err << "qlnconsole: parando a coleta dos postos" << Qt::endl;
            stations.stop();
            QCoreApplication::exit(0);
        });
    }
    // exec's code is the result. A stop through the handler exits with 0.
    return QCoreApplication::exec();
}

} // namespace qln
