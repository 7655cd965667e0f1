#pragma once
// The configuration editor's list of wireless devices: one row per listed
// device, in the order of the device table, written by the periodic refresh
// of the wireless network (a row is rewritten when its device brings a new
// record). The diagnostics view and the lock manager find devices through it.

#include "wireless/mxr_device.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace qln {

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kKind = 0, kSignal, kAddress, kParent, kMac, kVersion, kPump, kNozzles, kNozzleVersions, kColumns };
    // The device table's index of a row.
    static constexpr int kIndexRole = Qt::UserRole + 1;

    explicit DeviceListModel(QObject* parent = nullptr);

    static const QStringList& headers();
    // A cell's text for a device.
    static QString cellText(const MxrDevice& d, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int deviceIndexAt(int row) const;
    const MxrDevice& deviceAt(int row) const { return rows_[static_cast<std::size_t>(row)].device; }
    int rowOfDevice(int index) const;
    int rowOfMac(const QString& mac) const;

    // The refresh: `listed` are the table's indices that stay listed, in
    // order; entries flagged in `rewrite` take the table's content, the
    // others keep what their row showed.
    void update(const DeviceTable& table, const std::vector<int>& listed, const std::vector<bool>& rewrite);

private:
    struct Row {
        int index;
        MxrDevice device;
    };
    std::vector<Row> rows_;
};

} // namespace qln
