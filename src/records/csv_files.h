#pragma once
// The grids of the Files window as semicolon-separated files: Windows-1252,
// lines ended by CR LF, the heading row first, every cell followed by ';'
// (no quoting: the concentrator's own record files have the same layout).
// Events, fuellings and nozzle codes load back into their grid, after a check
// of the file's first line.

#include "records/column_describer.h"
#include "records/record_table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>

namespace qln {

// The name a file is saved under: ".csv" is added to a name that does not
// end so (the case counts, so "report.CSV" becomes "report.CSV.csv").
// Names shorter than 4 characters are refused.
std::optional<QString> csvSaveName(const QString& chosen);
// The name a file is loaded from: ".csv" is added when the fourth character
// from the end is no '.', and again when the name then does not end in
// ".csv" in any case. Names shorter than 4 characters are refused.
std::optional<QString> csvLoadName(const QString& chosen);
// The name a save dialog proposes: the first 9 characters of the device's
// serial number and the kind's suffix.
QString csvDefaultName(const QString& serialNumber, const QString& suffix);

// The heading row and the rows of `table` (in `order` when given) as a file.
// With a describer, its column is written as the grid shows it.
QByteArray csvBytes(const RecordTable& table, std::span<const int> order = {},
                    const ColumnDescriber* describer = nullptr);
// The one rule for a field that reaches a file, whichever path read it: the
// control characters (below 32, and 127) are no part of a field and are
// dropped, as the record-file reader drops them; ';' (the separator) becomes
// ',' and '"' (a spreadsheet's quote) becomes '\''. Returns whether anything
// had to change.
bool cleanFileField(QByteArray& field);
// Whether a field passes the rule unchanged.
bool isCleanFileField(QByteArrayView field);
// One row as a line of the file (CR LF included); every cell is cleaned by
// the rule above, so a line always has `columns` fields.
void appendCsvLine(QByteArray& out, std::span<const QByteArrayView> cells, int columns);
// Writes the file whole or not at all; false with the reason in `error`.
bool saveCsv(const QString& path, const RecordTable& table, std::span<const int> order = {}, QString* error = nullptr,
             const ColumnDescriber* describer = nullptr);

struct CsvLoad {
    enum class Result { Loaded, NameTooShort, Missing, Unreadable, Incompatible };
    Result result = Result::Loaded;
    int total = 0; // the records loaded: the lines after the file's heading line
    QString path;  // the name as it was opened
    bool ok() const { return result == Result::Loaded; }
};

// Loads the lines of a file into `table` (emptied first): line k of the file
// becomes row k, so the file's own heading line is the first row. `kind` is
// 'E' or 'D' (events), 'A' (fuellings) or 'B' (nozzle codes). A failed heading
// check leaves the table empty.
CsvLoad loadCsv(QByteArrayView bytes, char kind, RecordTable& table, const ColumnDescriber* describer = nullptr);
CsvLoad loadCsvFile(const QString& chosen, char kind, RecordTable& table, const ColumnDescriber* describer = nullptr);

// "O conteúdo do arquivo é incompatível com '...'..." for a kind.
QString csvIncompatibleText(char kind);

} // namespace qln
