#pragma once
// An identifier file written to the concentrator: the file is read and
// checked whole, then handed to the session as its import source, one line
// per exchange; progress (line n of N) and the summary at the end (written,
// refused) are told through signals, and the identifier table is read back
// by the session when the file ends. The identifier window, the Files
// window and --import-identifiers use the same job.

#include "records/identifier_file.h"
#include "session/session_ports.h"

#include <QObject>
#include <QString>

#include <vector>

namespace qln {

class Session;

class IdentifierImportJob : public QObject, public ImportSource {
    Q_OBJECT
public:
    enum class Start { Started, Busy, Unreadable, Empty, Invalid };

    explicit IdentifierImportJob(Session& session, QObject* parent = nullptr);
    ~IdentifierImportJob() override;

    // Reads and checks `path`, then asks the session for the import. The
    // reason of a refusal is in lastError().
    Start start(const QString& path);
    // The same with the file's bytes already read (`name` for the texts).
    Start startWith(const QByteArray& bytes, const QString& name);
    bool running() const { return running_; }
    const QString& lastError() const { return error_; }
    int total() const { return static_cast<int>(file_.lines.size()); }
    int done() const { return done_; }
    int written() const { return written_; }
    int refused() const { return refused_; }
    // What became of each line of the file.
    enum class LineState { NotSent, Written, Refused, Unanswered };
    LineState lineState(int index) const
    {
        return index >= 0 && index < static_cast<int>(states_.size()) ? states_[static_cast<std::size_t>(index)]
                                                                      : LineState::NotSent;
    }

    // ImportSource
    bool usable() const override;
    char kind() const override { return 'I'; }
    bool tableFormat() const override { return file_.format == IdentifierFile::Format::Table; }
    bool nextIdentifierText(QByteArray* text) override;
    void finished(int written, bool complete) override;

    // "Linha n de N" texts.
    static QString progressText(int line, int total);
    QString summaryText(bool complete) const;

Q_SIGNALS:
    void progress(int line, int total, const QString& result, std::uint32_t rgb);
    // The import ended: lines written and refused, `complete` when the whole
    // file was sent.
    void ended(int written, int refused, bool complete, const QString& summary);

private:
    void lineEnded(LineState state, const QString& text, std::uint32_t rgb);
    // "linha 2 (cartão 00000000000BEEF2), linha 5 (...)" for the lines in `state`.
    QString linesIn(LineState state) const;

    Session& session_;
    IdentifierFile file_;
    QString name_;
    QString error_;
    std::size_t next_ = 0;
    int done_ = 0;
    int written_ = 0;
    int refused_ = 0;
    bool running_ = false;
    std::vector<LineState> states_;
    QString boundSerial_;
    std::uint64_t boundConnection_ = 0;
};

// The texts the windows show when an import cannot start.
QString importBusyText();
QString importUnreadableText();

} // namespace qln
