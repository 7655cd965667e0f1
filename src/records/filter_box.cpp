/*
 * Builds the "Filtros" group box: one radio button per caption, whose id is the caption's index, a
 * search line, an optional date picker that starts hidden, and "Filtrar" / "Limpar Filtro". It
 * only turns clicks and Enter into signals; the owning page does the filtering.
 */
#include "records/filter_box.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qln {

FilterBox::FilterBox(const QStringList& captions, const QString& nameSuffix, Picker picker, QWidget* parent)
    : QGroupBox(QStringLiteral("Filtros"), parent)
{
    setObjectName(QStringLiteral("RG_Filtros") + nameSuffix);
    auto* layout = new QHBoxLayout(this);
    auto* items = new QVBoxLayout;
    group_ = new QButtonGroup(this);
    // The id is the position in `captions`, and it is what kindClicked reports.
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i], this);
        r->setObjectName(QStringLiteral("RB_Filtro%1%2").arg(nameSuffix).arg(i));
        group_->addButton(r, i);
        items->addWidget(r);
    }
    // `captions` must not be empty: button(0) would otherwise be null.
    group_->button(0)->setChecked(true);
    layout->addLayout(items);

    auto* right = new QVBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("Edt_Busca") + nameSuffix);
    right->addWidget(search_);
    if (picker == WithDate) {
        // Starts at today's date and hidden; the owning page decides when to show it.
        date_ = new QDateEdit(QDate::currentDate(), this);
        date_->setObjectName(QStringLiteral("DTP_Data") + nameSuffix);
        date_->setCalendarPopup(true);
        date_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        date_->hide();
        right->addWidget(date_);
    }
    auto* buttons = new QHBoxLayout;
    auto* filter = new QPushButton(QStringLiteral("Filtrar"), this);
    filter->setObjectName(QStringLiteral("Btn_Filtrar") + nameSuffix);
    auto* clear = new QPushButton(QStringLiteral("Limpar Filtro"), this);
    clear->setObjectName(QStringLiteral("Btn_LimparFiltro") + nameSuffix);
    buttons->addWidget(filter);
    buttons->addWidget(clear);
    right->addLayout(buttons);
    layout->addLayout(right);

    connect(group_, &QButtonGroup::idClicked, this, &FilterBox::kindClicked);
    connect(filter, &QPushButton::clicked, this, &FilterBox::filterRequested);
    // Enter in the search text does the same as "Filtrar".
    connect(search_, &QLineEdit::returnPressed, this, &FilterBox::filterRequested);
    connect(clear, &QPushButton::clicked, this, &FilterBox::clearRequested);
}

void FilterBox::setKind(int id)
{
    // setChecked() does not emit idClicked, so setKind never echoes back as kindClicked; an
    // unknown id does nothing.
    if (QAbstractButton* b = group_->button(id); b && !b->isChecked())
        b->setChecked(true);
}

} // namespace qln
