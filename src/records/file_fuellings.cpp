/*
 * Keeps fuelling records apart from the grid and rebuilds the grid from chosen rows. Each
 * FileFuelling copies one table row into a single byte array plus the end offset of each cell.
 * filter gives the indices of records whose chosen field equals the typed text byte for byte. fill
 * and fillAll clear the table and append those records in the given order.
 */
#include "records/file_fuellings.h"

#include "platform/text_codec.h"

#include <algorithm>
#include <numeric>

namespace qln {

FileFuelling::FileFuelling(const RecordTable& table, int row)
{
    const int columns = table.cellsIn(row); // trailing empty cells are none
    qsizetype total = 0;
    for (int i = 0; i < columns; ++i)
        total += table.cell(row, i).size();
    // One reservation for the total size means the appends below never reallocate.
    text_.reserve(total);
    end_.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        text_.append(table.cell(row, i));
        // Offsets are cumulative, so cell i lies between the previous end (or 0) and this one. For
        // example, cells "12" and "ab" give text "12ab" and ends {2, 4}.
        end_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
}

// A ten-character text such as dd/mm/yyyy is cut to dd/mm/yy by dropping the two century digits at
// 6 and 7. Texts of any other length are compared unchanged.
QByteArray FuellingStore::dateKey(const QString& text)
{
    QByteArray key = toWire(text);
    if (key.size() == 10)
        key = key.mid(0, 6) + key.mid(8, 2);
    return key;
}

// The error is reset first, so a caller sees None on success. An empty text or a non-numeric
// nozzle gives an empty list with the reason set.
std::vector<int> FuellingStore::filter(FuellingFilter by, const QString& text, FilterError* error) const
{
    if (error)
        *error = FilterError::None;
    std::vector<int> kept;
    if (text.isEmpty()) {
        if (error)
            *error = FilterError::EmptyText;
        return kept;
    }
    QByteArray key;
    int field = FileFuelling::kNozzle;
    switch (by) {
    case FuellingFilter::Nozzle: {
        bool ok = false;
        text.toInt(&ok);
        if (!ok) {
            if (error)
                *error = FilterError::NozzleNotNumber;
            return kept;
        }
        // The number is only validated; the key is the typed text itself, so "07" does not match a
        // stored "7".
        key = toWire(text);
        break;
    }
    case FuellingFilter::Date:
        key = dateKey(text);
        field = FileFuelling::kDate;
        break;
    case FuellingFilter::Attendant:
        key = toWire(text);
        field = FileFuelling::kAttendant;
        break;
    case FuellingFilter::Customer:
        key = toWire(text);
        field = FileFuelling::kCustomer;
        break;
    }
    // Indices come back in store order, ready for fill.
    const QByteArrayView k(key);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].field(field) == k)
            kept.push_back(static_cast<int>(i));
    }
    return kept;
}

void FuellingStore::fill(RecordTable& table, const std::vector<int>& rows) const
{
    // The width starts at the table's current column count, so filling never narrows the grid. It
    // grows only for a record with more fields.
    int widest = table.columnCount();
    for (int r : rows)
        widest = std::max(widest, at(r).fieldCount());
    table.clear(widest);
    std::vector<QByteArrayView> cells;
    for (int r : rows) {
        const FileFuelling& f = at(r);
        // One cell vector is reused and resized for each record, avoiding an allocation per row.
        cells.resize(static_cast<std::size_t>(f.fieldCount()));
        for (int i = 0; i < f.fieldCount(); ++i)
            cells[static_cast<std::size_t>(i)] = f.field(i);
        table.appendRow(cells);
    }
}

void FuellingStore::fillAll(RecordTable& table) const
{
    // Every record, as indices 0 to n-1 in store order.
    std::vector<int> all(records_.size());
    std::iota(all.begin(), all.end(), 0);
    fill(table, all);
}

} // namespace qln
