#include "records/fuelling_tab_page.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qln {

namespace {
QString busyText()
{
    return QStringLiteral("Leitura de arquivo ocupada, tente daqui alguns segundos.");
}
} // namespace

FuellingTabPage::FuellingTabPage(RecordFiles& files, QWidget* parent) : RecordTabPage(files, 'A', parent)
{
    auto* box = new QGroupBox(QStringLiteral("Filtros"), this);
    box->setObjectName(QStringLiteral("RG_Filtros"));
    auto* layout = new QHBoxLayout(box);
    auto* items = new QVBoxLayout;
    group_ = new QButtonGroup(this);
    const QStringList captions = {QStringLiteral("Filtrar por Número de Bico"), QStringLiteral("Filtrar por Data"),
                                  QStringLiteral("Filtrar por Id Frentista"), QStringLiteral("Filtrar por Id Cliente")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i], box);
        r->setObjectName(QStringLiteral("RB_Filtro%1").arg(i));
        group_->addButton(r, i);
        items->addWidget(r);
    }
    group_->button(0)->setChecked(true);
    layout->addLayout(items);

    auto* right = new QVBoxLayout;
    search_ = new QLineEdit(box);
    search_->setObjectName(QStringLiteral("Edt_Busca"));
    date_ = new QDateEdit(QDate::currentDate(), box);
    date_->setObjectName(QStringLiteral("DTP_Data"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    date_->hide();
    right->addWidget(search_);
    right->addWidget(date_);
    auto* buttons = new QHBoxLayout;
    auto* filter = new QPushButton(QStringLiteral("Filtrar"), box);
    filter->setObjectName(QStringLiteral("Btn_Filtrar"));
    auto* clear = new QPushButton(QStringLiteral("Limpar Filtro"), box);
    clear->setObjectName(QStringLiteral("Btn_LimparFiltro"));
    buttons->addWidget(filter);
    buttons->addWidget(clear);
    right->addLayout(buttons);
    layout->addLayout(right);
    extraArea()->addWidget(box);

    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { setFilterKind(static_cast<FuellingFilter>(id)); });
    // The search text follows the picker; the file's dates are day/month/
    // two-digit year whatever the desktop's own date format.
    connect(date_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (by_ == FuellingFilter::Date)
            search_->setText(d.toString(QStringLiteral("dd/MM/yyyy")));
    });
    connect(filter, &QPushButton::clicked, this, &FuellingTabPage::runFilter);
    connect(search_, &QLineEdit::returnPressed, this, &FuellingTabPage::runFilter);
    connect(clear, &QPushButton::clicked, this, &FuellingTabPage::clearFilter);
}

void FuellingTabPage::setFilterKind(FuellingFilter by)
{
    by_ = by;
    if (QAbstractButton* b = group_->button(static_cast<int>(by)); b && !b->isChecked())
        b->setChecked(true);
    if (by == FuellingFilter::Date) {
        search_->hide();
        date_->show();
        search_->setText(date_->date().toString(QStringLiteral("dd/MM/yyyy")));
    } else {
        search_->clear();
        date_->hide();
        search_->show();
    }
}

void FuellingTabPage::runFilter()
{
    QString text = search_->text();
    // Nozzles are written with two digits: "7" looks for nozzle 07.
    if (by_ == FuellingFilter::Nozzle && text.size() == 1 && text.front().isDigit())
        text.prepend(QLatin1Char('0'));
    if (text.isEmpty()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), QStringLiteral("Preencha o campo de busca corretamente!"), 2500);
        return;
    }
    if (files().busy()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), busyText(), 2500);
        return;
    }
    FuellingStore::FilterError error = FuellingStore::FilterError::None;
    const std::vector<int> kept = files().fuellings().filter(by_, text, &error);
    if (error == FuellingStore::FilterError::NozzleNotNumber) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"),
                            QStringLiteral("O parametro de busca deve ser um numero de 01 até 99 !"), 2500);
        return;
    }
    files().fuellings().fill(model()->table(), kept);
    refresh();
    setTotal(QString::number(kept.size()));
}

void FuellingTabPage::clearFilter()
{
    if (files().busy()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), busyText(), 2500);
        return;
    }
    files().fuellings().fillAll(model()->table());
    refresh();
    setTotal(QString::number(files().fuellings().size()));
}

} // namespace qln
