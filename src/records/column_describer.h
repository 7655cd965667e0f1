#pragma once
// Where a record kind adds a column of its own to the lines it receives or
// loads (the events' description), and a longer text for a selected row.
// The Files window and the line reader take one describer per kind; a kind
// without one shows its lines as they came.

#include "records/record_table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <span>

namespace qln {

class ColumnDescriber {
public:
    enum class Source { Device, File };
    virtual ~ColumnDescriber() = default;
    // The column the describer writes.
    virtual int column() const = 0;
    // The text of that column for one line: `fields` are the line's fields as
    // they came (Windows-1252), the last one without its ';' when
    // `lastTerminated` is false. An empty result keeps what the line has.
    virtual QByteArray describe(std::span<const QByteArrayView> fields, bool lastTerminated, Source source) const = 0;
    // A longer explanation of a row, shown under the grid when it is selected.
    virtual QString explain(const RecordTable& table, int row) const
    {
        Q_UNUSED(table);
        Q_UNUSED(row);
        return {};
    }
    // The text shown in the describer's column for a row; by default the
    // cell as stored (a describer may resolve what was pending then).
    virtual QString shown(const RecordTable& table, int row) const { return table.text(row, column()); }
};

} // namespace qln
