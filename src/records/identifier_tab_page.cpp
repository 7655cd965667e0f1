#include "records/identifier_tab_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qln {

IdentifierTabPage::IdentifierTabPage(RecordFiles& files, QWidget* parent) : RecordTabPage(files, 'I', parent)
{
    auto* box = new QGroupBox(QStringLiteral("Filtros"), this);
    box->setObjectName(QStringLiteral("RG_FiltrosId"));
    auto* layout = new QHBoxLayout(box);
    auto* items = new QVBoxLayout;
    group_ = new QButtonGroup(this);
    const QStringList captions = {QStringLiteral("Filtrar por Identificação Mostra Duplicado"),
                                  QStringLiteral("Filtrar por Identificação Ignora Duplicado"),
                                  QStringLiteral("Filtrar por Nome")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i], box);
        r->setObjectName(QStringLiteral("RB_FiltroId%1").arg(i));
        group_->addButton(r, i);
        items->addWidget(r);
    }
    group_->button(0)->setChecked(true);
    layout->addLayout(items);
    auto* right = new QVBoxLayout;
    search_ = new QLineEdit(box);
    search_->setObjectName(QStringLiteral("Edt_BuscaId"));
    right->addWidget(search_);
    auto* buttons = new QHBoxLayout;
    auto* filter = new QPushButton(QStringLiteral("Filtrar"), box);
    filter->setObjectName(QStringLiteral("Btn_FiltrarId"));
    auto* clear = new QPushButton(QStringLiteral("Limpar Filtro"), box);
    clear->setObjectName(QStringLiteral("Btn_LimparFiltroId"));
    buttons->addWidget(filter);
    buttons->addWidget(clear);
    right->addLayout(buttons);
    layout->addLayout(right);
    extraArea()->addWidget(box);

    import_ = new QPushButton(QStringLiteral("Importar Identificad"), this);
    import_->setObjectName(QStringLiteral("Btn_ImportarId"));
    extraArea()->addWidget(import_, 0, Qt::AlignRight);

    connect(group_, &QButtonGroup::idClicked, this,
            [this](int id) { setFilterKind(static_cast<IdentifierFilter>(id)); });
    connect(filter, &QPushButton::clicked, this, &IdentifierTabPage::runFilter);
    connect(search_, &QLineEdit::returnPressed, this, &IdentifierTabPage::runFilter);
    connect(clear, &QPushButton::clicked, this, &IdentifierTabPage::clearFilter);
    connect(import_, &QPushButton::clicked, this, &IdentifierTabPage::importRequested);
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const QRect cell = grid()->visualRect(index);
        openRowMenu(index.row(), grid()->viewport()->mapToGlobal(cell.center()));
    });
}

void IdentifierTabPage::setFilterKind(IdentifierFilter by)
{
    by_ = by;
    if (QAbstractButton* b = group_->button(static_cast<int>(by)); b && !b->isChecked())
        b->setChecked(true);
}

void IdentifierTabPage::runFilter()
{
    const QString text = search_->text();
    if (text.isEmpty()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), QStringLiteral("Preencha o campo de busca corretamente!"), 2500);
        return;
    }
    if (files().busy()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"),
                            QStringLiteral("Leitura de arquivo ocupada, tente daqui alguns segundos."), 2500);
        return;
    }
    const std::vector<int> kept = files().identifiers().filter(by_, text);
    files().identifiers().fill(model()->table(), kept);
    refresh();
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
    if (row < 0 || row >= model()->rowCount())
        return out;
    const int r = model()->tableRow(row);
    for (int c = 0; c < IdentifierStore::kColumns; ++c)
        out << model()->table().text(r, c);
    return out;
}

QMenu* IdentifierTabPage::openRowMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= model()->rowCount())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PM_Identificador"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Apagar Registro")), &QAction::triggered, this, [this, row] {
        askBox(this, QStringLiteral("Deletar Registro"), QStringLiteral("Você Realmente quer deletar o Registro ?"),
               [this, row](bool yes) {
                   if (yes)
                       deleteRow(row);
               });
    });
    connect(menu->addAction(QStringLiteral("Editar Registro")), &QAction::triggered, this, [this, row] {
        askBox(this, QStringLiteral("Deletar Registro"),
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
    if (c.size() > 1)
        QApplication::clipboard()->setText(c[1]);
}

} // namespace qln
