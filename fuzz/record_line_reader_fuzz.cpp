// The line reader of streamed record files: the bytes of a record file cut
// into rows whatever the read boundaries, no field longer than the reader
// keeps, every row announced once, and nothing after the end line.
//
// Input: [kind selector] [read seed] then the streamed bytes.
//   kind selector % 6 picks the kind (C, A, E, I, B, D); (selector / 6) odd
//   gives the reader the events' describer, which adds its column.

#include "fuzz_support.h"

#include "records/event_describer.h"
#include "records/record_kind.h"
#include "records/record_line_parser.h"

using namespace qln;

namespace {

struct Result {
    RecordTable table;
    RecordLineParser parser;
    RecordTransfer transfer;
    int announced = 0;
};

// Reads the bytes into r.table, or without a table (counted and dropped)
// when `withTable` is false.
void read(Result& r, char kind, const ColumnDescriber* describer, const std::uint8_t* data, std::size_t size,
          std::uint8_t seed, bool withTable = true)
{
    const RecordKindInfo* k = recordKind(kind);
    r.table = RecordTable(k->headings, static_cast<int>(k->headings.size()));
    r.parser.setDescriber(describer);
    if (withTable) {
        r.parser.setLineStored([&r, kind](char got, const RecordTable& table, int row) {
            QLN_FUZZ_CHECK(got == kind && &table == &r.table);
            QLN_FUZZ_CHECK(row == r.announced && row == table.rowCount() - 1);
            ++r.announced;
        });
    }
    r.parser.begin(kind, withTable ? &r.table : nullptr);
    qln::fuzz::Reads reads(seed);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t n = reads.next(size - at);
        r.parser.parseRecordBytes(data + at, static_cast<int>(n), r.transfer);
        r.parser.parseRecordBytes(data + at, 0, r.transfer); // an empty read changes nothing
        at += n;
    }
    QLN_FUZZ_CHECK(r.parser.bytes() == static_cast<qint64>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 200000)
        return 0;
    const std::size_t kinds = recordKinds().size();
    const char kind = recordKinds()[data[0] % kinds].letter;
    static const EventDescriber events;
    const ColumnDescriber* describer = (data[0] / kinds) % 2 ? &events : nullptr;
    const std::uint8_t seed = data[1];
    data += 2;
    size -= 2;

    Result whole, pieces;
    read(whole, kind, describer, data, size, 0);
    read(pieces, kind, describer, data, size, seed == 0 ? 1 : seed);
    QLN_FUZZ_CHECK(whole.announced == whole.table.rowCount() && pieces.announced == pieces.table.rowCount());
    // Without a table the same lines are counted, and none is stored.
    Result counted;
    read(counted, kind, describer, data, size, seed, false);
    QLN_FUZZ_CHECK(counted.parser.rows() == whole.parser.rows() && counted.table.rowCount() == 0);
    QLN_FUZZ_CHECK(counted.announced == 0 && counted.transfer.done == whole.transfer.done);

    QLN_FUZZ_CHECK(whole.table.rowCount() == pieces.table.rowCount());
    QLN_FUZZ_CHECK(whole.table.columnCount() == pieces.table.columnCount());
    QLN_FUZZ_CHECK(whole.transfer.done == pieces.transfer.done);
    QLN_FUZZ_CHECK(whole.transfer.longWait == pieces.transfer.longWait);
    QLN_FUZZ_CHECK(whole.parser.rows() == whole.table.rowCount());
    QLN_FUZZ_CHECK(whole.parser.cutFields() == pieces.parser.cutFields());
    std::size_t lines = 0;
    for (std::size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' ? 1 : 0;
    QLN_FUZZ_CHECK(static_cast<std::size_t>(whole.table.rowCount()) <= lines);
    for (int r = 0; r < whole.table.rowCount(); ++r) {
        QLN_FUZZ_CHECK(whole.table.cellsIn(r) <= whole.table.columnCount());
        for (int c = 0; c < whole.table.cellsIn(r); ++c) {
            const QByteArrayView a = whole.table.cell(r, c);
            QLN_FUZZ_CHECK(a == pieces.table.cell(r, c));
            if (describer && c == describer->column())
                continue; // the describer's own text
            QLN_FUZZ_CHECK(a.size() <= RecordLineParser::kMaxFieldChars);
            for (char ch : a)
                QLN_FUZZ_CHECK(static_cast<unsigned char>(ch) >= 32 && ch != ';');
        }
    }
    return 0;
}
