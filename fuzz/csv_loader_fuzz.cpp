// A CSV file loaded into a grid of the Files window: a refused file leaves
// the grid empty, a loaded one counts its lines after the heading, and what
// was loaded saves and loads back to the same rows.
//
// Input: [kind selector] then the file's bytes.
//   kind selector % 4 picks the grid: events, detailed events, fuellings,
//   nozzle codes; (selector / 4) odd loads it with the events' describer,
//   which fills its column.

#include "fuzz_support.h"

#include "records/csv_files.h"
#include "records/event_describer.h"
#include "records/record_kind.h"
#include "records/record_line_parser.h"

using namespace qln;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 200000)
        return 0;
    static constexpr char kinds[] = {'E', 'D', 'A', 'B'};
    const char kind = kinds[data[0] % 4];
    static const EventDescriber events;
    const ColumnDescriber* describer = (data[0] / 4) % 2 ? &events : nullptr;
    const RecordKindInfo* k = recordKind(kind);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    RecordTable table(k->headings, static_cast<int>(k->headings.size()));
    const CsvLoad load = loadCsv(bytes, kind, table, describer);
    if (!load.ok()) {
        QLN_FUZZ_CHECK(table.rowCount() == 0);
        QLN_FUZZ_CHECK(load.total == 0);
        return 0;
    }
    QLN_FUZZ_CHECK(load.total == table.rowCount() - 1);
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.cellsIn(r); ++c)
            QLN_FUZZ_CHECK(table.cell(r, c).size() <= RecordLineParser::kMaxFieldChars
                           || (describer && c == describer->column()));
    if (describer)
        return 0; // the describer's column is its own text, not the file's

    // Saved with the grid's heading row on top and loaded again: the same
    // rows, one lower, each cell as the file rule writes it (control
    // characters dropped, ';' and '"' replaced).
    RecordTable again(k->headings, static_cast<int>(k->headings.size()));
    const CsvLoad back = loadCsv(csvBytes(table), kind, again);
    QLN_FUZZ_CHECK(back.ok());
    QLN_FUZZ_CHECK(again.rowCount() == table.rowCount() + 1);
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c) {
            QByteArray written = table.cell(r, c).toByteArray();
            cleanFileField(written);
            QLN_FUZZ_CHECK(again.cell(r + 1, c) == written);
        }
    return 0;
}
