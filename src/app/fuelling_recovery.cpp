/*
 * Reads the device's fuelling record file and hands its lines to the writer, either for the record
 * numbers of skipped gaps or, for a reconcile, for every line. recover() and reconcile() only mark
 * the work as wanted and call tryStart(), which the idle timer then calls again until the file
 * reader can be claimed. transferFinished() keeps the wanted rows, gives them to the writer and
 * reports through said() and finished(). The flags wanted_, running_ and cancelled_ keep one file
 * transfer at a time and decide whether its rows are stored.
 */
#include "app/fuelling_recovery.h"

#include "link/link.h"
#include "records/stored_fuellings.h"
#include "session/procedures/fuelling_read.h"
#include "session/session.h"

namespace qln {

namespace {

// A field of a file line as Latin-1 text without surrounding spaces; every column below, and each
// part of the joined raw line, goes through it.
QString fieldText(const FileFuelling& f, int i)
{
    return QString::fromLatin1(f.field(i).toByteArray()).trimmed();
}

} // namespace

FuellingRecovery::FuellingRecovery(Session& session, FuellingWriter& writer, StoredFuellings& sink, QObject* parent)
    : QObject(parent), session_(session), writer_(writer), sink_(sink), files_(session)
{
    idle_.setInterval(kIdleCheckMs);
    connect(&idle_, &QTimer::timeout, this, &FuellingRecovery::tryStart);
    connect(&files_, &RecordFiles::transferFinished, this, &FuellingRecovery::transferFinished);
    // With running_ cleared, transferFinished ignores the end of that transfer, and since wanted_
    // was cleared when it started, nothing is read again until recover or reconcile is called.
    connect(&session_, &Session::connectionLost, this, [this] {
        // The file of this device is not the next one's.
        if (running_)
            running_ = false;
    });
}

void FuellingRecovery::recover(int first, int last)
{
    // Record numbers run 0..9999, so the loop steps modulo 10000: first 9998 and last 1 insert
    // 9998, 9999, 0 and 1. The size check ends the loop after one full turn when `last` is never
    // met. Numbers from earlier calls stay in missing_, so several gaps share one file.
    constexpr int kRecords = 10000;
    for (int n = first;; n = (n + 1) % kRecords) {
        missing_.insert(n);
        if (n == last || static_cast<int>(missing_.size()) >= kRecords)
            break;
    }
    wanted_ = true;
    cancelled_ = false;
    tryStart();
}

void FuellingRecovery::reconcile()
{
    // missing_ is left as it is: with all_ every line is handed over whatever its number.
    all_ = true;
    wanted_ = true;
    cancelled_ = false;
    tryStart();
}

void FuellingRecovery::cancel()
{
    // A transfer already under way still ends in transferFinished, which sees cancelled_ and
    // stores nothing; running_ is left for it to clear.
    cancelled_ = true;
    wanted_ = false;
    all_ = false;
    missing_.clear();
    idle_.stop();
    Q_EMIT said(QStringLiteral("Recuperação de abastecimentos cancelada."));
}

void FuellingRecovery::tryStart()
{
    if (!wanted_ || running_)
        return;
    // Only a serial link waits for an idle moment; any other transport starts as soon as it is
    // connected, the device's serial is known (every line is keyed on it) and the reader is free.
    const bool serial = session_.hw().transport == Transport::Serial;
    const bool idle = session_.intents().idle() && !session_.fuellingRead().storeWaiting();
    if (!session_.connected() || sink_.serial().isEmpty() || (serial && !idle) || files_.busy()) {
        // Any unmet condition leaves the idle timer calling tryStart every kIdleCheckMs.
        if (!idle_.isActive())
            idle_.start();
        return;
    }
    idle_.stop();
    // A claim the reader refuses is tried again on the next timer tick; wanted_ is cleared only
    // once a claim is accepted.
    if (files_.request(kind::kFuellings) != RecordFiles::Claim::Accepted) {
        idle_.start();
        return;
    }
    wanted_ = false;
    running_ = true;
    Q_EMIT said(all_ ? QStringLiteral("Conferindo o arquivo de abastecimentos do concentrador...")
                     : QStringLiteral("Lendo o arquivo de abastecimentos do concentrador para recuperar os que "
                                      "faltam..."));
}

void FuellingRecovery::transferFinished(char kind, int rows, bool complete)
{
    if (kind != kind::kFuellings || !running_)
        return;
    running_ = false;
    if (cancelled_)
        return;
    const FuellingStore& store = files_.fuellings();
    std::vector<FileLineFuelling> lines;
    const QString serial = sink_.serial();
    for (int i = 0; i < store.size(); ++i) {
        const FileFuelling& f = store.at(i);
        bool ok = false;
        // Without a reconcile, a row is kept only if its record number parses and is one of
        // missing_; a reconcile also keeps rows without a number, stored with record -1.
        const int number = fieldText(f, FileFuelling::kRecord).toInt(&ok);
        if (!all_ && (!ok || missing_.count(number) == 0))
            continue;
        FileLineFuelling l;
        l.serial = serial;
        l.record = ok ? number : -1;
        l.nozzle = fieldText(f, FileFuelling::kNozzle);
        l.fuel = fieldText(f, FileFuelling::kFuel);
        l.tank = fieldText(f, FileFuelling::kTank);
        l.total = fieldText(f, FileFuelling::kTotal);
        l.volume = fieldText(f, FileFuelling::kVolume);
        l.price = fieldText(f, FileFuelling::kPrice);
        l.duration = fieldText(f, FileFuelling::kDuration);
        l.date = fieldText(f, FileFuelling::kDate);
        l.time = fieldText(f, FileFuelling::kTime);
        l.initialTotaliser = fieldText(f, FileFuelling::kInitialTotaliser);
        l.finalTotaliser = fieldText(f, FileFuelling::kFinalTotaliser);
        l.attendant = fieldText(f, FileFuelling::kAttendant);
        l.customer = fieldText(f, FileFuelling::kCustomer);
        l.odometer = fieldText(f, FileFuelling::kOdometer);
        l.info1 = fieldText(f, FileFuelling::kInfo1);
        QStringList fields;
        for (int c = 0; c < f.fieldCount(); ++c)
            fields << fieldText(f, c);
        l.line = fields.join(QLatin1Char(';'));
        // The reading time is now, in UTC, and the link "arquivo" marks the line as coming from
        // the file rather than from the live read.
        l.readAt = QDateTime::currentDateTimeUtc();
        l.link = QStringLiteral("arquivo");
        lines.push_back(std::move(l));
    }
    // `rows` is the count the reader gave for the file, reported as lines read, not the number
    // handed to the writer.
    const int inFile = rows;
    // Cleared before the writer answers, so numbers from a recover() made meanwhile belong to the
    // next file.
    all_ = false;
    missing_.clear();
    // `added` counts what the writer stored of these lines and `why` is empty unless it stopped;
    // finished() reports complete only when the file was whole and the writer did not stop.
    writer_.putFileLines(std::move(lines), [this, inFile, complete](int added, const QString& why) {
        if (!why.isEmpty())
            Q_EMIT said(QStringLiteral("Recuperação de abastecimentos interrompida: ") + why);
        Q_EMIT said(QStringLiteral("%1 abastecimento(s) recuperado(s) do arquivo do concentrador (%2 linha(s)%3).")
                        .arg(added)
                        .arg(inFile)
                        .arg(complete ? QString() : QStringLiteral(", arquivo incompleto")));
        Q_EMIT finished(added, inFile, complete && why.isEmpty());
    });
}

} // namespace qln
