#pragma once
// The update list as the Downloads window's grid: "Nome", "Versão", "Pasta de
// Destino" and the hidden "Arquivo" that holds the file's address.

#include "firmware/update_list.h"

#include <QAbstractTableModel>
#include <QList>

namespace qln {

class UpdateListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, VersionColumn, FolderColumn, AddressColumn, ColumnCount };
    // The columns' widths in pixels; the address column is hidden.
    static constexpr int kColumnWidths[ColumnCount] = {110, 50, 130, 0};

    explicit UpdateListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) { }

    void setEntries(const QList<UpdateEntry>& entries);
    const QList<UpdateEntry>& entries() const { return entries_; }
    // The entry on `row`, or nullptr outside the list.
    const UpdateEntry* entryAt(int row) const;

    // The first row whose cell in `column` contains `text`, compared without
    // regard to case; -1 when none, when the text is empty or when the
    // column is outside the grid.
    int findUpdateRow(int column, const QString& text) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static QString cell(const UpdateEntry& e, int column);

    QList<UpdateEntry> entries_;
};

} // namespace qln
