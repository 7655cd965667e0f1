/*
 * Keeps its own copy of identifier rows, appended one at a time from a grid's table, plus a map
 * from the numeric "Código" cell to the first row that carries it with a non-blank name. filter
 * scans the card or name column for a substring, and fill and fillAll copy the chosen rows back
 * into a grid table. userName answers a code through the map. clear resets the rows, the map and
 * the complete flag together, so the map never points past the rows.
 */
#include "records/identifier_store.h"

#include "platform/text_codec.h"
#include "records/record_kind.h"

#include <numeric>

namespace qln {

namespace {

// A "Código" cell as a number: digits with blanks around them; -1 otherwise.
long long codeNumber(QByteArrayView cell)
{
    // Blanks are trimmed first, so " 0042 " gives 42, while "" and "12a" give -1.
    const QByteArrayView t = cell.trimmed();
    // At most 18 digits, so v stays within long long: 18 nines is below its 19-digit maximum.
    if (t.isEmpty() || t.size() > 18)
        return -1;
    long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

// rows_ starts with no headings and gets the record kind's headings only when recordKind knows
// kIdentifiers.
IdentifierStore::IdentifierStore() : rows_(QStringList(), kColumns)
{
    if (const RecordKindInfo* k = recordKind(kind::kIdentifiers))
        rows_ = RecordTable(k->headings, kColumns);
}

void IdentifierStore::clear()
{
    rows_.clear(kColumns);
    byCode_.clear();
    complete_ = false;
}

void IdentifierStore::append(const RecordTable& table, int row)
{
    // Cells past kColumns are dropped, and a shorter row appends fewer cells.
    const int n = std::min(table.cellsIn(row), kColumns);
    std::vector<QByteArrayView> cells(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c)
        cells[static_cast<std::size_t>(c)] = table.cell(row, c);
    rows_.appendRow(cells);
    // Only codes above zero whose row has a non-blank name enter byCode_, so -1 (not digits) and 0
    // never become keys. emplace leaves an existing key alone, so with two rows coded 42 the first
    // one keeps the name.
    const long long code = codeNumber(table.cell(row, kCode));
    // A code of zeros is the "no code" of short records.
    if (code > 0 && !table.cell(row, kName).trimmed().isEmpty())
        byCode_.emplace(code, rows_.rowCount() - 1);
}

std::vector<int> IdentifierStore::filter(IdentifierFilter by, const QString& text) const
{
    std::vector<int> kept;
    if (text.isEmpty())
        return kept;
    // Encoded to the wire form so the search matches the stored bytes.
    const QByteArray key = toWire(text);
    const int column = by == IdentifierFilter::NameFirst ? kName : kCard;
    // CardFirst and NameFirst stop at the first match, CardAll collects every one; with "BEEF" in
    // rows 2 and 5, CardAll gives {2, 5} and CardFirst gives {2}.
    const bool first = by != IdentifierFilter::CardAll;
    for (int r = 0; r < rows_.rowCount(); ++r) {
        if (rows_.cell(r, column).contains(key)) {
            kept.push_back(r);
            if (first)
                break;
        }
    }
    return kept;
}

void IdentifierStore::fill(RecordTable& table, const std::vector<int>& rows) const
{
    // The table keeps at least kColumns columns even if it had fewer.
    table.clear(std::max(table.columnCount(), kColumns));
    table.appendRowsOf(rows_, rows);
}

void IdentifierStore::fillAll(RecordTable& table) const
{
    std::vector<int> all(static_cast<std::size_t>(rows_.rowCount()));
    // Row indices 0 to n-1, so every stored row is copied in order.
    std::iota(all.begin(), all.end(), 0);
    fill(table, all);
}

std::optional<QString> IdentifierStore::userName(long long code) const
{
    const auto it = byCode_.find(code);
    if (it == byCode_.end())
        return std::nullopt;
    return rows_.text(it->second, kName).trimmed();
}

} // namespace qln
