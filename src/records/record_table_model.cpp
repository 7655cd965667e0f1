/*
 * Presents a RecordTable to Qt views without copying it. The model keeps its own row count, column
 * count and table generation, and sync() compares them with the table to choose between announcing
 * appended rows and a full reset. Every read goes through tableRow(), so sorting only stores a
 * permutation in order_ and never moves the table's bytes. A ColumnDescriber, when set, supplies
 * the text and tooltip of its column, and quantity columns are reformatted for display only.
 */
#include "records/record_table_model.h"

#include "platform/number_format.h"
#include "records/fuelling_summary.h"
#include "records/live_columns.h"

#include <algorithm>
#include <numeric>

namespace qln {

RecordTableModel::RecordTableModel(RecordTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), rows_(table.rowCount()), columns_(table.columnCount()),
      generation_(table.generation())
{ }

void RecordTableModel::sync()
{
    const int rows = table_.rowCount();
    const int columns = table_.columnCount();
    // A reset is needed when the table was cleared, shrank, changed width, or grew while sorted,
    // because order_ covers only the old rows and new rows would have no place in it; the reset
    // also drops the sort.
    if (table_.generation() != generation_ || rows < rows_ || columns != columns_
        || (!order_.empty() && rows != rows_)) {
        beginResetModel();
        generation_ = table_.generation();
        rows_ = rows;
        columns_ = columns;
        order_.clear();
        sortColumn_ = -1;
        endResetModel();
        return;
    }
    // Otherwise only rows appended at the end are announced: with rows_ at 100 and a table of 150
    // rows, rows 100 to 149 are inserted.
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
}

void RecordTableModel::columnChanged(int column)
{
    // Nothing is emitted for an empty model or a column outside the grid, where index() would give
    // invalid corners.
    if (rows_ > 0 && column >= 0 && column < columns_)
        Q_EMIT dataChanged(index(0, column), index(rows_ - 1, column), {Qt::DisplayRole});
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (describer_ && index.column() == describer_->column())
            return describer_->shown(table_, tableRow(index.row()));
        const QString text = table_.text(tableRow(index.row()), index.column());
        // Only DisplayRole shortens quantities; EditRole gets the table's text with its leading
        // zeros.
        if (role == Qt::DisplayRole && quantityColumns_.contains(index.column()))
            return shown::deviceQuantity(text);
        return text;
    }
    // A description is often longer than its column: the whole text on hover.
    if (role == Qt::ToolTipRole && describer_ && index.column() == describer_->column()) {
        const QString text = describer_->shown(table_, tableRow(index.row()));
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return shownHeading(table_.heading(section));
    // Row headers count from 1.
    return section + 1;
}

namespace {

// How a cell sorts: numbers before dates before text.
struct SortKey {
    int group = 2;
    double number = 0;
    QByteArrayView text;
};

// Empty cells get group 3, so they sort after text; decimalValue is tried before recordDate, so a
// cell that parses as a decimal sorts as a number even if it could be read as a date.
SortKey keyOf(QByteArrayView cell)
{
    SortKey k;
    k.text = cell;
    if (cell.isEmpty()) {
        k.group = 3;
        return k;
    }
    if (decimalValue(cell, &k.number)) {
        k.group = 0;
        return k;
    }
    const QDate d = recordDate(cell);
    if (d.isValid()) {
        k.group = 1;
        k.number = static_cast<double>(d.toJulianDay());
    }
    return k;
}

} // namespace

void RecordTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns_)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are turned into table rows before order_ is replaced, since tableRow()
    // still uses the old order here.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> oldRows;
    oldRows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before)
        oldRows.push_back(i.isValid() && i.row() < rows_ ? tableRow(i.row()) : -1);

    std::vector<SortKey> keys(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r)
        keys[static_cast<std::size_t>(r)] = keyOf(table_.cell(r, column));
    std::vector<int> perm(static_cast<std::size_t>(rows_));
    std::iota(perm.begin(), perm.end(), 0);
    const bool up = order == Qt::AscendingOrder;
    std::stable_sort(perm.begin(), perm.end(), [&keys, up](int a, int b) {
        const SortKey& x = keys[static_cast<std::size_t>(a)];
        const SortKey& y = keys[static_cast<std::size_t>(b)];
        if (x.group != y.group)
            return x.group < y.group; // empty cells last either way
        bool less;
        bool greater;
        if (x.group <= 1) {
            less = x.number < y.number;
            greater = y.number < x.number;
        } else {
            const int c = x.text.compare(y.text);
            less = c < 0;
            greater = c > 0;
        }
        // Descending order returns greater instead of swapping the arguments, so ties stay in
        // table order both ways and the group order above is never reversed.
        return up ? less : greater;
    });
    order_ = std::move(perm);
    sortColumn_ = column;

    // Keep selections and the current cell on the same records.
    std::vector<int> where(static_cast<std::size_t>(rows_));
    // where inverts order_, mapping a table row to its model row; for order_ {2, 0, 1} it is {1,
    // 2, 0}.
    for (int i = 0; i < rows_; ++i)
        where[static_cast<std::size_t>(order_[static_cast<std::size_t>(i)])] = i;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int old = oldRows[static_cast<std::size_t>(i)];
        // Indexes that were invalid or past the rows become invalid ones; the others keep their
        // column and follow their record.
        after << (old < 0 ? QModelIndex() : index(where[static_cast<std::size_t>(old)], before[i].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace qln
