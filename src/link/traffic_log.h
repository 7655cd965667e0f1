#pragma once
// The traffic log: every frame sent and every reply accepted, as lines of
// text with a colour and a style, for the terminal window and, when asked, a
// file. Text from a device is kept as plain text; the view decides how to
// render it.

#include "link/com_hw.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <deque>
#include <memory>

namespace qln {

struct LogLine {
    QString text;
    std::uint32_t rgb = 0;
    bool bold = false;
    bool underline = false;
};

class TrafficLog : public QObject, public TrafficSink {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;

    explicit TrafficLog(ComHw& hw, QObject* parent = nullptr);
    ~TrafficLog() override;

    // TrafficSink
    void frameSent(const ComHw& hw, const LinkBuffer& buffer) override;
    void replyReceived(QByteArrayView frame) override;
    void tunnelSeparator() override;

    // While a user request is being sent its frames are marked with its label.
    void setUserRequest(std::uint8_t code, const QString& label);
    void clearUserRequest() { requestCode_ = 0; }
    // The end of a user request: a green line of tabs, then an empty line.
    void userRequestDone();
    void appendLine(const LogLine& line);
    void clear();

    const std::deque<LogLine>& lines() const { return lines_; }
    // How many lines memory keeps (kMaxLines unless told; a run without
    // windows keeps a few).
    void setMaxLines(int n) { maxLines_ = n < 0 ? 0 : n; }
    // Appends every line's text to `path`, flushed line by line; empty path
    // stops. Returns false when the file cannot be opened.
    bool setFile(const QString& path);

    // "LOG \t\t" + time + the transport tag, as the header of a transmission.
    static QString headerText(const QDateTime& when, const ComHw& hw);

Q_SIGNALS:
    void lineAdded(const qln::LogLine& line);
    void cleared();

private:
    ComHw& hw_;
    std::deque<LogLine> lines_;
    int maxLines_ = kMaxLines;
    std::uint8_t requestCode_ = 0;
    QString requestLabel_;
    std::unique_ptr<QFile> file_;
};

// Forces the next frames into the log (logging on, advanced and quiet off),
// keeping the switches to restore afterwards.
void forceLogOn(ComHw& hw);
// Restores the log switches that forceLogOn changed, and only those.
void restoreLog(ComHw& hw);

} // namespace qln
