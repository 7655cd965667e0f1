#pragma once
// The record-file transfers of the Files window, without widgets: one table
// per kind (the grids' stores), the fuelling store, the line reader handed to
// the session, and the interlock that lets one grid at a time receive a
// file. Windows and the --export command ask for a file with request() and
// follow the transfer through the signals.

#include "records/column_describer.h"
#include "records/event_describer.h"
#include "records/file_fuellings.h"
#include "records/identifier_store.h"
#include "records/record_kind.h"
#include "records/record_line_parser.h"
#include "records/record_table.h"

#include <QObject>

#include <array>
#include <functional>

namespace qln {

class Session;
struct RecordFileRequest;

class RecordFiles : public QObject {
    Q_OBJECT
public:
    enum class Claim { Accepted, Busy, Invalid, NoConnection };

    explicit RecordFiles(Session& session, QObject* parent = nullptr);
    ~RecordFiles() override;

    // Asks the session for the record file of `kind`, the newest `count`
    // records (0 all; only events send a count). Refused while another
    // kind's transfer runs (busyRefused is emitted); a request for the kind
    // that is running is taken and follows it.
    Claim request(char kind, int count = 0);
    // The same for an operator's click: refused at once, with the message,
    // while no concentrator is connected (never kept for the next one).
    Claim requestConnected(char kind, int count = 0);
    // A transfer owns a grid.
    bool busy() const { return running_ != 0; }
    char runningKind() const { return running_; }

    RecordTable& table(char kind);
    FuellingStore& fuellings() { return fuellings_; }
    // The identifiers of the last identifier file (the filters' store and
    // the user names of "logged" events).
    IdentifierStore& identifiers() { return identifiers_; }
    const EventDescriber& eventDescriber() const { return events_; }
    const RecordLineParser& parser() const { return parser_; }
    // Whether the last transfer of a kind ended with its end-of-file line.
    bool complete(char kind) const;
    // Records the last transfer of a kind brought.
    int rows(char kind) const;

    // The describer of a kind's extra column (events), or nullptr.
    void setDescriber(char kind, const ColumnDescriber* d);
    const ColumnDescriber* describer(char kind) const;
    // Called for every line stored in a kind's table (the identifier store).
    void setLineStored(char kind, std::function<void(const RecordTable&, int row)> f);

Q_SIGNALS:
    // The request left for the device: the kind's table was emptied.
    void transferStarted(char kind);
    // Bytes arrived.
    void transferProgress(char kind, int rows, qint64 bytes);
    // The transfer ended; `complete` when the end-of-file line arrived.
    void transferFinished(char kind, int rows, bool complete);
    // A request was refused because another kind's transfer runs.
    void busyRefused(char kind);

private:
    Claim submit(char kind, int count, bool job);
    void started(const RecordFileRequest& r);
    void finished(bool complete);
    int index(char kind) const;

    Session& session_;
    RecordLineParser parser_;
    std::array<RecordTable, 6> tables_;
    std::array<const ColumnDescriber*, 6> describers_{};
    std::array<std::function<void(const RecordTable&, int)>, 6> stored_{};
    std::array<bool, 6> complete_{};
    std::array<int, 6> rows_{};
    FuellingStore fuellings_;
    IdentifierStore identifiers_;
    EventDescriber events_{&identifiers_};
    char running_ = 0;
};

// The texts of a transfer's end for the status line and the command line.
QString incompleteTransferText(int rows);
QString cutFieldsText(int fields);

} // namespace qln
