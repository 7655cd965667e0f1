#pragma once
// The line reader of a streamed record file: the concentrator sends one
// record a line, every field followed by ';', lines ended by CR LF, perhaps a
// heading line first, and the line "#EndOfFile" at the end. The reader cuts
// the bytes into fields and lines in whatever pieces they arrive, skips the
// heading, widens the grid on the first line, stores every data line as a
// row of the kind's table and tells the session when the end line came.
//
// No field or line length makes it stop: a field longer than 4999 characters
// is cut there (and counted, so that the operator is warned) and the reading
// goes on with the next field.

#include "link/record_stream.h"
#include "records/column_describer.h"
#include "records/record_table.h"

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <vector>

namespace qln {

class RecordLineParser : public RecordLineReader {
public:
    static constexpr int kMaxFieldChars = 4999;
    // Fields of one line beyond this are dropped (no grid has this many columns).
    static constexpr int kMaxFields = 256;

    // A data line was stored as row `row` of `table`.
    using LineStored = std::function<void(char kind, const RecordTable& table, int row)>;

    void setLineStored(LineStored f) { stored_ = std::move(f); }
    void setDescriber(const ColumnDescriber* d) { describer_ = d; }

    // A transfer of `kind` begins; its rows go to `table` (emptied by the
    // caller). Without a table the bytes are counted and dropped.
    void begin(char kind, RecordTable* table);
    // The transfer ended: no more rows go to the table.
    void end() { table_ = nullptr; }

    // RecordLineReader
    void parseRecordBytes(const std::uint8_t* data, int count, RecordTransfer& transfer) override;
    void parse(QByteArrayView bytes, RecordTransfer& transfer)
    {
        parseRecordBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), transfer);
    }

    char kind() const { return kind_; }
    int rows() const { return rows_; }
    qint64 bytes() const { return bytes_; }
    // Fields cut at kMaxFieldChars since begin().
    int cutFields() const { return cutFields_; }
    bool sawEnd() const { return done_; }

private:
    void endField(RecordTransfer& transfer);
    void endLine();
    QByteArrayView field(std::size_t i) const
    {
        const int begin = i == 0 ? 0 : fieldEnd_[i - 1];
        return QByteArrayView(line_.data() + begin, fieldEnd_[i] - begin);
    }

    LineStored stored_;
    const ColumnDescriber* describer_ = nullptr;
    RecordTable* table_ = nullptr;
    char kind_ = 0;
    int rows_ = 0;
    qint64 bytes_ = 0;
    int cutFields_ = 0;
    bool skipLine_ = false;
    bool done_ = false;
    bool fieldCut_ = false;
    // The line being received: its fields side by side, and where each ends.
    std::vector<char> line_;
    std::vector<int> fieldEnd_;
    std::vector<QByteArrayView> cells_;
};

} // namespace qln
