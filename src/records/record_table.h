#pragma once
// The rows of one grid of the Files window, without widgets: the cells of
// every row as the device or the file wrote them (Windows-1252 bytes, kept
// side by side in one block so that 100 000 rows cost few allocations), the
// grid's headings and its column count. Rows are appended whole and never
// changed; clear() starts the table again.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

namespace qln {

class RecordTable {
public:
    RecordTable() = default;
    RecordTable(QStringList headings, int columns) : headings_(std::move(headings)), columns_(columns) { }

    // Grid shape
    int columnCount() const { return columns_; }
    // Widens the grid (a first line with more fields than the grid has
    // columns); never narrows it.
    void widenTo(int columns)
    {
        if (columns > columns_)
            columns_ = columns;
    }
    void setColumnCount(int columns) { columns_ = columns < 0 ? 0 : columns; }
    const QStringList& headings() const { return headings_; }
    QString heading(int column) const { return column < headings_.size() ? headings_[column] : QString(); }

    // Rows
    int rowCount() const { return static_cast<int>(rowFirst_.size()) - 1; }
    bool isEmpty() const { return rowCount() == 0; }
    // The cell's bytes; empty beyond the row's cells.
    QByteArrayView cell(int row, int column) const
    {
        if (row < 0 || row >= rowCount() || column < 0)
            return {};
        const std::uint32_t first = rowFirst_[static_cast<std::size_t>(row)];
        const std::uint32_t cells = rowFirst_[static_cast<std::size_t>(row) + 1] - first;
        if (static_cast<std::uint32_t>(column) >= cells)
            return {};
        const std::size_t i = first + static_cast<std::uint32_t>(column);
        const std::uint64_t begin = i == 0 ? 0 : cellEnd_[i - 1];
        return QByteArrayView(bytes_.data() + begin, static_cast<qsizetype>(cellEnd_[i] - begin));
    }
    // The cell as text.
    QString text(int row, int column) const;
    // Cells the row carries (its last non-empty cell and those before it).
    int cellsIn(int row) const
    {
        return static_cast<int>(rowFirst_[static_cast<std::size_t>(row) + 1]
                                - rowFirst_[static_cast<std::size_t>(row)]);
    }

    // Appends a row; cells beyond the column count are dropped, trailing
    // empty cells are not kept.
    void appendRow(std::span<const QByteArrayView> cells);
    void appendRow(std::initializer_list<QByteArrayView> cells)
    {
        appendRow(std::span<const QByteArrayView>(cells.begin(), cells.size()));
    }
    // Appends rows `rows` of `other` (cells as they are there).
    void appendRowsOf(const RecordTable& other, std::span<const int> rows);
    // Empties the rows; the headings stay and the columns go back to `columns`.
    void clear(int columns);
    void reserve(int rows, qsizetype bytes);
    // Bumped by every clear(): a view that remembers it knows whether the rows
    // it has shown are still there.
    std::uint32_t generation() const { return generation_; }

private:
    QStringList headings_;
    int columns_ = 0;
    std::vector<char> bytes_;
    std::vector<std::uint64_t> cellEnd_;
    std::vector<std::uint32_t> rowFirst_{0};
    std::uint32_t generation_ = 0;
};

} // namespace qln
