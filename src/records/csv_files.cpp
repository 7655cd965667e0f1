/*
 * Writes record tables as semicolon-separated bytes and reads them back. csvBytes sends the
 * heading and every row through appendCsvLine, which applies the field rule with a 256-entry
 * look-up table, and saveCsv writes the result through QSaveFile. loadCsvFile resolves the name,
 * reads the whole file and hands the bytes to loadCsv. loadCsv splits lines into length-capped
 * fields, checks only the first line against the kind, can substitute describer text for "MXR"
 * events, and appends every line, the heading included, to the table.
 */
#include "records/csv_files.h"

#include "platform/text_codec.h"
#include "records/record_kind.h"
#include "records/record_line_parser.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qln {

std::optional<QString> csvSaveName(const QString& chosen)
{
    if (chosen.size() < 4)
        return std::nullopt;
    // For example, "relat" becomes "relat.csv" and "a.CSV" becomes "a.CSV.csv".
    if (!chosen.endsWith(QLatin1String(".csv"), Qt::CaseSensitive))
        return chosen + QStringLiteral(".csv");
    return chosen;
}

std::optional<QString> csvLoadName(const QString& chosen)
{
    if (chosen.size() < 4)
        return std::nullopt;
    QString name = chosen;
    // For example, "dados" becomes "dados.csv", while "x.txt" passes this step and then becomes
    // "x.txt.csv" at the next one.
    if (name.at(name.size() - 4) != QLatin1Char('.'))
        name += QStringLiteral(".csv");
    if (!name.right(4).toLower().endsWith(QLatin1String(".csv")))
        name += QStringLiteral(".csv");
    return name;
}

QString csvDefaultName(const QString& serialNumber, const QString& suffix)
{
    // A serial number shorter than 9 characters is used whole.
    return serialNumber.left(9) + suffix;
}

namespace {
constexpr bool dropped(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
}
constexpr char replaced(char c)
{
    return c == ';' ? ',' : c == '"' ? '\'' : c;
}
// The bytes the rule leaves as they are, one look-up a byte.
constexpr std::array<bool, 256> kKept = [] {
    std::array<bool, 256> kept{};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        kept[static_cast<std::size_t>(b)] = !dropped(c) && replaced(c) == c;
    }
    return kept;
}();
} // namespace

bool isCleanFileField(QByteArrayView field)
{
    for (const char c : field) {
        if (!kKept[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

bool cleanFileField(QByteArray& field)
{
    // This fast path leaves a clean field untouched and allocates nothing.
    if (isCleanFileField(field))
        return false;
    QByteArray clean;
    clean.reserve(field.size());
    for (const char c : std::as_const(field)) {
        // Dropped bytes are skipped entirely, so the cleaned field can only be shorter.
        if (!dropped(c))
            clean.append(replaced(c));
    }
    field = clean;
    return true;
}

void appendCsvLine(QByteArray& out, std::span<const QByteArrayView> cells, int columns)
{
    // The line is written in place: its cells as they are (the common case)
    // or as the rule cleans them, each followed by ';', then CR LF.
    const std::size_t shown = std::min(cells.size(), static_cast<std::size_t>(std::max(columns, 0)));
    // Room for one ';' per column, CR LF and the raw cells: for 3 columns holding "ab" and "c",
    // that is 3 + 2 + 3 = 8 bytes.
    qsizetype length = std::max(columns, 0) + 2;
    for (std::size_t c = 0; c < shown; ++c)
        length += cells[c].size(); // the rule never lengthens a cell
    const qsizetype start = out.size();
    out.resize(start + length);
    char* to = out.data() + start;
    for (int c = 0; c < columns; ++c) {
        if (static_cast<std::size_t>(c) < shown) {
            const QByteArrayView cell = cells[static_cast<std::size_t>(c)];
            if (isCleanFileField(cell)) {
                // The copy is skipped for an empty view, whose data pointer may be null.
                if (!cell.isEmpty())
                    std::memcpy(to, cell.data(), static_cast<std::size_t>(cell.size()));
                to += cell.size();
            } else {
                for (const char ch : cell) {
                    if (!dropped(ch))
                        *to++ = replaced(ch);
                }
            }
        }
        *to++ = ';';
    }
    *to++ = '\r';
    *to++ = '\n';
    // This gives back the room reserved for control bytes that the rule dropped.
    out.truncate(to - out.constData());
}

QByteArray csvBytes(const RecordTable& table, std::span<const int> order, const ColumnDescriber* describer)
{
    // Without a describer the column is -1, so no cell is replaced.
    const int described = describer ? describer->column() : -1;
    QByteArray shown;
    const int columns = table.columnCount();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(table.rowCount()) * (columns * 8 + 2) + 256);
    std::vector<QByteArray> heading;
    std::vector<QByteArrayView> cells;
    for (int c = 0; c < columns; ++c)
        heading.push_back(toWire(table.heading(c)));
    cells.assign(heading.begin(), heading.end());
    appendCsvLine(out, cells, columns);
    const int rows = order.empty() ? table.rowCount() : static_cast<int>(order.size());
    cells.resize(static_cast<std::size_t>(columns));
    for (int i = 0; i < rows; ++i) {
        // A non-empty order lists the row indices to write, in that order; an empty one writes
        // every row as stored.
        const int r = order.empty() ? i : order[static_cast<std::size_t>(i)];
        for (int c = 0; c < columns; ++c)
            cells[static_cast<std::size_t>(c)] = table.cell(r, c);
        if (described >= 0 && described < columns) {
            // shown lives outside the loop, so the view stored in cells stays valid until
            // appendCsvLine has copied it.
            shown = toWire(describer->shown(table, r));
            cells[static_cast<std::size_t>(described)] = shown;
        }
        appendCsvLine(out, cells, columns);
    }
    return out;
}

bool saveCsv(const QString& path, const RecordTable& table, std::span<const int> order, QString* error,
             const ColumnDescriber* describer)
{
    QSaveFile file(path);
    const QByteArray bytes = csvBytes(table, order, describer);
    // If opening, writing or committing fails, QSaveFile leaves the file at path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString csvIncompatibleText(char kind)
{
    QString name;
    switch (kind) {
    case 'A': name = QStringLiteral("Abastecimentos"); break;
    case 'B': name = QStringLiteral("Cód.Bicos"); break;
    // Any other kind, including 'E' and 'D', is reported as events.
    default: name = QStringLiteral("Eventos"); break;
    }
    return QStringLiteral("O conteúdo do arquivo é incompatível com '") + name + QStringLiteral("'...");
}

namespace {

// The check of a file's first line: which field, and whether it passes.
bool headingPasses(char kind, const std::vector<QByteArrayView>& fields)
{
    switch (kind) {
    case 'A': return !fields.empty() && fields[0].startsWith("Reg");
    // Fuellings must start with "Reg", nozzle codes with "B" or "N"; events need a fifth field
    // that starts with "E" or has 'V' as its second character.
    case 'B': return !fields.empty() && (fields[0].startsWith("B") || fields[0].startsWith("N"));
    default: // events
        return fields.size() > 4 && (fields[4].startsWith("E") || (fields[4].size() > 1 && fields[4][1] == 'V'));
    }
}

} // namespace

CsvLoad loadCsv(QByteArrayView bytes, char kind, RecordTable& table, const ColumnDescriber* describer)
{
    const RecordKindInfo* info = recordKind(kind);
    // An unknown kind has no info, so the table keeps its current column count.
    table.clear(info ? static_cast<int>(info->headings.size()) : table.columnCount());
    const bool events = kind == 'E' || kind == 'D';

    CsvLoad load;
    // line holds the current line's field bytes back to back, and ends holds the end offset of
    // each field within it.
    std::vector<char> line;
    std::vector<int> ends;
    std::vector<QByteArrayView> fields;
    int lines = 0;

    auto endLine = [&]() -> bool {
        // The last field ends at the line's end: "ab;c;" gives line "abc" and ends [2, 3, 3],
        // which are the fields "ab", "c" and "".
        ends.push_back(static_cast<int>(line.size()));
        fields.clear();
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const int b = i == 0 ? 0 : ends[i - 1];
            fields.emplace_back(line.data() + b, ends[i] - b);
        }
        // Only the file's first line is checked.
        if (lines == 0 && !headingPasses(kind, fields))
            return false;
        QByteArray description;
        // description must outlive appendRow, because fields[col] is a view into it; short rows
        // are padded with empty views to reach the describer's column.
        if (events && describer && fields.size() > 4 && fields[4].startsWith("MXR")) {
            description = describer->describe(fields, false, ColumnDescriber::Source::File);
            if (!description.isEmpty()) {
                const auto col = static_cast<std::size_t>(describer->column());
                if (fields.size() <= col)
                    fields.resize(col + 1);
                fields[col] = description;
            }
        }
        // The heading line is appended too, so row 0 of the table is the file's heading.
        table.appendRow(fields);
        ++lines;
        line.clear();
        ends.clear();
        return true;
    };

    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        // Plain characters go in runs, up to the field's room.
        const char* run = p;
        while (run < end && static_cast<unsigned char>(*run) >= 32 && *run != ';')
            ++run;
        if (run > p) {
            const int start = ends.empty() ? 0 : ends.back();
            // Characters past kMaxFieldChars in a field are dropped, and after kMaxFields
            // separators the rest of the line's text is dropped.
            const int room = RecordLineParser::kMaxFieldChars - (static_cast<int>(line.size()) - start);
            if (room > 0 && static_cast<int>(ends.size()) < RecordLineParser::kMaxFields)
                line.insert(line.end(), p, p + std::min<qsizetype>(run - p, room));
            p = run;
            continue;
        }
        const auto c = static_cast<unsigned char>(*p++);
        if (c == ';') {
            if (static_cast<int>(ends.size()) < RecordLineParser::kMaxFields)
                ends.push_back(static_cast<int>(line.size()));
        } else if (c == '\n') {
            // A failed heading check empties the table and stops the load.
            if (!endLine()) {
                table.clear(table.columnCount());
                load.result = CsvLoad::Result::Incompatible;
                return load;
            }
        }
        // CR and the other control characters are no part of a cell.
    }
    // A last line without its line feed is a line all the same.
    if ((!line.empty() || !ends.empty()) && !endLine()) {
        table.clear(table.columnCount());
        load.result = CsvLoad::Result::Incompatible;
        return load;
    }
    // Empty input reaches this point with no lines; a lone "\n" fails the heading check instead.
    if (lines == 0) {
        load.result = CsvLoad::Result::Incompatible;
        return load;
    }
    // The heading line is not counted: a heading with 3 records gives 4 lines and a total of 3.
    load.total = lines - 1;
    return load;
}

CsvLoad loadCsvFile(const QString& chosen, char kind, RecordTable& table, const ColumnDescriber* describer)
{
    CsvLoad load;
    const std::optional<QString> name = csvLoadName(chosen);
    if (!name) {
        load.result = CsvLoad::Result::NameTooShort;
        return load;
    }
    load.path = *name;
    QFile file(*name);
    // This check separates a missing file from one that cannot be opened or read.
    if (!file.exists()) {
        load.result = CsvLoad::Result::Missing;
        return load;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        load.result = CsvLoad::Result::Unreadable;
        return load;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no failure value of its own, so the device's error state is checked after it.
    if (file.error() != QFileDevice::NoError) {
        load.result = CsvLoad::Result::Unreadable;
        return load;
    }
    CsvLoad parsed = loadCsv(bytes, kind, table, describer);
    // loadCsv does not set the path, so the resolved name is added here.
    parsed.path = *name;
    return parsed;
}

} // namespace qln
