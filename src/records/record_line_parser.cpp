#include "records/record_line_parser.h"

namespace qln {

namespace {
bool isEndOfFile(QByteArrayView f)
{
    return f.size() >= 7 && f[0] == '#' && f[1] == 'E' && f[4] == 'O' && f[6] == 'F';
}
} // namespace

void RecordLineParser::begin(char kind, RecordTable* table)
{
    kind_ = kind;
    table_ = table;
    rows_ = 0;
    bytes_ = 0;
    cutFields_ = 0;
    skipLine_ = false;
    done_ = false;
    fieldCut_ = false;
    line_.clear();
    fieldEnd_.clear();
}

void RecordLineParser::parseRecordBytes(const std::uint8_t* data, int count, RecordTransfer& transfer)
{
    if (count <= 0)
        return;
    bytes_ += count;
    if (done_)
        return; // what follows the end line belongs to no record
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + count;
    while (p < end) {
        // Plain characters go in runs, up to the field's room.
        const std::uint8_t* run = p;
        while (run < end && *run >= 32 && *run != ';')
            ++run;
        if (run > p) {
            const int start = fieldEnd_.empty() ? 0 : fieldEnd_.back();
            const int have = static_cast<int>(line_.size()) - start;
            const int room = kMaxFieldChars - have;
            const int n = static_cast<int>(run - p);
            const int take = std::min(n, std::max(room, 0));
            if (static_cast<int>(fieldEnd_.size()) < kMaxFields)
                line_.insert(line_.end(), p, p + take);
            if (take < n && !fieldCut_) {
                fieldCut_ = true;
                ++cutFields_;
            }
            p = run;
            continue;
        }
        const std::uint8_t c = *p++;
        if (c == ';') {
            endField(transfer);
        } else if (c == '\n') {
            endLine();
            if (done_) {
                transfer.done = true;
                return;
            }
        }
        // CR and the other control characters are no part of a record.
    }
}

void RecordLineParser::endField(RecordTransfer& transfer)
{
    fieldCut_ = false;
    if (static_cast<int>(fieldEnd_.size()) >= kMaxFields)
        return;
    fieldEnd_.push_back(static_cast<int>(line_.size()));
    if (fieldEnd_.size() == 1 && rows_ == 0) {
        // The first field of the first line tells a heading line.
        const QByteArrayView f = field(0);
        bool heading = false;
        if (kind_ == 'C')
            heading = f.startsWith("DD");
        else if (kind_ == 'A' || kind_ == 'I' || kind_ == 'E' || kind_ == 'D')
            heading = f.isEmpty() || f[0] < '0' || f[0] > '9';
        if (heading) {
            skipLine_ = true;
            transfer.longWait = true;
        }
    }
}

void RecordLineParser::endLine()
{
    const int start = fieldEnd_.empty() ? 0 : fieldEnd_.back();
    const QByteArrayView last(line_.data() + start, static_cast<qsizetype>(line_.size()) - start);
    const int column = static_cast<int>(fieldEnd_.size());
    // The first line may carry more fields than the grid has columns: the
    // grid takes them all (a last field without ';' counts when it holds
    // something).
    const int carried = column + (last.isEmpty() ? 0 : 1);
    if (table_ && rows_ == 0 && carried > table_->columnCount())
        table_->widenTo(carried);

    if (!skipLine_) {
        if (isEndOfFile(last)) {
            done_ = true;
        } else if (column > 0 || !last.isEmpty()) { // a blank line carries no record
            cells_.clear();
            for (std::size_t i = 0; i < fieldEnd_.size(); ++i)
                cells_.push_back(field(i));
            // Nozzle codes end their line without a ';': the last field counts.
            if (kind_ == 'B' && !last.isEmpty())
                cells_.push_back(last);
            QByteArray description;
            if (describer_) {
                std::vector<QByteArrayView> all = cells_;
                const bool lastTerminated = last.isEmpty();
                if (!lastTerminated && kind_ != 'B')
                    all.push_back(last);
                description = describer_->describe(all, lastTerminated, ColumnDescriber::Source::Device);
                const auto col = static_cast<std::size_t>(describer_->column());
                if (!description.isEmpty()) {
                    if (cells_.size() <= col)
                        cells_.resize(col + 1);
                    if (cells_[col].isEmpty())
                        cells_[col] = description;
                }
            }
            if (table_) {
                table_->appendRow(cells_);
                if (stored_)
                    stored_(kind_, *table_, table_->rowCount() - 1);
            }
            ++rows_;
        }
    }
    line_.clear();
    fieldEnd_.clear();
    skipLine_ = false;
    fieldCut_ = false;
}

} // namespace qln
