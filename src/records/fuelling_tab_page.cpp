/*
 * Builds the fuelling tab on top of the record-file page. A filter box's kind switches between a
 * text search and a date picker, and a history group appears only when a station database is set.
 * Filtering and clearing refill the table model from the fuelling store, refresh, and update the
 * total. Showing history replaces the store's contents with the stored fuellings between two
 * dates. Each action that reads the store first checks that the record files are not busy and
 * reports through timedMessage otherwise.
 */
#include "records/fuelling_tab_page.h"

#include "records/fuelling_db.h"
#include "records/store_export.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    // kindClicked ids are cast straight to FuellingFilter and setKind gets the filter as an int,
    // so these labels line up with the filter values by position.
    box_ = new FilterBox({QStringLiteral("Filtrar por Número de Bico"), QStringLiteral("Filtrar por Data"),
                          QStringLiteral("Filtrar por Id Frentista"), QStringLiteral("Filtrar por Id Cliente")},
                         QString(), FilterBox::WithDate, this);
    search_ = box_->searchEdit();
    date_ = box_->datePicker();
    extraArea()->addWidget(box_);

    historyBox_ = new QGroupBox(QStringLiteral("Histórico"), this);
    historyBox_->setObjectName(QStringLiteral("Grp_Historico"));
    auto* history = new QHBoxLayout(historyBox_);
    // The history range starts on the last 30 days up to today.
    from_ = new QDateEdit(QDate::currentDate().addDays(-30), historyBox_);
    from_->setObjectName(QStringLiteral("DTP_De"));
    until_ = new QDateEdit(QDate::currentDate(), historyBox_);
    until_->setObjectName(QStringLiteral("DTP_Ate"));
    for (QDateEdit* d : {from_, until_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    auto* show = new QPushButton(QStringLiteral("Mostrar Histórico"), historyBox_);
    show->setObjectName(QStringLiteral("Btn_Historico"));
    history->addWidget(new QLabel(QStringLiteral("De"), historyBox_));
    history->addWidget(from_);
    history->addWidget(new QLabel(QStringLiteral("Até"), historyBox_));
    history->addWidget(until_);
    history->addWidget(show);
    extraArea()->addWidget(historyBox_);
    // Hidden until setHistory is given a database.
    historyBox_->hide();
    connect(show, &QPushButton::clicked, this, &FuellingTabPage::showHistory);

    connect(box_, &FilterBox::kindClicked, this, [this](int id) { setFilterKind(static_cast<FuellingFilter>(id)); });
    // The search text follows the picker; the file's dates are day/month/
    // two-digit year whatever the desktop's own date format.
    connect(date_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // A picker change rewrites the search text only while filtering by date, so text typed for
        // another kind is left alone.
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
        // Switching to date fills the hidden search field at once with the picker's date, so
        // runFilter has a value even if the picker is never touched; other kinds start from an
        // empty search.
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
    // An empty search is refused before the busy check and before the store is read.
    if (text.isEmpty()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), QStringLiteral("Preencha o campo de busca corretamente!"), 2500);
        return;
    }
    // While the record files are busy the store is not read, and the grid keeps what it shows.
    if (files().busy()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), busyText(), 2500);
        return;
    }
    FuellingStore::FilterError error = FuellingStore::FilterError::None;
    // filter gives the indices of the store's matching rows; only the model's table is refilled
    // from them.
    const std::vector<int> kept = files().fuellings().filter(by_, text, &error);
    if (error == FuellingStore::FilterError::NozzleNotNumber) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"),
                            QStringLiteral("O parametro de busca deve ser um numero de 01 até 99 !"), 2500);
        return;
    }
    files().fuellings().fill(model()->table(), kept);
    refresh();
    // The total is the number of rows kept, not the size of the store.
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

void FuellingTabPage::setHistory(FuellingDb* db)
{
    history_ = db;
    // A null database both hides the history group and makes showHistory return at once.
    historyBox_->setVisible(db != nullptr);
}

void FuellingTabPage::showHistory()
{
    if (!history_)
        return;
    if (files().busy()) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), busyText(), 2500);
        return;
    }
    RecordTable table;
    QString why;
    // On failure the store and grid stay as they were, because the store is cleared only after the
    // table has been read.
    if (!storedFuellingTable(*history_, from_->date(), until_->date(), &table, &why)) {
        Q_EMIT timedMessage(QStringLiteral("Erro!"), why, 5000);
        return;
    }
    FuellingStore& store = files().fuellings();
    // Clearing and then appending each row replaces the store's records, so later filters, "Limpar
    // Filtro" and the total work over the history.
    store.clear();
    for (int row = 0; row < table.rowCount(); ++row)
        store.append(table, row);
    store.fillAll(model()->table());
    refresh();
    setTotal(QString::number(store.size()));
}

} // namespace qln
