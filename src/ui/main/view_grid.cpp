/*
 * Fills a three-column grid with the table's view records and refills it on each viewChanged
 * signal. A double click selects the row and opens a menu whose one action copies that row's card
 * to the clipboard.
 */
#include "ui/main/view_grid.h"

#include "platform/number_format.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>

namespace qln {

ViewGrid::ViewGrid(NozzleTable& table, QWidget* parent) : QTableWidget(kRows, 3, parent), table_(table)
{
    setObjectName(QStringLiteral("SG_Visualizacao"));
    setHorizontalHeaderLabels({QStringLiteral("Bico"), QStringLiteral("Valor"), QStringLiteral("Identificador")});
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setColumnWidth(0, 30);
    setColumnWidth(1, 66);
    setColumnWidth(2, 141);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("Pop_View"));
    QAction* copy = rowMenu_->addAction(QStringLiteral("Copiar Cartão"));
    copy->setObjectName(QStringLiteral("Pop_CopiarCartao"));
    connect(copy, &QAction::triggered, this, &ViewGrid::copyCard);
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openRowMenu(row); });
    connect(&table_, &NozzleTable::viewChanged, this, &ViewGrid::refill);
}

void ViewGrid::refill()
{
    const QVector<ViewRow>& rows = table_.viewRows();
    clearContents();
    // The grid never has fewer than kRows rows. With 3 records it keeps 39 rows, and rows 3 to 38
    // are left empty by clearContents. With 45 records it grows to 45 rows.
    setRowCount(std::max<int>(kRows, static_cast<int>(rows.size())));
    for (int i = 0; i < rows.size(); ++i) {
        const ViewRow& r = rows[i];
        setItem(i, 0, new QTableWidgetItem(QString::number(r.nozzle)));
        // Shown as every number is ("229,78", not "0229,78"); the device's
        // own text in the tooltip.
        auto* value = new QTableWidgetItem(shown::deviceQuantity(r.value));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setToolTip(QStringLiteral("Como o concentrador envia: ") + r.value);
        setItem(i, 1, value);
        // An empty card leaves column 2 without an item, which copyCard then treats as an empty
        // text.
        if (!r.card.isEmpty())
            setItem(i, 2, new QTableWidgetItem(r.card));
    }
}

void ViewGrid::openRowMenu(int row)
{
    // The row is made current before the menu opens, because copyCard reads currentRow rather than
    // the row that was clicked.
    setCurrentCell(row, 0);
    const QRect r = visualRect(model()->index(row, 0));
    // The menu opens at the bottom-left corner of the row's first cell, mapped from viewport
    // coordinates to screen coordinates.
    rowMenu_->popup(viewport()->mapToGlobal(r.bottomLeft()));
}

void ViewGrid::copyCard()
{
    const int row = currentRow();
    const QTableWidgetItem* card = row >= 0 ? item(row, 2) : nullptr;
    // With no current row or no card item, an empty string still replaces whatever was on the
    // clipboard.
    QGuiApplication::clipboard()->setText(card ? card->text() : QString());
}

} // namespace qln
