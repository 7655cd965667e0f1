/*
 * Stores a table's cells packed end to end: appendRow() copies each kept cell's bytes onto bytes_,
 * pushes the end offset of that cell onto cellEnd_, and closes the row by pushing the index of the
 * next row's first cell onto rowFirst_. clear() brings both back to an empty table and bumps the
 * generation so that views notice.
 */
#include "records/record_table.h"

#include "platform/text_codec.h"

namespace qln {

QString RecordTable::text(int row, int column) const
{
    const QByteArrayView c = cell(row, column);
    return c.isEmpty() ? QString() : fromWire(c);
}

void RecordTable::appendRow(std::span<const QByteArrayView> cells)
{
    std::size_t n = std::min<std::size_t>(cells.size(), static_cast<std::size_t>(columns_));
    // Trailing empty cells are cut so that cellsIn() ends at the last non-empty cell; for example
    // {"a", "", ""} keeps one cell, and a row of only empty cells keeps none.
    while (n > 0 && cells[n - 1].isEmpty())
        --n;
    for (std::size_t i = 0; i < n; ++i) {
        const QByteArrayView c = cells[i];
        bytes_.insert(bytes_.end(), c.data(), c.data() + c.size());
        cellEnd_.push_back(bytes_.size());
    }
    // The row is closed even when it kept no cells, so rowCount() still grows by one.
    rowFirst_.push_back(static_cast<std::uint32_t>(cellEnd_.size()));
}

void RecordTable::appendRowsOf(const RecordTable& other, std::span<const int> rows)
{
    std::vector<QByteArrayView> cells;
    for (int r : rows) {
        const int n = other.cellsIn(r);
        cells.resize(static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c)
            cells[static_cast<std::size_t>(c)] = other.cell(r, c);
        appendRow(cells);
    }
}

void RecordTable::clear(int columns)
{
    bytes_.clear();
    cellEnd_.clear();
    // The leading 0 is kept because rowCount() is the size of rowFirst_ minus one.
    rowFirst_.assign(1, 0);
    columns_ = columns;
    ++generation_;
}

void RecordTable::reserve(int rows, qsizetype bytes)
{
    rowFirst_.reserve(static_cast<std::size_t>(rows) + 1);
    bytes_.reserve(static_cast<std::size_t>(bytes));
}

} // namespace qln
