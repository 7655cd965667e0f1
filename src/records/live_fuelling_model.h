#pragma once
// The live fuelling list as a table model: 19 columns, one row a fuelling in
// the order they were read, rows of records the device marks with an
// integrity code painted red.

#include "records/live_fuellings.h"

#include <QAbstractTableModel>

namespace qln {

class LiveFuellingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LiveFuellingModel(LiveFuellings& list, QObject* parent = nullptr);

    LiveFuellings& list() { return list_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    LiveFuellings& list_;
};

} // namespace qln
