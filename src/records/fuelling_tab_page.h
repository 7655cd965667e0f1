#pragma once
// The "Abastecimentos" tab: the record-file page with the filters of the
// fuelling store ("Filtros": by nozzle, date, attendant or customer; the date
// from a date picker) and "Limpar Filtro". A filter refills the grid with
// the store's records it keeps; the store itself never changes.
// With the station database ("Histórico"), the fuellings stored between two
// dates replace the store's records, so that the filters and "Resumo" work
// over them.

#include "records/filter_box.h"
#include "records/record_tab_page.h"

class QGroupBox;
class QDateEdit;
class QLineEdit;

namespace qln {

class FuellingDb;

class FuellingTabPage : public RecordTabPage {
    Q_OBJECT
public:
    explicit FuellingTabPage(RecordFiles& files, QWidget* parent = nullptr);

    QLineEdit* searchEdit() const { return search_; }
    QDateEdit* datePicker() const { return date_; }
    void setFilterKind(FuellingFilter by);
    FuellingFilter filterKind() const { return by_; }
    // "Filtrar" and "Limpar Filtro".
    void runFilter();
    void clearFilter();
    // The station database; null hides "Histórico".
    void setHistory(FuellingDb* db);
    QDateEdit* historyFrom() const { return from_; }
    QDateEdit* historyUntil() const { return until_; }
    // "Mostrar Histórico": the stored fuellings of the dates picked.
    void showHistory();

Q_SIGNALS:
    // A message for the timed message window: title, text, milliseconds.
    void timedMessage(const QString& title, const QString& text, int ms);

private:
    FilterBox* box_ = nullptr;
    QLineEdit* search_ = nullptr;
    QDateEdit* date_ = nullptr;
    FuellingFilter by_ = FuellingFilter::Nozzle;
    FuellingDb* history_ = nullptr;
    QGroupBox* historyBox_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* until_ = nullptr;
};

} // namespace qln
