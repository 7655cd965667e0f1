/*
 * Presents LiveFuellings as a Qt table without copying rows: every call reads list_.rows()
 * directly. The constructor forwards each change of the list as the matching model notification.
 * Views therefore follow rows appended at the end, row 0 removed when the list is full, and the
 * whole list cleared. Cell text comes from liveCell, and the quantity columns are reformatted for
 * display.
 */
#include "records/live_fuelling_model.h"

#include "platform/number_format.h"
#include "records/live_columns.h"

#include <QColor>

namespace qln {

LiveFuellingModel::LiveFuellingModel(LiveFuellings& list, QObject* parent) : QAbstractTableModel(parent), list_(list)
{
    connect(&list_, &LiveFuellings::added, this, [this](int index) {
        beginInsertRows({}, index, index);
        endInsertRows();
    });
    // The removal brackets the list's pop_front: aboutToDropOldest comes before the row leaves and
    // oldestDropped after it, as beginRemoveRows and endRemoveRows require.
    connect(&list_, &LiveFuellings::aboutToDropOldest, this, [this] { beginRemoveRows({}, 0, 0); });
    connect(&list_, &LiveFuellings::oldestDropped, this, [this] { endRemoveRows(); });
    connect(&list_, &LiveFuellings::aboutToClear, this, [this] { beginResetModel(); });
    connect(&list_, &LiveFuellings::cleared, this, [this] { endResetModel(); });
}

int LiveFuellingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(list_.rows().size());
}

int LiveFuellingModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kLiveColumns;
}

QVariant LiveFuellingModel::data(const QModelIndex& index, int role) const
{
    // rowCount is read again because the list may have shrunk since the view made this index.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LiveFuelling& f = list_.rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        // Quantities as every number is shown ("80,460"); the CSV keeps the device's text.
        const QString text = liveCell(f, index.column());
        switch (index.column()) {
        // Total, volume, price and both totalisers (columns 3, 4, 5, 10 and 11) go through
        // deviceQuantity.
        case 3:
        case 4:
        case 5:
        case 10:
        case 11: return shown::deviceQuantity(text);
        default: return text;
        }
    }
    case Qt::BackgroundRole:
        if (f.integrityError)
            return QColor(0xFF, 0x00, 0x00);
        return {};
    case Qt::ForegroundRole:
        if (f.integrityError)
            return QColor(Qt::white);
        return {};
    case Qt::ToolTipRole:
        if (f.integrityError)
            return QStringLiteral("Erro Integridade: ") + f.integrity;
        return {};
    default: return {};
    }
}

QVariant LiveFuellingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The integrity column has no heading in the files; on screen it is named.
    if (section == 0 && role == Qt::DisplayRole)
        return liveIntegrityHeading();
    if (section == 0 && role == Qt::ToolTipRole)
        return QStringLiteral("Código de integridade do registro (0: registro íntegro)");
    if (role != Qt::DisplayRole)
        return {};
    // Sections past the headings get an empty name.
    return section < liveHeadings().size() ? shownHeading(liveHeadings()[section]) : QString();
}

} // namespace qln
