#pragma once
// The "Visualização" grid: one row per nozzle record of the device's view
// reply (nozzle, value, identifier card). A double click on a row offers
// "Copiar Cartão", which puts the row's card on the clipboard as plain text.
// The grid has 39 rows and grows when a reply carries more records.

#include "session/nozzle_table.h"

#include <QTableWidget>

class QMenu;

namespace qln {

class ViewGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 39;

    explicit ViewGrid(NozzleTable& table, QWidget* parent = nullptr);

    QMenu* rowMenu() const { return rowMenu_; }
    // The row menu's command: copies column 2 of the current row.
    void copyCard();
    // Fills the rows from the table's view records.
    void refill();

private:
    void openRowMenu(int row);

    NozzleTable& table_;
    QMenu* rowMenu_;
};

} // namespace qln
