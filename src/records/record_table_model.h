#pragma once
// A grid of the Files window as a table model over its RecordTable. The
// table grows while a file streams in; sync() shows what was added since the
// last call (a whole new table when it was emptied). Sorting is the model's
// own: an order of the rows computed once from the cells (numbers as numbers,
// dd/mm/yy dates as days, the rest as text), so that 100 000 rows sort at
// once.

#include "records/column_describer.h"
#include "records/record_table.h"

#include <QAbstractTableModel>

#include <vector>

namespace qln {

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(RecordTable& table, QObject* parent = nullptr);

    RecordTable& table() { return table_; }
    const RecordTable& table() const { return table_; }
    void setDescriber(const ColumnDescriber* d) { describer_ = d; }
    const ColumnDescriber* describer() const { return describer_; }
    // Columns holding quantities as the device writes them ("00080,460"):
    // shown without their leading zeros ("80,460"); the table keeps them.
    void setQuantityColumns(QList<int> columns) { quantityColumns_ = std::move(columns); }

    // Shows rows and columns added to the table since the last call, or the
    // whole table again when it was emptied.
    void sync();
    // The table's row shown at `row` of the model.
    int tableRow(int row) const { return order_.empty() ? row : order_[static_cast<std::size_t>(row)]; }
    // The rows in the order shown (empty: the table's order).
    const std::vector<int>& order() const { return order_; }
    int sortColumn() const { return sortColumn_; }
    // The texts of a column may read differently now (a describer resolved
    // what was pending): the views draw it again.
    void columnChanged(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    RecordTable& table_;
    const ColumnDescriber* describer_ = nullptr;
    QList<int> quantityColumns_;
    std::vector<int> order_;
    int sortColumn_ = -1;
    int rows_ = 0;
    int columns_ = 0;
    std::uint32_t generation_ = 0;
};

} // namespace qln
