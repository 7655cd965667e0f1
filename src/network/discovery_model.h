#pragma once
// The discovered devices as a table for the connection dialog: one row per
// device in the tracker's list order, then one empty row. Rows are keyed by
// MAC: when the list is drawn again a device that changed place is moved, a
// device that left is removed and a new one inserted, so that a view's
// selection and current row follow the device and not the row number. A
// device that leaves takes its selection with it.

#include "network/net_datagrams.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>

namespace qln {

class NetTracker;

class DiscoveryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        IpColumn = 0,
        MacColumn,
        HostNameColumn,
        SerialColumn,
        MaskColumn,
        DhcpColumn,
        GatewayColumn,
        ColumnCount
    };
    // The device's MAC as a qulonglong (none on the empty row).
    static constexpr int MacRole = Qt::UserRole + 1;
    // The columns' usual widths in pixels.
    static constexpr int kColumnWidths[ColumnCount] = {80, 90, 80, 60, 70, 40, 90};

    // Over `tracker`'s list (nullptr: only what setDevices() is given). The
    // model follows every change of the list.
    explicit DiscoveryModel(const NetTracker* tracker = nullptr, QObject* parent = nullptr);

    // Draws the tracker's list again; clear() empties the table until then.
    void refresh();
    void clear();
    // Makes the rows show `devices`, in that order.
    void setDevices(const QList<NetTrackerDevice>& devices);

    const QList<NetTrackerDevice>& devices() const { return devices_; }
    int deviceCount() const { return static_cast<int>(devices_.size()); }
    // The device on `row`; nullptr on the empty row and outside the table.
    const NetTrackerDevice* deviceAt(int row) const;
    // The row of the device with this MAC or address, or -1.
    int rowOfMac(std::uint64_t mac) const;
    int rowOfAddress(const QString& ipText) const;
    // True while the rows are being changed: a selection that changes
    // meanwhile is the model's doing, not the operator's.
    bool isUpdating() const { return updating_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text of a device in a column.
    static QString cellText(const NetTrackerDevice& device, int column);

Q_SIGNALS:
    // The rows were drawn again (whether or not anything changed).
    void devicesUpdated();

private:
    QPointer<const NetTracker> tracker_;
    QList<NetTrackerDevice> devices_;
    bool updating_ = false;
};

} // namespace qln
