/*
 * Runs one identifier-file import. It reads and parses the file, submits an Import intent to the
 * session, and then hands out the payloads one at a time through nextIdentifierText(). The import
 * procedure's per-line signals fill states_, a record per payload parallel to file_.lines, and
 * update the counts of ended and refused lines. finished() closes the run and emits ended() with a
 * summary. running_ guards each entry point. It is set only once the intent is accepted, and
 * forgetImport is called by finished(), by a connection lost before the start and by the
 * destructor.
 */
#include "records/identifier_import_job.h"

#include "session/procedures/identifier_import.h"
#include "session/session.h"

#include <QFile>
#include <QStringList>

#include <QFileInfo>
#include <algorithm>

namespace qln {

// This text is stored in error_ when this job is running or an import intent is already pending in
// the session.
QString importBusyText()
{
    return QStringLiteral("Importação de Arquivo, tente daqui alguns segundos.");
}

QString importUnreadableText()
{
    return QStringLiteral("Impossivel abrir o arquivo selcionado!");
}

IdentifierImportJob::IdentifierImportJob(Session& session, QObject* parent) : QObject(parent), session_(session)
{
    connect(&session_.identifierImport(), &IdentifierImport::lineWritten, this,
            [this](bool ok, const QString& text, std::uint32_t rgb) {
                // ok selects Written or Refused for the line handed out last.
                lineEnded(ok ? LineState::Written : LineState::Refused, text, rgb);
            });
    connect(&session_.identifierImport(), &IdentifierImport::lineUnanswered, this,
            [this](const QString& text, std::uint32_t rgb) { lineEnded(LineState::Unanswered, text, rgb); });
    // The connection it was chosen on ended before the import began: nothing
    // goes to whichever device answers next. (One under way was ended by the
    // session already.)
    connect(&session_, &Session::connectionLost, this, [this] {
        // Acts only while the job has been accepted but the session's import procedure is not yet
        // running.
        if (!running_ || session_.identifierImport().running())
            return;
        session_.forgetImport(this);
        error_ = QStringLiteral("A conexão caiu antes do início da importação; nenhum cartão foi gravado.");
        // Reports 0 written and an incomplete run, so the summary lists every line as not sent.
        finished(0, false);
    });
}

IdentifierImportJob::~IdentifierImportJob()
{
    // Called unconditionally, even when finished() has already called it.
    session_.forgetImport(this);
}

void IdentifierImportJob::lineEnded(LineState state, const QString& text, std::uint32_t rgb)
{
    // The line handed out last is the one that ended.
    if (!running_ || next_ == 0 || next_ > states_.size())
        return;
    states_[next_ - 1] = state;
    // done_ counts every ended line whatever its state. written_ is not counted here; it is taken
    // from finished().
    ++done_;
    if (state == LineState::Refused)
        ++refused_;
    Q_EMIT progress(done_, total(), text, rgb);
}

QString IdentifierImportJob::linesIn(LineState state) const
{
    QStringList parts;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i] != state)
            continue;
        // The numbers are 1-based positions among the accepted payloads, not the file line numbers
        // kept in Line::number. The two differ when a heading or skipped lines came before.
        QString part = QStringLiteral("linha %1").arg(i + 1);
        if (state != LineState::Written && i < file_.lines.size())
            part += QStringLiteral(" (cartão %1)").arg(QString::fromLatin1(file_.lines[i].payload.left(16)));
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QString IdentifierImportJob::progressText(int line, int total)
{
    return QStringLiteral("Linha %1 de %2").arg(line).arg(total);
}

QString IdentifierImportJob::summaryText(bool complete) const
{
    QString s = QStringLiteral("Importação de identificadores %1: %2 gravado(s), %3 recusado(s) de %4.")
                    .arg(complete ? QStringLiteral("concluída") : QStringLiteral("interrompida"))
                    .arg(written_)
                    .arg(refused_)
                    .arg(total());
    // A complete run reports only the counts; an interrupted one also lists the lines by their
    // state.
    if (complete)
        return s;
    // Which lines were written, which went without an answer and which were
    // never sent.
    const auto add = [&s, this](LineState state, const QString& title) {
        const QString lines = linesIn(state);
        if (!lines.isEmpty())
            s += QStringLiteral(" %1: %2.").arg(title, lines);
    };
    add(LineState::Written, QStringLiteral("Gravado(s)"));
    add(LineState::Refused, QStringLiteral("Recusado(s)"));
    add(LineState::Unanswered, QStringLiteral("Enviado(s) sem resposta"));
    // Lines that were never sent are listed by number only, without their cards.
    const int notSent = static_cast<int>(std::count(states_.begin(), states_.end(), LineState::NotSent));
    if (notSent > 0) {
        s += QStringLiteral(" %1 linha(s) não enviada(s)").arg(notSent);
        QStringList which;
        for (std::size_t i = 0; i < states_.size(); ++i)
            if (states_[i] == LineState::NotSent)
                which << QString::number(i + 1);
        s += QStringLiteral(": %1.").arg(which.join(QStringLiteral(", ")));
    }
    return s;
}

IdentifierImportJob::Start IdentifierImportJob::start(const QString& path)
{
    // Refused while this job runs or while another import intent waits in the session.
    if (running_ || session_.pending(IntentKind::Import)) {
        error_ = importBusyText();
        return Start::Busy;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error_ = importUnreadableText();
        return Start::Unreadable;
    }
    // A file of identifiers is small; anything far larger is not one.
    constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    // The limit is 64 MiB, checked before readAll() so that such a file is never loaded.
    if (f.size() > kMaxBytes) {
        error_ = QStringLiteral("O arquivo '%1' é grande demais para um arquivo de identificadores.").arg(path);
        return Start::Invalid;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error_ = QStringLiteral("Não foi possível ler o arquivo '%1': %2").arg(path, f.errorString());
        return Start::Unreadable;
    }
    // Only the file name, not the full path, appears in later messages.
    return startWith(bytes, QFileInfo(path).fileName());
}

IdentifierImportJob::Start IdentifierImportJob::startWith(const QByteArray& bytes, const QString& name)
{
    // The check is repeated because startWith() can be called directly with bytes.
    if (running_ || session_.pending(IntentKind::Import)) {
        error_ = importBusyText();
        return Start::Busy;
    }
    IdentifierFile parsed = IdentifierFile::parse(bytes);
    // Any problem refuses the whole file before any of this job's state changes.
    if (!parsed.problems.empty()) {
        error_ = QStringLiteral("O arquivo '%1' não foi importado; nenhum cartão foi gravado:\n").arg(name)
                 + parsed.problemText();
        return Start::Invalid;
    }
    if (parsed.lines.empty()) {
        error_ = QStringLiteral("O arquivo '%1' não tem nenhum identificador para gravar.").arg(name);
        return Start::Empty;
    }
    // State is reset before submitting, so that the intent finds the new file and zeroed counters.
    file_ = std::move(parsed);
    name_ = name;
    next_ = 0;
    done_ = written_ = refused_ = 0;
    states_.assign(file_.lines.size(), LineState::NotSent);
    running_ = true;
    error_.clear();
    // Chosen on a connection, it is bound to it; a command-line job chosen
    // before any device answered takes the first one that does.
    boundSerial_ = session_.deviceSerial();
    // A value of 0 marks an unbound job: it waits for a device, and usable() accepts any
    // connection.
    boundConnection_ = session_.connected() ? session_.connectionId() : 0;
    Intent i = makeIntent(IntentKind::Import, ImportRequest{this}, QStringLiteral("Importação de identificadores"),
                          QStringLiteral("importação de identificadores"));
    i.waitsForDevice = boundConnection_ == 0;
    const Submitted s = session_.submit(std::move(i));
    // Waiting also counts as accepted, for an unbound job waiting for a device. On refusal
    // running_ is cleared, but file_ stays loaded.
    if (s != Submitted::Next && s != Submitted::Queued && s != Submitted::Waiting) {
        running_ = false;
        error_ = s == Submitted::Full ? QStringLiteral("Erro: há comandos demais na fila; a importação não foi aceita.")
                                      : Session::noConnectionText();
        return Start::Busy;
    }
    return Start::Started;
}

bool IdentifierImportJob::usable() const
{
    // A bound job stays usable only while the session is still on the same serial and connection.
    return running_ && (boundConnection_ == 0 || session_.stillOn(boundSerial_, boundConnection_));
}

bool IdentifierImportJob::nextIdentifierText(QByteArray* text)
{
    if (!running_ || next_ >= file_.lines.size())
        return false;
    *text = file_.lines[next_++].payload;
    return true;
}

void IdentifierImportJob::finished(int written, bool complete)
{
    // Only the first call after a start counts; later calls do nothing.
    if (!running_)
        return;
    running_ = false;
    written_ = written;
    session_.forgetImport(this);
    Q_EMIT ended(written_, refused_, complete, summaryText(complete));
}

} // namespace qln
