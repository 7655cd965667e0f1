#pragma once
// The identifiers of the last identifier file the concentrator streamed, in
// arrival order: the nine columns of each line ("Posição" to "Comb. Ctrl."),
// kept apart from the grid so that the filters can refill the grid from it.
// The store also answers the user names of "logged" events: the "Código"
// column read as a number gives the "Nome" column.

#include "records/event_texts.h"
#include "records/record_table.h"

#include <QString>

#include <unordered_map>
#include <vector>

namespace qln {

enum class IdentifierFilter {
    CardAll = 0,   // "Filtrar por Identificação Mostra Duplicado"
    CardFirst = 1, // "Filtrar por Identificação Ignora Duplicado"
    NameFirst = 2, // "Filtrar por Nome"
};

class IdentifierStore : public UserNames {
public:
    static constexpr int kColumns = 9;
    enum Column { kPosition = 0, kCard = 1, kFunction = 2, kVersion = 3, kControl = 4, kCode = 5, kName = 6 };

    IdentifierStore();

    void clear();
    // Takes row `row` of a grid's table (the line just received).
    void append(const RecordTable& table, int row);
    int size() const { return rows_.rowCount(); }
    const RecordTable& rows() const { return rows_; }

    // The rows a filter keeps, in store order; nothing for an empty text.
    std::vector<int> filter(IdentifierFilter by, const QString& text) const;
    // Fills `table` (emptied first) with the records `rows`.
    void fill(RecordTable& table, const std::vector<int>& rows) const;
    void fillAll(RecordTable& table) const;

    // UserNames: the trimmed name of the first record with this code.
    std::optional<QString> userName(long long code) const override;
    // Set when the identifier file has been read to its end (cleared by clear()).
    bool complete() const override { return complete_; }
    void setComplete(bool complete) { complete_ = complete; }

private:
    RecordTable rows_;
    std::unordered_map<long long, int> byCode_; // code -> first row
    bool complete_ = false;
};

} // namespace qln
