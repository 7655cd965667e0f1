#pragma once
// A view of traffic-log lines: each line in its colour, headers bold and
// underlined, newest at the bottom, at most TrafficLog::kMaxLines kept. A
// search field highlights every match and steps through them; "Salvar"
// writes the lines to a text file (Windows-1252, one line per line).
//
// Lines handed in are shown together a moment later, so that a busy link
// never keeps the window from drawing; the view follows the newest line
// unless the operator has scrolled up to read.

#include "link/traffic_log.h"

#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <deque>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qln {

class LogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlushMs = 40;
    // Matches marked at most on screen.
    static constexpr int kMaxHighlights = 2000;
    static constexpr int kSearchDelayMs = 200;

    explicit LogPanel(QWidget* parent = nullptr);

    void append(const LogLine& line);
    template <class Lines> void appendAll(const Lines& lines)
    {
        for (const LogLine& l : lines)
            append(l);
        flush();
    }
    void clear();
    // Shows what is waiting now.
    void flush();

    // The lines shown (and waiting to be shown), oldest first.
    const std::deque<LogLine>& lines() const { return lines_; }
    QString text() const;

    // Marks the parts of the lines on screen that hold `text` (case
    // ignored, also as the log runs and the view scrolls); the count of
    // matches in every line.
    int search(const QString& text);
    int matchCount() const { return matches_; }
    // Moves to the next match (from the cursor), wrapping at the end.
    bool findNext();
    // Writes the lines to `path`; false (and the reason on the panel's
    // status) when the file cannot be written.
    bool saveTo(const QString& path);
    // "Salvar": asks for a file without stopping anything.
    void chooseFileAndSave();

    QPlainTextEdit* view() const { return view_; }
    QLineEdit* searchField() const { return searchField_; }
    QLabel* statusLabel() const { return status_; }

private:
    void write(const LogLine& line);
    void highlight();
    void markVisible();
    int occurrences(const QString& text) const;
    void setStatus(const QString& text, std::uint32_t rgb);

    QPlainTextEdit* view_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QLabel* status_ = nullptr;
    std::deque<LogLine> lines_;
    std::deque<LogLine> waiting_;
    QTimer flushTimer_;
    QTimer searchTimer_;
    QString searchText_;
    int matches_ = 0;
    bool firstLine_ = true;
};

} // namespace qln
