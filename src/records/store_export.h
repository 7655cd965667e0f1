#pragma once
// `qlnconsole --export fuellings --from-store TARGET [--since DD/MM/AAAA]
// [--until DD/MM/AAAA] --out FILE.csv`: the fuellings of the database, in
// the CSV file the Files window saves for its fuelling grid (one station
// after another, each in the order its records were read).

#include "records/fuelling_db.h"
#include "records/record_table.h"

#include <QDate>
#include <QString>
#include <QTextStream>

namespace qln {

// The fuelling grid's row of a stored fuelling: numbers as the device's
// own record file writes them ("45,67").
void appendFileRow(RecordTable& table, const FuellingRow& row);

// The rows in [since, until] as the Files window's fuelling table.
bool storedFuellingTable(FuellingDb& db, const QDate& since, const QDate& until, RecordTable* table,
                         QString* why = nullptr);

class StoreExportCommand {
public:
    enum ExitCode {
        kComplete = 0,
        kNoStore = 1, // the database could not be opened or read
        kUsage = 2,
        kWriteFailed = 4,
    };
    // A date of the command line (DD/MM/AAAA); invalid when it is none.
    static QDate parseDate(const QString& text);
    // Runs the export; progress and errors on `err`.
    static int run(const QString& target, const QString& since, const QString& until, const QString& out,
                   QTextStream& err);
};

} // namespace qln
