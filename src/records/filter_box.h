#pragma once
// "Filtros" of a record-file tab: one radio button a filter kind (the first
// checked), the search text (and, where a filter is by date, a date picker
// in its place), "Filtrar" and "Limpar Filtro". The tab page decides what a
// filter does; the box only says what the operator asked for.

#include <QGroupBox>

class QButtonGroup;
class QDateEdit;
class QLineEdit;

namespace qln {

class FilterBox : public QGroupBox {
    Q_OBJECT
public:
    enum Picker { NoDate, WithDate };

    // `captions`: the kinds, in the order of their ids. The widgets' object
    // names end with `nameSuffix` ("RG_Filtros" + suffix, "RB_Filtro" +
    // suffix + id, "Edt_Busca", "Btn_Filtrar", "Btn_LimparFiltro", "DTP_Data").
    FilterBox(const QStringList& captions, const QString& nameSuffix, Picker picker, QWidget* parent = nullptr);

    QLineEdit* searchEdit() const { return search_; }
    // The date picker, hidden at first (nullptr without one).
    QDateEdit* datePicker() const { return date_; }
    // Checks the kind's button (a click does it by itself).
    void setKind(int id);

Q_SIGNALS:
    void kindClicked(int id);
    // "Filtrar", or Enter in the search text.
    void filterRequested();
    // "Limpar Filtro".
    void clearRequested();

private:
    QButtonGroup* group_ = nullptr;
    QLineEdit* search_ = nullptr;
    QDateEdit* date_ = nullptr;
};

} // namespace qln
