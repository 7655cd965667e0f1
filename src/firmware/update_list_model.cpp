/*
 * Shows a copy of the update entries as a flat four-column table. cell maps each Column to an
 * entry field for both data and findUpdateRow. setEntries replaces the whole list inside a model
 * reset, so attached views reload everything.
 */
#include "firmware/update_list_model.h"

namespace qln {

void UpdateListModel::setEntries(const QList<UpdateEntry>& entries)
{
    // A reset rather than row inserts: views drop all indexes and selections.
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

const UpdateEntry* UpdateListModel::entryAt(int row) const
{
    // Returns a pointer into entries_, which is valid only until the next setEntries.
    return row >= 0 && row < entries_.size() ? &entries_[row] : nullptr;
}

QString UpdateListModel::cell(const UpdateEntry& e, int column)
{
    switch (column) {
    case NameColumn: return e.name;
    case VersionColumn: return e.version;
    case FolderColumn: return e.folder;
    case AddressColumn: return e.url;
    default: return QString();
    }
}

int UpdateListModel::findUpdateRow(int column, const QString& text) const
{
    if (column < 0 || column >= ColumnCount || text.isEmpty())
        return -1;
    for (qsizetype row = 0; row < entries_.size(); ++row) {
        // Matches a substring: "con" finds "QLN Console" first, and a later match is never
        // reported.
        if (cell(entries_[row], column).contains(text, Qt::CaseInsensitive))
            return static_cast<int>(row);
    }
    return -1;
}

int UpdateListModel::rowCount(const QModelIndex& parent) const
{
    // Children of any valid index have no rows, so the table stays flat.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int UpdateListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UpdateListModel::data(const QModelIndex& index, int role) const
{
    const UpdateEntry* e = entryAt(index.row());
    if (!e || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    // The tooltip shows the same text, which lets a narrow column be read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cell(*e, index.column());
    return {};
}

QVariant UpdateListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn: return QStringLiteral("Nome");
    case VersionColumn: return QStringLiteral("Versão");
    case FolderColumn: return QStringLiteral("Pasta de Destino");
    case AddressColumn: return QStringLiteral("Arquivo");
    default: return {};
    }
}

} // namespace qln
