/*
 * Keeps a table model's rows in step with a list of discovered devices by editing rows in place
 * instead of resetting, so views keep their selection. refresh pulls the list from the tracker,
 * whose devicesChanged signal it follows, and setDevices reconciles the current rows with the new
 * list. Removals come first, then a move or an insert at each position, then a dataChanged for any
 * row whose listing differs. updating_ is true during the edits, and devicesUpdated is emitted at
 * the end of every pass.
 */
#include "network/discovery_model.h"

#include "network/net_tracker.h"

#include <QSet>

namespace qln {

namespace {

// The reconciliation finds rows by MAC, so any repeated MAC sends setDevices down the reset path.
bool uniqueMacs(const QList<NetTrackerDevice>& devices)
{
    QSet<std::uint64_t> seen;
    for (const NetTrackerDevice& d : devices) {
        if (seen.contains(d.mac))
            return false;
        seen.insert(d.mac);
    }
    return true;
}

} // namespace

DiscoveryModel::DiscoveryModel(const NetTracker* tracker, QObject* parent)
    : QAbstractTableModel(parent), tracker_(tracker)
{
    if (tracker)
        connect(tracker, &NetTracker::devicesChanged, this, &DiscoveryModel::refresh);
}

void DiscoveryModel::refresh()
{
    // Without a tracker the rows stay as they are, but listeners still hear that a redraw
    // happened.
    if (tracker_)
        setDevices(tracker_->devices());
    else
        Q_EMIT devicesUpdated();
}

void DiscoveryModel::clear()
{
    setDevices({});
}

void DiscoveryModel::setDevices(const QList<NetTrackerDevice>& devices)
{
    // Copied first because devices may be devices_ itself, which the steps below change.
    const QList<NetTrackerDevice> next = devices; // may be our own list
    updating_ = true;
    // Both lists are checked, because rowOfMac also searches the old rows by MAC.
    if (!uniqueMacs(next) || !uniqueMacs(devices_)) {
        // Rows cannot be told apart by MAC: draw them afresh.
        beginResetModel();
        devices_ = next;
        endResetModel();
        updating_ = false;
        Q_EMIT devicesUpdated();
        return;
    }

    // Devices that left.
    QSet<std::uint64_t> wanted;
    for (const NetTrackerDevice& d : next)
        wanted.insert(d.mac);
    // Backwards, so removing a row does not shift the rows still to be checked.
    for (int row = deviceCount() - 1; row >= 0; --row) {
        if (wanted.contains(devices_[row].mac))
            continue;
        beginRemoveRows({}, row, row);
        devices_.removeAt(row);
        endRemoveRows();
    }

    // Every position in the new order: the device already there, one moved
    // up from further down, or a new one. The empty row stays last.
    for (int row = 0; row < next.size(); ++row) {
        const NetTrackerDevice& d = next[row];
        // Rows before this one already match next, so a known device is found here or further
        // down, and from is -1 for a new MAC. Example: rows [A, C] and next [C, A]: at row 0, C is
        // found at 1 and moved to 0, giving [C, A], and row 1 then matches.
        if (row >= deviceCount() || devices_[row].mac != d.mac) {
            const int from = rowOfMac(d.mac);
            if (from > row) {
                beginMoveRows({}, from, from, {}, row);
                devices_.move(from, row);
                endMoveRows();
            } else {
                beginInsertRows({}, row, row);
                devices_.insert(row, d);
                endInsertRows();
            }
        }
        // Compared before overwriting: the row is always replaced, but views are told only when
        // sameListing reports a change.
        const bool changed = !devices_[row].sameListing(d);
        devices_[row] = d; // the expiry, at least, moved on
        if (changed)
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    updating_ = false;
    Q_EMIT devicesUpdated();
}

const NetTrackerDevice* DiscoveryModel::deviceAt(int row) const
{
    if (row < 0 || row >= deviceCount())
        return nullptr;
    // The pointer stays valid only until the rows change again.
    return &devices_[row];
}

int DiscoveryModel::rowOfMac(std::uint64_t mac) const
{
    for (int row = 0; row < deviceCount(); ++row) {
        if (devices_[row].mac == mac)
            return row;
    }
    return -1;
}

int DiscoveryModel::rowOfAddress(const QString& ipText) const
{
    for (int row = 0; row < deviceCount(); ++row) {
        if (devices_[row].ipText == ipText)
            return row;
    }
    return -1;
}

int DiscoveryModel::rowCount(const QModelIndex& parent) const
{
    // One row more than there are devices: the trailing empty row.
    return parent.isValid() ? 0 : deviceCount() + 1;
}

int DiscoveryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString DiscoveryModel::cellText(const NetTrackerDevice& d, int column)
{
    switch (column) {
    case IpColumn: return d.ipText;
    case MacColumn: return d.macText;
    case HostNameColumn: return d.hostName;
    case SerialColumn: return d.serialText;
    case MaskColumn: return d.maskText;
    case DhcpColumn: return d.dhcpText;
    case GatewayColumn: return d.gatewayText;
    default: return {};
    }
}

QVariant DiscoveryModel::data(const QModelIndex& index, int role) const
{
    // The empty row passes this check and shows empty text and no MAC.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const NetTrackerDevice* d = deviceAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return d ? cellText(*d, index.column()) : QString();
    case MacRole: return d ? QVariant(qulonglong{d->mac}) : QVariant();
    default: return {};
    }
}

QVariant DiscoveryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case IpColumn: return QStringLiteral("Endereço IP");
    case MacColumn: return QStringLiteral("Endereço MAC");
    case HostNameColumn: return QStringLiteral("Nome (NetBios)");
    case SerialColumn: return QStringLiteral("Nº de Série");
    case MaskColumn: return QStringLiteral("Máscara");
    case DhcpColumn: return QStringLiteral("DHCP");
    case GatewayColumn: return QStringLiteral("Gateway");
    default: return {};
    }
}

Qt::ItemFlags DiscoveryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell, the empty row included, can be selected but not edited.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace qln
