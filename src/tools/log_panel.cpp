/*
 * Shows traffic-log lines in a read-only plain-text view, in batches. append queues each line in
 * waiting_ and in lines_ and starts a short single-shot timer; flush then writes the queue to the
 * document in one edit block, and keeps the view at the bottom only if it was there. lines_ holds
 * every line shown or still waiting: search counts in it, text() joins it and saveTo writes it.
 * Matches are counted over lines_ regardless of case, but only those on screen are marked, and the
 * marks are redone when the view scrolls or new lines arrive.
 */
#include "tools/log_panel.h"

#include "platform/text_codec.h"
#include "widgets/palette_colours.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

LogPanel::LogPanel(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("Edt_Buscar"));
    searchField_->setPlaceholderText(QStringLiteral("Buscar no terminal"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setToolTip(QStringLiteral("Destaca as ocorrências no terminal; Enter vai para a próxima"));
    // Typing looks again once the operator pauses.
    searchTimer_.setSingleShot(true);
    connect(&searchTimer_, &QTimer::timeout, this, [this] { search(searchField_->text()); });
    // Each keystroke restarts the delay, so search runs once, kSearchDelayMs after typing stops.
    connect(searchField_, &QLineEdit::textChanged, this, [this] { searchTimer_.start(kSearchDelayMs); });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    bar->addWidget(searchField_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Lbl_Busca"));
    bar->addWidget(status_);
    saveButton_ = new QPushButton(QStringLiteral("Salvar"), this);
    saveButton_->setObjectName(QStringLiteral("Btn_Salvar"));
    saveButton_->setToolTip(QStringLiteral("Grava as linhas do terminal em um arquivo de texto"));
    connect(saveButton_, &QPushButton::clicked, this, &LogPanel::chooseFileAndSave);
    bar->addWidget(saveButton_);
    column->addLayout(bar);

    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("Memo_Terminal"));
    view_->setReadOnly(true);
    view_->setUndoRedoEnabled(false);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The document drops its oldest blocks beyond the same limit that append applies to lines_.
    view_->setMaximumBlockCount(TrafficLog::kMaxLines);
    view_->setTabStopDistance(view_->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    view_->setFont(mono);
    // Scrolling changes which matches are on screen, so the marks follow.
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!searchText_.isEmpty())
            markVisible();
    });
    column->addWidget(view_, 1);

    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, &LogPanel::flush);
}

int LogPanel::occurrences(const QString& text) const
{
    return searchText_.isEmpty() ? 0 : static_cast<int>(text.count(searchText_, Qt::CaseInsensitive));
}

void LogPanel::append(const LogLine& line)
{
    waiting_.push_back(line);
    lines_.push_back(line);
    // matches_ is kept up to date line by line, adding each new line's occurrences and subtracting
    // trimmed ones, so matchCount needs no rescan while the log runs.
    matches_ += occurrences(line.text);
    while (static_cast<int>(lines_.size()) > TrafficLog::kMaxLines) {
        matches_ -= occurrences(lines_.front().text);
        lines_.pop_front();
    }
    while (static_cast<int>(waiting_.size()) > TrafficLog::kMaxLines)
        waiting_.pop_front();
    // The timer is started only when idle, so a steady stream is flushed every kFlushMs instead of
    // being put off by each new line.
    if (!flushTimer_.isActive())
        flushTimer_.start(kFlushMs);
}

void LogPanel::clear()
{
    flushTimer_.stop();
    waiting_.clear();
    lines_.clear();
    view_->clear();
    // The next line then fills the document's empty first block rather than leaving a blank line
    // above it.
    firstLine_ = true;
    highlight();
}

void LogPanel::flush()
{
    flushTimer_.stop();
    if (waiting_.empty())
        return;
    QScrollBar* bar = view_->verticalScrollBar();
    // Within two steps of the bottom counts as following the newest line.
    const bool atEnd = bar->value() >= bar->maximum() - 2;
    QTextCursor c(view_->document());
    // One edit block, so the document is laid out once for the whole batch.
    c.beginEditBlock();
    for (const LogLine& l : waiting_)
        write(l);
    c.endEditBlock();
    waiting_.clear();
    if (atEnd)
        bar->setValue(bar->maximum());
    if (!searchText_.isEmpty())
        markVisible();
}

void LogPanel::write(const LogLine& line)
{
    QTextCharFormat f;
    // rgb 0 keeps the default colour; any other colour is adjusted to stay readable on the view's
    // background.
    if (line.rgb != 0)
        f.setForeground(readableOn(QColor::fromRgb(line.rgb), view_->palette().color(QPalette::Base)));
    if (line.bold)
        f.setFontWeight(QFont::Bold);
    f.setFontUnderline(line.underline);
    QTextCursor c(view_->document());
    c.movePosition(QTextCursor::End);
    // The first line goes into the existing empty block and each later line opens a new one, so
    // there is no blank line at either end.
    if (!firstLine_)
        c.insertBlock(QTextBlockFormat(), f);
    else
        c.setBlockCharFormat(f);
    firstLine_ = false;
    c.insertText(line.text, f);
}

QString LogPanel::text() const
{
    QStringList l;
    for (const LogLine& line : lines_)
        l << line.text;
    return l.join(QLatin1Char('\n'));
}

int LogPanel::search(const QString& text)
{
    searchTimer_.stop();
    // Pending lines are written first so that the marks can find them in the document.
    flush();
    searchText_ = text;
    highlight();
    return matches_;
}

void LogPanel::highlight()
{
    matches_ = 0;
    for (const LogLine& l : lines_)
        matches_ += occurrences(l.text);
    if (searchText_.isEmpty())
        status_->clear();
    markVisible();
}

void LogPanel::markVisible()
{
    QList<QTextEdit::ExtraSelection> marks;
    if (!searchText_.isEmpty()) {
        status_->setText(matches_ == 1 ? QStringLiteral("1 ocorrência")
                                       : QString::number(matches_) + QStringLiteral(" ocorrências"));
        // Only what is on screen is marked: the count covers the rest.
        QTextCharFormat mark;
        mark.setBackground(view_->palette().color(QPalette::Highlight));
        mark.setForeground(view_->palette().color(QPalette::HighlightedText));
        const QRect area = view_->viewport()->rect();
        // The visible range runs from the start of the top block to the end of the bottom block;
        // marking stops at kMaxHighlights, and the document's find ignores case as the count does.
        const int first = view_->cursorForPosition(area.topLeft()).block().position();
        QTextCursor lastLine = view_->cursorForPosition(area.bottomLeft());
        lastLine.movePosition(QTextCursor::EndOfBlock);
        const int last = lastLine.position();
        QTextDocument* doc = view_->document();
        QTextCursor c = doc->find(searchText_, first);
        while (!c.isNull() && c.selectionEnd() <= last && marks.size() < kMaxHighlights) {
            marks.append({c, mark});
            c = doc->find(searchText_, c);
        }
    }
    view_->setExtraSelections(marks);
}

bool LogPanel::findNext()
{
    flush();
    if (searchText_.isEmpty())
        return false;
    // Searches on from the cursor; on failure it wraps to the start and tries once, and false
    // means no match anywhere.
    if (view_->find(searchText_))
        return true;
    view_->moveCursor(QTextCursor::Start);
    return view_->find(searchText_);
}

void LogPanel::setStatus(const QString& text, std::uint32_t rgb)
{
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, readableOn(QColor::fromRgb(rgb), palette()));
    status_->setPalette(p);
    status_->setText(text);
}

bool LogPanel::saveTo(const QString& path)
{
    flush();
    // QSaveFile replaces the target only on commit, so a failed save leaves an existing file as it
    // was; every line, the last included, ends in CR LF.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (const LogLine& l : lines_) {
            file.write(toWire(l.text));
            file.write("\r\n");
        }
        if (file.commit()) {
            setStatus(QStringLiteral("Terminal salvo em ") + path, 0x0000FF);
            return true;
        }
    }
    // Reached when either open or commit fails; errorString gives the reason.
    setStatus(QStringLiteral("Não foi possível salvar ") + path + QStringLiteral(": ") + file.errorString(), 0xFF0000);
    return false;
}

void LogPanel::chooseFileAndSave()
{
    // Opened non-modally and deleted on close; the save runs from fileSelected, so the log keeps
    // running meanwhile.
    auto* dialog = new QFileDialog(this, QStringLiteral("Salvar Terminal"),
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                   QStringLiteral("Texto (*.txt);;Todos os arquivos (*)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->selectFile(QStringLiteral("terminal.txt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { saveTo(path); });
    dialog->open();
}

} // namespace qln
