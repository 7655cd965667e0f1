/*
 * Keeps one table per record kind in the order of recordKinds(), plus the fuelling and identifier
 * stores, and routes a file transfer through them. The constructor builds the tables, hands the
 * parser to the session and joins the download's signals. request() and requestConnected() check
 * the kind, the count and the interlock, then submit() turns the request into a session intent.
 * started() must come before finished(): it sets running_, which finished() reads to know which
 * kind's table and counters to settle.
 */
#include "records/record_files.h"

#include "session/procedures/record_file.h"
#include "session/session.h"

namespace qln {

// Used both here at the end of a transfer and by the tab page, so the status line and the grid's
// label say the same thing.
QString incompleteTransferText(int rows)
{
    return QStringLiteral("Leitura de arquivo incompleta: o fim do arquivo não chegou (%1 registros recebidos).")
        .arg(rows);
}

QString cutFieldsText(int fields)
{
    return QStringLiteral("Aviso: %1 campo(s) com mais de %2 caracteres foram cortados.")
        .arg(fields)
        .arg(RecordLineParser::kMaxFieldChars);
}

RecordFiles::RecordFiles(Session& session, QObject* parent) : QObject(parent), session_(session)
{
    // Each table gets as many columns as its kind has headings. It sits at recordKindIndex's
    // position, so tables_ and the other arrays follow the tab order.
    for (const RecordKindInfo& k : recordKinds()) {
        const int i = index(k.letter);
        tables_[static_cast<std::size_t>(i)] = RecordTable(k.headings, static_cast<int>(k.headings.size()));
    }
    // The parser calls this once for every stored data line. The fuelling and identifier stores
    // take the row before any callback set through setLineStored, so such a callback already sees
    // the stores updated.
    parser_.setLineStored([this](char kind, const RecordTable& table, int row) {
        if (kind == kind::kFuellings)
            fuellings_.append(table, row);
        else if (kind == kind::kIdentifiers)
            identifiers_.append(table, row);
        const int i = index(kind);
        if (i >= 0 && stored_[static_cast<std::size_t>(i)])
            stored_[static_cast<std::size_t>(i)](table, row);
    });
    // Both event kinds share events_, which reads identifiers_. The parser only takes a kind's
    // describer in started(), so a later change counts from the next transfer.
    setDescriber(kind::kEvents, &events_);
    setDescriber(kind::kDetailedEvents, &events_);
    // The destructor sets this back to nullptr, so the session is never left pointing at this
    // parser.
    session_.setRecordLineReader(&parser_);
    RecordFileDownload& d = session_.recordFile();
    connect(&d, &RecordFileDownload::started, this, &RecordFiles::started);
    // The download's progress signal carries no numbers: rows and bytes are read from the parser
    // at that moment.
    connect(&d, &RecordFileDownload::progress, this,
            [this] { Q_EMIT transferProgress(running_, parser_.rows(), parser_.bytes()); });
    connect(&d, &RecordFileDownload::finished, this, &RecordFiles::finished);
}

RecordFiles::~RecordFiles()
{
    session_.setRecordLineReader(nullptr);
}

int RecordFiles::index(char kind) const
{
    return recordKindIndex(kind);
}

RecordTable& RecordFiles::table(char kind)
{
    const int i = index(kind);
    Q_ASSERT(i >= 0);
    // In a release build an unknown kind falls back to the first table instead of indexing out of
    // range.
    return tables_[static_cast<std::size_t>(std::max(i, 0))];
}

bool RecordFiles::complete(char kind) const
{
    const int i = index(kind);
    return i >= 0 && complete_[static_cast<std::size_t>(i)];
}

int RecordFiles::rows(char kind) const
{
    const int i = index(kind);
    return i < 0 ? 0 : rows_[static_cast<std::size_t>(i)];
}

void RecordFiles::setDescriber(char kind, const ColumnDescriber* d)
{
    const int i = index(kind);
    if (i >= 0)
        describers_[static_cast<std::size_t>(i)] = d;
}

const ColumnDescriber* RecordFiles::describer(char kind) const
{
    const int i = index(kind);
    return i < 0 ? nullptr : describers_[static_cast<std::size_t>(i)];
}

void RecordFiles::setLineStored(char kind, std::function<void(const RecordTable&, int)> f)
{
    const int i = index(kind);
    if (i >= 0)
        stored_[static_cast<std::size_t>(i)] = std::move(f);
}

RecordFiles::Claim RecordFiles::request(char kind, int count)
{
    const RecordKindInfo* info = recordKind(kind);
    // The same check as in requestConnected: the count must be 0 to 9999, and an unknown letter is
    // Invalid.
    if (!info || count < 0 || count > 9999)
        return Claim::Invalid;
    if (running_ != 0 && running_ != kind) {
        Q_EMIT busyRefused(kind);
        return Claim::Busy;
    }
    return submit(kind, count, true);
}

RecordFiles::Claim RecordFiles::submit(char kind, int count, bool job)
{
    const RecordKindInfo* info = recordKind(kind);
    // Only kinds with countAllowed send the count. request('A', 50) therefore sends 0. The cast to
    // 16 bits cannot overflow after the 9999 check.
    Intent i = makeIntent(IntentKind::RecordFile,
                          RecordFileRequest{kind, static_cast<std::uint16_t>(info->countAllowed ? count : 0)},
                          QStringLiteral("Leitura de ") + info->tabTitle, QStringLiteral("arquivos de registros"));
    // A job's request made before any device identified itself waits for
    // the first one that does.
    i.waitsForDevice = job;
    // Next, Queued and Waiting all count as accepted. Full is reported as Busy, and any other
    // result as NoConnection.
    switch (session_.submit(std::move(i))) {
    case Submitted::Next:
    case Submitted::Queued:
    case Submitted::Waiting: return Claim::Accepted;
    case Submitted::Full: return Claim::Busy;
    default: return Claim::NoConnection;
    }
}

RecordFiles::Claim RecordFiles::requestConnected(char kind, int count)
{
    // The connection is tested before anything else, so without one even an unknown kind gets the
    // message and NoConnection.
    if (!session_.connected()) {
        session_.say(Session::noConnectionText());
        return Claim::NoConnection;
    }
    const RecordKindInfo* info = recordKind(kind);
    if (!info || count < 0 || count > 9999)
        return Claim::Invalid;
    if (running_ != 0 && running_ != kind) {
        Q_EMIT busyRefused(kind);
        return Claim::Busy;
    }
    return submit(kind, count, false);
}

void RecordFiles::started(const RecordFileRequest& r)
{
    const int i = index(r.kind);
    // An unknown kind leaves running_ unchanged.
    if (i < 0)
        return;
    running_ = r.kind;
    RecordTable& t = tables_[static_cast<std::size_t>(i)];
    // The column count passed to clear() is the kind's heading count.
    t.clear(static_cast<int>(recordKinds()[static_cast<std::size_t>(i)].headings.size()));
    if (r.kind == kind::kFuellings)
        fuellings_.clear();
    else if (r.kind == kind::kIdentifiers)
        identifiers_.clear();
    parser_.setDescriber(describers_[static_cast<std::size_t>(i)]);
    parser_.begin(r.kind, &t);
    complete_[static_cast<std::size_t>(i)] = false;
    rows_[static_cast<std::size_t>(i)] = 0;
    Q_EMIT transferStarted(r.kind);
}

void RecordFiles::finished(bool complete)
{
    // running_ is read before it is reset. With no transfer running it is 0, which no kind uses,
    // so i is -1 and only the parser is ended.
    const char kind = running_;
    const int i = index(kind);
    // Detaches the table, so bytes arriving late are counted but stored nowhere.
    parser_.end();
    running_ = 0;
    if (i < 0)
        return;
    complete_[static_cast<std::size_t>(i)] = complete;
    rows_[static_cast<std::size_t>(i)] = parser_.rows();
    if (kind == kind::kIdentifiers)
        identifiers_.setComplete(complete);
    if (parser_.cutFields() > 0)
        session_.say(cutFieldsText(parser_.cutFields()), rgb::kOrange, 5000);
    if (!complete)
        session_.say(incompleteTransferText(parser_.rows()), rgb::kRed, 5000);
    Q_EMIT transferFinished(kind, parser_.rows(), complete);
}

} // namespace qln
