#pragma once
// A simulated TCU tag reader on a pseudo-terminal: it answers the identify
// request "(%F$CC)" with "(#F$CC)" and sends tag reads "(#R" + 16
// characters + "$CC)" when told, or one after the other from a list.
// Checksums are the sum modulo 256 of the characters from the '%' or '#'
// up to the '$', in two upper-case hexadecimal digits.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

namespace qln::sim {

class TcuReader : public QObject {
    Q_OBJECT
public:
    explicit TcuReader(QObject* parent = nullptr);
    ~TcuReader() override;

    // Opens the pseudo-terminal; the path the console opens, or empty.
    QString open();
    // The reader is pulled out: the console's side hangs up.
    void close();
    const QString& path() const { return path_; }

    // Whether identify requests are answered, and with a wrong checksum.
    void setAnswering(bool on) { answering_ = on; }
    void setCorruptReplies(bool on) { corrupt_ = on; }
    int identifies() const { return identifies_; }

    // Sends one tag read (16 characters).
    bool sendTag(const QByteArray& tag);
    // Sends `tags` in turn, one every `everyMs`, starting once identified.
    void playTags(const QStringList& tags, int everyMs);

    static QByteArray frame(char kind, const QByteArray& payload);

Q_SIGNALS:
    void identified();

private:
    void readAll();
    bool write(const QByteArray& bytes);
    void playNext();

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray received_;
    bool answering_ = true;
    bool corrupt_ = false;
    int identifies_ = 0;
    QStringList tags_;
    int next_ = 0;
    QTimer playTimer_;
};

} // namespace qln::sim
