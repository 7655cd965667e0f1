#pragma once
// The fuellings of the last fuelling file the concentrator streamed: each
// record keeps every field of its line ("Registro" through "Nível", and any
// column the grid has beyond) as values owned by the store, in arrival
// order, so that a filtered grid and the file saved from it lose nothing. The store is emptied
// when a new fuelling file starts; the filters of the fuelling tab read it.

#include "records/record_kind.h"
#include "records/record_table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace qln {

// One fuelling of a record file: its fields side by side in one block.
class FileFuelling {
public:
    enum Field {
        kRecord = 0,
        kNozzle = 1,
        kFuel = 2,
        kTank = 3,
        kTotal = 4,
        kVolume = 5,
        kPrice = 6,
        kDuration = 7,
        kDate = 8,
        kTime = 9,
        kInitialTotaliser = 10,
        kFinalTotaliser = 11,
        kAttendant = 12,
        kCustomer = 13,
        kOdometer = 14,
        kInfo1 = 15,
        kInfo2 = 16,
        kInfo3 = 17,
        kLevel = 18,
    };
    FileFuelling() = default;
    // From every cell of a grid row.
    FileFuelling(const RecordTable& table, int row);

    int fieldCount() const { return static_cast<int>(end_.size()); }
    QByteArrayView field(int i) const
    {
        if (i < 0 || i >= fieldCount())
            return {};
        const std::uint32_t begin = i == 0 ? 0 : end_[static_cast<std::size_t>(i) - 1];
        return QByteArrayView(text_.constData() + begin, end_[static_cast<std::size_t>(i)] - begin);
    }

private:
    QByteArray text_;
    std::vector<std::uint32_t> end_;
};

enum class FuellingFilter { Nozzle = 0, Date = 1, Attendant = 2, Customer = 3 };

class FuellingStore {
public:
    enum class FilterError { None, EmptyText, NozzleNotNumber };

    void clear() { records_.clear(); }
    void append(const RecordTable& table, int row) { records_.emplace_back(table, row); }
    int size() const { return static_cast<int>(records_.size()); }
    const FileFuelling& at(int i) const { return records_[static_cast<std::size_t>(i)]; }

    // The records a filter keeps, in store order. A nozzle text must be a
    // number and is compared as it stands ("7" does not find "07"); a date
    // of 10 characters (dd/mm/yyyy) is compared as dd/mm/yy.
    std::vector<int> filter(FuellingFilter by, const QString& text, FilterError* error = nullptr) const;
    // The date text the date filter compares with.
    static QByteArray dateKey(const QString& text);

    // Fills `table` (emptied first) with the records `rows`, every field.
    void fill(RecordTable& table, const std::vector<int>& rows) const;
    // With every record.
    void fillAll(RecordTable& table) const;

private:
    std::deque<FileFuelling> records_;
};

} // namespace qln
