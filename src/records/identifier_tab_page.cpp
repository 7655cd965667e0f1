/*
 * Builds the identifier tab on top of the record-file page: a filter box with three kinds, an
 * import button and a per-row menu opened by a double click. Filtering and clearing both refill
 * the page model's table from the identifier store and then update the total, and both are refused
 * while the record files are busy. The menu's delete and edit actions first ask for confirmation,
 * then emit the row's cells as signals for another window to act on. Copy puts the card cell on
 * the clipboard.
 */
#include "records/identifier_tab_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qln {

IdentifierTabPage::IdentifierTabPage(RecordFiles& files, QWidget* parent) : RecordTabPage(files, 'I', parent)
{
    box_ = new FilterBox({QStringLiteral("Filtrar por Identificação Mostra Duplicado"),
                          QStringLiteral("Filtrar por Identificação Ignora Duplicado"),
                          QStringLiteral("Filtrar por Nome")},
                         QStringLiteral("Id"), FilterBox::NoDate, this);
    search_ = box_->searchEdit();
    extraArea()->addWidget(box_);

    import_ = new QPushButton(QStringLiteral("Importar Identificad"), this);
    import_->setObjectName(QStringLiteral("Btn_ImportarId"));
    extraArea()->addWidget(import_, 0, Qt::AlignRight);

    // The clicked id is cast straight to IdentifierFilter, so the three captions must stay in the
    // enum's order 0, 1, 2.
    connect(box_, &FilterBox::kindClicked, this, [this](int id) { setFilterKind(static_cast<IdentifierFilter>(id)); });
    connect(box_, &FilterBox::filterRequested, this, &IdentifierTabPage::runFilter);
    connect(box_, &FilterBox::clearRequested, this, &IdentifierTabPage::clearFilter);
    connect(import_, &QPushButton::clicked, this, &IdentifierTabPage::importRequested);
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // The menu opens at the centre of the double-clicked cell, mapped from viewport to screen
        // coordinates.
        const QRect cell = grid()->visualRect(index);
        openRowMenu(index.row(), grid()->viewport()->mapToGlobal(cell.center()));
    });
}

void IdentifierTabPage::setFilterKind(IdentifierFilter by)
{
    by_ = by;
    box_->setKind(static_cast<int>(by));
}

void IdentifierTabPage::runFilter()
{
    const QString text = search_->text();
    // An empty search is stopped here: the store returns no rows for it, and fill would then leave
    // the grid empty.
    if (text.isEmpty()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), QStringLiteral("Preencha o campo de busca corretamente!"), 2500);
        return;
    }
    // While the files are busy, the refill is refused with a 2500 ms message instead.
    if (files().busy()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"),
                            QStringLiteral("Leitura de arquivo ocupada, tente daqui alguns segundos."), 2500);
        return;
    }
    const std::vector<int> kept = files().identifiers().filter(by_, text);
    files().identifiers().fill(model()->table(), kept);
    refresh();
    // The total shown is the number of rows the filter kept, not the store's size.
    setTotal(QString::number(kept.size()));
}

void IdentifierTabPage::clearFilter()
{
    if (files().busy()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"),
                            QStringLiteral("Leitura de arquivo ocupada, tente daqui alguns segundos."), 2500);
        return;
    }
    files().identifiers().fillAll(model()->table());
    refresh();
    setTotal(QString::number(files().identifiers().size()));
}

QStringList IdentifierTabPage::cells(int row) const
{
    QStringList out;
    // A row outside the model gives an empty list, and each action's size() > 1 check then does
    // nothing.
    if (row < 0 || row >= model()->rowCount())
        return out;
    // The view row is converted through tableRow before the table's cells are read.
    const int r = model()->tableRow(row);
    for (int c = 0; c < IdentifierStore::kColumns; ++c)
        out << model()->table().text(r, c);
    return out;
}

QMenu* IdentifierTabPage::openRowMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= model()->rowCount())
        return nullptr;
    // A new menu is made on each double click, and WA_DeleteOnClose frees it when it closes.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PM_Identificador"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row is captured when the menu opens and is read again through cells() only once the
    // question is answered Yes.
    connect(menu->addAction(QStringLiteral("Excluir Registro")), &QAction::triggered, this, [this, row] {
        askBox(this, QStringLiteral("Excluir Registro"), QStringLiteral("Você realmente quer excluir o registro?"),
               [this, row](bool yes) {
                   if (yes)
                       deleteRow(row);
               });
    });
    connect(menu->addAction(QStringLiteral("Editar Registro")), &QAction::triggered, this, [this, row] {
        askBox(this, QStringLiteral("Editar Registro"),
               QStringLiteral("Ao alterar, este antigo registro será excluído, tem certeza que deseja realizar a "
                              "operação?"),
               [this, row](bool yes) {
                   if (yes)
                       editRow(row);
               });
    });
    connect(menu->addAction(QStringLiteral("Copiar")), &QAction::triggered, this, [this, row] { copyRow(row); });
    menu->popup(globalPos);
    return menu;
}

void IdentifierTabPage::deleteRow(int row)
{
    const QStringList c = cells(row);
    // Cell 0 is the position and cell 1 the card.
    if (c.size() > 1)
        Q_EMIT deleteRecord(c[0], c[1]);
}

void IdentifierTabPage::editRow(int row)
{
    const QStringList c = cells(row);
    if (c.size() > 1)
        Q_EMIT editRecord(c);
}

void IdentifierTabPage::copyRow(int row)
{
    const QStringList c = cells(row);
    // Only the card cell is copied.
    if (c.size() > 1)
        QApplication::clipboard()->setText(c[1]);
}

} // namespace qln
