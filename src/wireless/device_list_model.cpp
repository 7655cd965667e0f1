/*
 * Keeps a vector of rows, each holding a device-table index and its own copy of that device's
 * record, and shows them as a flat table of kColumns columns. Cells are formatted by cellText from
 * the row's copy, so a row shows what it last received, not the table's current content. update
 * aligns the rows with a new ordered list of indices through row removal, insertion and
 * dataChanged signals. deviceIndexAt, rowOfDevice and rowOfMac translate between rows, table
 * indices and MAC text.
 */
#include "wireless/device_list_model.h"

#include <algorithm>

namespace qln {

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent)
{ }

const QStringList& DeviceListModel::headers()
{
    static const QStringList h{QStringLiteral("Dispositivo"), QStringLiteral("Sinal"),
                               QStringLiteral("End IP"),      QStringLiteral("IDRede"),
                               QStringLiteral("MAC"),         QStringLiteral("Ver."),
                               QStringLiteral("Canal Virt"),  QStringLiteral("End Lógico:1 2 3 4"),
                               QStringLiteral("Sensores")};
    return h;
}

QString DeviceListModel::cellText(const MxrDevice& d, int column)
{
    const bool cpu = d.cpuBoard();
    switch (column) {
    case kKind: return deviceKindText(d);
    case kSignal: return QString::number(d.signalPercent) + QLatin1Char('%');
    case kAddress: return addressText(d.address);
    case kParent: return addressText(d.parentAddress);
    case kMac: return d.macText;
    case kVersion: return d.versionText;
    // Devices for which cpuBoard() is false show "-" in this column and the two nozzle columns.
    case kPump: return cpu ? QString::number(d.pump) : QStringLiteral("-");
    case kNozzles: {
        if (!cpu)
            return QStringLiteral("-");
        // A pump of 0 or above 12 shows the nozzle flags as unknown.
        if (d.pump == 0 || d.pump > 12)
            return QStringLiteral("? ? ? ?");
        QString t = QStringLiteral("da bomba:  ");
        // For example, with nozzles 0 and 2 wireless, the cell reads "da bomba:  V _ V _ ".
        for (int n = 0; n < 4; ++n) {
            t += d.nozzleWireless(n) ? QLatin1Char('V') : QLatin1Char('_');
            t += QLatin1Char(' ');
        }
        return t;
    }
    case kNozzleVersions: {
        if (!cpu)
            return QStringLiteral("-");
        QString t;
        for (std::uint8_t v : d.nozzleVersions)
            t += v == 0 ? QStringLiteral("_._  ") : versionText(v) + QStringLiteral("  ");
        return t;
    }
    default: return {};
    }
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: an index with a valid parent has no rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and rows past the end give an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return cellText(r.device, index.column());
    case kIndexRole: return r.index;
    default: return {};
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < kColumns ? headers()[section] : QVariant();
    // Vertical headers number the rows from 1.
    return section + 1;
}

int DeviceListModel::deviceIndexAt(int row) const
{
    // Returns -1 for a row outside the model.
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].index : -1;
}

int DeviceListModel::rowOfDevice(int index) const
{
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // Linear search; the first row holding the index wins, and -1 means no row has it.
        if (rows_[r].index == index)
            return static_cast<int>(r);
    }
    return -1;
}

int DeviceListModel::rowOfMac(const QString& mac) const
{
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // MAC text is compared without regard to case.
        if (rows_[r].device.macText.compare(mac, Qt::CaseInsensitive) == 0)
            return static_cast<int>(r);
    }
    return -1;
}

// For example, with rows for indices 3, 5, 8 and `listed` = 3, 4, 8, the first pass removes 5,
// leaving 3 and 8. The second pass keeps 3, inserts 4 at row 1 and keeps 8.
void DeviceListModel::update(const DeviceTable& table, const std::vector<int>& listed, const std::vector<bool>& rewrite)
{
    // Rows that go, from the bottom up, so that the rows above keep their
    // numbers while they are removed.
    for (int r = rowCount() - 1; r >= 0; --r) {
        const int index = rows_[static_cast<std::size_t>(r)].index;
        if (std::find(listed.begin(), listed.end(), index) == listed.end()) {
            beginRemoveRows({}, r, r);
            rows_.erase(rows_.begin() + r);
            endRemoveRows();
        }
    }
    // Rows that come, at their place in table order; rows that stay and
    // carry a new record are rewritten.
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const int index = listed[k];
        const int row = static_cast<int>(k);
        // Indices beyond the end of `rewrite` count as unflagged, so an empty `rewrite` rewrites
        // no existing row.
        const bool fresh = static_cast<std::size_t>(index) < rewrite.size() && rewrite[static_cast<std::size_t>(index)];
        // A row already at position k with the same index stays. In every other case, a new row is
        // inserted at k and the rows below it shift down.
        if (row < rowCount() && rows_[k].index == index) {
            if (fresh) {
                // Only flagged rows copy the table's record; an unflagged row that stays keeps its
                // old copy.
                rows_[k].device = table[index];
                Q_EMIT dataChanged(this->index(row, 0), this->index(row, kColumns - 1));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        // A newly inserted row always takes the table's current record, whether it is flagged or
        // not.
        rows_.insert(rows_.begin() + row, Row{index, table[index]});
        endInsertRows();
    }
}

} // namespace qln
