#pragma once
// The "Identificadores" tab of the Files window: the record-file page with
// the identifier filters ("Filtrar por Identificação Mostra Duplicado",
// "... Ignora Duplicado", "Filtrar por Nome") refilling the grid from the
// identifier store, "Importar Identificad", and the menu a double click on
// a cell opens: "Apagar Registro", "Editar Registro", "Copiar". Deleting and
// editing are carried out by the identifier window, which follows this
// page's signals.

#include "records/filter_box.h"
#include "records/identifier_store.h"
#include "records/record_tab_page.h"

class QLineEdit;
class QMenu;

namespace qln {

class IdentifierTabPage : public RecordTabPage {
    Q_OBJECT
public:
    explicit IdentifierTabPage(RecordFiles& files, QWidget* parent = nullptr);

    QLineEdit* searchEdit() const { return search_; }
    QPushButton* importButton() const { return import_; }
    void setFilterKind(IdentifierFilter by);
    IdentifierFilter filterKind() const { return by_; }
    // "Filtrar" and "Limpar Filtro".
    void runFilter();
    void clearFilter();
    // The menu of a double click on the grid's cell at `row` (model row).
    QMenu* openRowMenu(int row, const QPoint& globalPos);
    // The actions of that menu (after their question was answered Yes).
    void deleteRow(int row);
    void editRow(int row);
    void copyRow(int row);

Q_SIGNALS:
    void importRequested();
    // "Apagar Registro": the record's position and card.
    void deleteRecord(const QString& position, const QString& card);
    // "Editar Registro": the record's cells (columns 0 to 8).
    void editRecord(const QStringList& cells);
    void timedMessage(const QString& title, const QString& text, int ms);

private:
    QStringList cells(int row) const;

    FilterBox* box_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* import_ = nullptr;
    IdentifierFilter by_ = IdentifierFilter::CardAll;
};

} // namespace qln
