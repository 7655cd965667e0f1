/*
 * Runs one command-line export: it asks the session for one record file, waits for it to start and
 * finish, and writes the grid to CSV. The constructor wires the session, link and file signals.
 * start arms a deadline and sends the request. finished writes the file, and any failure goes
 * through fail. Both paths set over_ so that only the first ending counts. finish then disconnects
 * and emits done with the exit code on a later event-loop turn.
 */
#include "records/export_command.h"

#include "records/csv_files.h"
#include "records/event_describer.h"
#include "session/console_core.h"

#include <optional>

namespace qln {

namespace {

// A file is no window: the user of a "logged" event whose name is not known
// (the window shows "[buscando id...]" until the identifiers come) is
// written as the user's code, "[id 00000123]".
class ExportedDescriptions : public ColumnDescriber {
public:
    // Holds a reference to the window's describer, which must outlive this wrapper. finished keeps
    // both alive for the whole saveCsv call.
    explicit ExportedDescriptions(const ColumnDescriber& base) : base_(base) { }
    int column() const override { return base_.column(); }
    QByteArray describe(std::span<const QByteArrayView> fields, bool lastTerminated, Source source) const override
    {
        return base_.describe(fields, lastTerminated, source);
    }
    QString shown(const RecordTable& table, int row) const override
    {
        // Only the pending marker is rewritten. Resolved names, "(não cadastrado)" and every other
        // description pass through as the window would show them.
        const QString text = base_.shown(table, row);
        if (text != pendingUserText())
            return text;
        const long long user = loggedUserCode(table.cell(row, EventDescriber::kInfoColumn));
        // The code is zero-padded to eight digits, so user 123 becomes "[id 00000123]". A
        // malformed code gives "[id ?]".
        return user < 0 ? QStringLiteral("[id ?]") : QStringLiteral("[id %1]").arg(user, 8, 10, QLatin1Char('0'));
    }

private:
    const ColumnDescriber& base_;
};

} // namespace

// err_ and core must outlive the command, because only references to them are kept.
ExportCommand::ExportCommand(ConsoleCore& core, char kind, int count, QString outPath, QTextStream& err,
                             int startTimeoutMs, QObject* parent)
    : QObject(parent), core_(core), files_(core.session()), kind_(kind), count_(count), out_(std::move(outPath)),
      err_(err)
{
    startDeadline_.setSingleShot(true);
    startDeadline_.setInterval(startTimeoutMs);
    connect(&startDeadline_, &QTimer::timeout, this,
            [this] { fail(kNoDevice, QStringLiteral("o concentrador não respondeu; nada foi lido")); });
    // Transfers of other kinds are ignored. Once the wanted kind starts, the deadline is cancelled
    // and the throttle clock for progress lines begins.
    connect(&files_, &RecordFiles::transferStarted, this, [this](char k) {
        if (k != kind_)
            return;
        started_ = true;
        startDeadline_.stop();
        lastProgress_.start();
        const RecordKindInfo* info = recordKind(kind_);
        err_ << "lendo " << (info ? info->tabTitle : QString()) << "..." << Qt::endl;
    });
    connect(&files_, &RecordFiles::transferProgress, this, &ExportCommand::progress);
    connect(&files_, &RecordFiles::transferFinished, this, &ExportCommand::finished);
    // A connection loss counts as a failure only before the transfer starts. After that, the end
    // is reported by transferFinished.
    connect(&core_.session(), &Session::connectedChanged, this, [this](bool up) {
        if (!up && !started_)
            fail(kNoDevice, QStringLiteral("a conexão com o concentrador caiu antes da leitura"));
    });
    connect(&core_.session(), &Session::serialPortFailed, this,
            [this] { fail(kNoDevice, QStringLiteral("a porta serial não respondeu")); });
    connect(&core_.link(), &Link::connectionGivenUp, this, [this] {
        if (!started_)
            fail(kNoDevice, QStringLiteral("não foi possível conectar ao concentrador"));
    });
}

// Kind is checked first, then --out, then --last. The out-parameters are written only once kind
// and --out are valid, and count is 0 when --last is absent. For example, "--last 0" or "--last
// abc" gives the range message, and --last on a kind that does not allow a count is refused before
// its number is parsed.
QString ExportCommand::checkOptions(const QString& kindName, const QString& last, const QString& out, char* kind,
                                    int* count)
{
    const RecordKindInfo* info = recordKindByName(kindName);
    if (!info) {
        QStringList names;
        for (const RecordKindInfo& k : recordKinds())
            names << QString::fromLatin1(k.cliName);
        return QStringLiteral("--export: tipo desconhecido '%1' (use %2)").arg(kindName, names.join(QLatin1Char('|')));
    }
    if (out.isEmpty())
        return QStringLiteral("--export precisa de --out ARQUIVO.csv");
    *kind = info->letter;
    *count = 0;
    if (!last.isEmpty()) {
        if (!info->countAllowed)
            return QStringLiteral("--last só vale para events e mqtt-events");
        bool ok = false;
        const int n = last.toInt(&ok);
        if (!ok || n < 1 || n > 9999)
            return QStringLiteral("--last: um número de 1 a 9999");
        *count = n;
    }
    return {};
}

void ExportCommand::start()
{
    // The deadline starts before the request, so the connection time counts against it as well.
    startDeadline_.start();
    files_.request(kind_, count_);
}

void ExportCommand::progress(char kind, int rows, qint64 bytes)
{
    // At most one progress line per 500 ms; lines in between are dropped.
    if (kind != kind_ || lastProgress_.elapsed() < 500)
        return;
    lastProgress_.restart();
    err_ << "  " << rows << " registros, " << bytes << " bytes" << Qt::endl;
}

void ExportCommand::finished(char kind, int rows, bool complete)
{
    // over_ discards a finish that comes after a timeout or connection failure has already ended
    // the command.
    if (kind != kind_ || over_)
        return;
    err_ << "  " << rows << " registros, " << files_.parser().bytes() << " bytes" << Qt::endl;
    if (!complete) {
        fail(kIncomplete, incompleteTransferText(rows));
        return;
    }
    QString why;
    const ColumnDescriber* describer = files_.describer(kind_);
    // When no describer exists for the kind, saveCsv gets null and the stored cells are written as
    // they are.
    std::optional<ExportedDescriptions> exported;
    if (describer)
        exported.emplace(*describer);
    if (!saveCsv(out_, files_.table(kind_), {}, &why, exported ? &*exported : nullptr)) {
        fail(kWriteFailed, QStringLiteral("não foi possível gravar %1: %2").arg(out_, why));
        return;
    }
    // over_ is set before finish, so a connection drop caused by disconnectLink cannot trigger
    // fail and a second exit code.
    over_ = true;
    err_ << rows << " registros gravados em " << out_ << Qt::endl;
    finish(kComplete);
}

void ExportCommand::fail(int code, const QString& text)
{
    // Whichever ending comes first wins, and every later call is a no-op.
    if (over_)
        return;
    over_ = true;
    startDeadline_.stop();
    err_ << "qlnconsole: " << text << Qt::endl;
    finish(code);
}

void ExportCommand::finish(int code)
{
    // Out of the session's signal that brought the end.
    QTimer::singleShot(0, this, [this, code] {
        core_.disconnectLink();
        Q_EMIT done(code);
    });
}

} // namespace qln
