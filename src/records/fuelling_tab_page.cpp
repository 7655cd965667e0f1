#include "records/fuelling_tab_page.h"

#include <QDateEdit>
#include <QLineEdit>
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
    box_ = new FilterBox({QStringLiteral("Filtrar por Número de Bico"), QStringLiteral("Filtrar por Data"),
                          QStringLiteral("Filtrar por Id Frentista"), QStringLiteral("Filtrar por Id Cliente")},
                         QString(), FilterBox::WithDate, this);
    search_ = box_->searchEdit();
    date_ = box_->datePicker();
    extraArea()->addWidget(box_);

    connect(box_, &FilterBox::kindClicked, this, [this](int id) { setFilterKind(static_cast<FuellingFilter>(id)); });
    // The search text follows the picker; the file's dates are day/month/
    // two-digit year whatever the desktop's own date format.
    connect(date_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (by_ == FuellingFilter::Date)
            search_->setText(d.toString(QStringLiteral("dd/MM/yyyy")));
    });
    connect(box_, &FilterBox::filterRequested, this, &FuellingTabPage::runFilter);
    connect(box_, &FilterBox::clearRequested, this, &FuellingTabPage::clearFilter);
}

void FuellingTabPage::setFilterKind(FuellingFilter by)
{
    by_ = by;
    box_->setKind(static_cast<int>(by));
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
    const QString text = search_->text();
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
