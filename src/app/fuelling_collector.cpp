#include "app/fuelling_collector.h"

#include "link/link.h"
#include "platform/stop_signals.h"
#include "records/store_export.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QDateTime>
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

bool LiveStore::start(const QString& targetText, ConsoleCore& core, LiveFuellings& list, QTextStream& err)
{
    QString why;
    const auto target = parseStoreTarget(targetText, &why);
    if (!target || !db_.open(*target, &why)) {
        err << "qlnconsole: --live-fuellings: " << why << Qt::endl;
        return false;
    }
    sink_ = std::make_unique<StoredFuellings>(db_, &list);
    sink_->follow(core.session(), core.link());
    core.session().setFuellingSink(sink_.get());
    // Why a record stayed on the device, on standard error too.
    connect(&core.session(), &Session::fuellingNotStored, this,
            [&err](const QString& text) { err << "qlnconsole: " << text << Qt::endl; });
    list.setReadingEnabled(true);
    err << "qlnconsole: abastecimentos em " << target->text << Qt::endl;
    return true;
}

// ------------------------------------------------------------ stations

CollectedStation::CollectedStation(StationEntry entry, FuellingDb& db, QTextStream& err, QObject* parent)
    : QObject(parent), entry_(std::move(entry)), err_(err), core_(std::make_unique<ConsoleCore>(clock_))
{
    sink_ = std::make_unique<StoredFuellings>(db);
    sink_->follow(core_->session(), core_->link());
    sink_->setReadingEnabled(true);
    Session& session = core_->session();
    session.setFuellingSink(sink_.get());
    Link& link = core_->link();
    connect(&session, &Session::statusMessage, this, &CollectedStation::say);
    connect(&link, &Link::statusMessage, this, &CollectedStation::say);
    connect(&session, &Session::connectedChanged, this,
            [this](bool up) { say(up ? QStringLiteral("conectado") : QStringLiteral("desconectado")); });
    connect(&session, &Session::identified, this, [this](const Identification& id, bool) {
        say(QStringLiteral("equipamento %1, firmware %2").arg(id.serialNumber.trimmed(), id.firmwareText));
    });
    connect(sink_.get(), &StoredFuellings::fuellingStored, this, [this](const QString& serial, int record) {
        say(QStringLiteral("abastecimento %1 de %2 gravado").arg(record).arg(serial));
    });
    connect(&session, &Session::serialPortFailed, this, [this] {
        retryLater(QStringLiteral("Problema ao se conectar a Porta Serial! Verifique se a porta é correta!"));
    });
    connect(&link, &Link::connectionGivenUp, this, [this] {
        const QString why = core_->link().lastFailure();
        retryLater(why.isEmpty() ? QStringLiteral("Falha de Conexão...") : why);
    });
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &CollectedStation::start);
}

void CollectedStation::start()
{
    connectCore(*core_, entry_.target);
}

void CollectedStation::stop()
{
    retry_.stop();
    core_->disconnectLink();
}

void CollectedStation::say(const QString& text)
{
    err_ << entry_.name << ": " << QDateTime::currentDateTime().toString(Qt::ISODate) << " " << text << Qt::endl;
}

void CollectedStation::retryLater(const QString& why)
{
    say(QStringLiteral("%1; nova tentativa em %2 s").arg(why).arg(kRetryMs / 1000));
    retry_.start(kRetryMs);
}

StationsCommand::StationsCommand(QTextStream& err, QObject* parent) : QObject(parent), err_(err)
{ }

std::optional<int> StationsCommand::start(const QString& stationsFile, const QString& targetText)
{
    QString why;
    const auto stations = readStationsFile(stationsFile, &why);
    if (!stations) {
        err_ << "qlnconsole: --stations: " << stationsFile << ": " << why << Qt::endl;
        return kUsage;
    }
    if (targetText.isEmpty() || !isStoreTarget(targetText)) {
        err_ << "qlnconsole: --stations precisa de --live-fuellings com um banco (sqlite:ARQUIVO, ARQUIVO.sqlite ou "
                "postgresql://USUÁRIO@MÁQUINA/BANCO)"
             << Qt::endl;
        return kUsage;
    }
    const auto target = parseStoreTarget(targetText, &why);
    if (!target || !db_.open(*target, &why)) {
        err_ << "qlnconsole: --live-fuellings: " << why << Qt::endl;
        return kNoStore;
    }
    err_ << "qlnconsole: " << stations->size() << " postos, abastecimentos em " << target->text << Qt::endl;
    for (const StationEntry& e : *stations) {
        stations_.push_back(std::make_unique<CollectedStation>(e, db_, err_, this));
        stations_.back()->start();
    }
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
    for (const QCommandLineOption* o : {&stations_, &fromStore_, &since_, &until_})
        cli.addOption(*o);
}

bool CollectorCli::headless(const QByteArray& a)
{
    return a == "--stations" || a.startsWith("--stations=");
}

QStringList CollectorCli::jobs(QStringList others) const
{
    if (cli_.isSet(stations_)) {
        others.removeAll(QStringLiteral("--live-fuellings"));
        others << QStringLiteral("--stations");
    }
    return others;
}

std::optional<int> CollectorCli::run(const QString& exportKind, const QString& out, const QString& live,
                                     QTextStream& err) const
{
    if (cli_.isSet(fromStore_)) {
        if (exportKind != QLatin1String("fuellings")) {
            err << "qlnconsole: --from-store vale só com --export fuellings" << Qt::endl;
            return StoreExportCommand::kUsage;
        }
        return StoreExportCommand::run(cli_.value(fromStore_), cli_.value(since_), cli_.value(until_), out, err);
    }
    if (cli_.isSet(since_) || cli_.isSet(until_)) {
        err << "qlnconsole: --since e --until valem só com --from-store" << Qt::endl;
        return StoreExportCommand::kUsage;
    }
    if (!cli_.isSet(stations_))
        return std::nullopt;
    StationsCommand stations(err);
    if (const auto code = stations.start(cli_.value(stations_), live))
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
    return QCoreApplication::exec();
}

} // namespace qln
