#pragma once
// "qlnconsole --tcu": the TCU tag reader from the command line. The link's
// messages go to standard error, each tag read to standard output, one per
// line. With a count it ends after that many reads (and, when they are
// recorded into the concentrator, once their requests have finished): exit
// 0; a port that stops working ends it with 1.

#include <QObject>
#include <QString>
#include <QTextStream>

namespace qln {

class Session;
class TcuLink;

class TcuCommand : public QObject {
    Q_OBJECT
public:
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1;

    // `session` set: every read is written into the concentrator with the
    // function characters `permission` and `type`.
    TcuCommand(TcuLink& link, QTextStream& out, QTextStream& err, int count, QObject* parent = nullptr);
    void recordInto(Session& session, QChar permission, QChar type);
    void start();

    int reads() const { return reads_; }
    // Reads the concentrator confirmed, and those it did not take.
    int written() const { return written_; }
    int notWritten() const { return notWritten_; }

    // "PT": the two function characters of --tcu-record (hexadecimal
    // digits); false when the text is not two of them.
    static bool parseFunction(const QString& text, QChar* permission, QChar* type);

Q_SIGNALS:
    void done(int code);

private:
    void checkDone();

    TcuLink& link_;
    QTextStream& out_;
    QTextStream& err_;
    Session* session_ = nullptr;
    int count_ = 0;
    int reads_ = 0;
    int written_ = 0;
    int notWritten_ = 0;
    bool finished_ = false;
};

} // namespace qln
