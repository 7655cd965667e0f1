#pragma once
// The history of the status line: its messages disappear after a few
// seconds, so the last 1000 are kept (time, colour, text) and shown in the
// "Mensagens" window, newest first, where the operator searches them and
// copies them out.
//
// MessageLog is the store; MessageHistoryModel shows it as a grid;
// MessageHistoryWindow is the window with the search field.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace qln {

struct HistoryEntry {
    QDateTime when;
    std::uint32_t rgb = 0; // 0xRRGGBB
    QString text;
};

// The last kCapacity messages, oldest first.
class MessageLog {
public:
    static constexpr int kCapacity = 1000;

    // Adds a message; the oldest goes when the log is full. True when one went.
    bool add(HistoryEntry entry);
    int size() const { return static_cast<int>(entries_.size()); }
    const HistoryEntry& at(int i) const { return entries_[static_cast<std::size_t>(i)]; }
    const HistoryEntry& newest() const { return entries_.back(); }
    void dropOldest() { entries_.pop_front(); }
    void clear() { entries_.clear(); }

    // "dd/MM/yyyy HH:mm:ss - text", one line.
    static QString lineOf(const HistoryEntry& entry);

private:
    std::deque<HistoryEntry> entries_;
};

// The log as a grid: row 0 is the newest message; columns "Data/Hora" and
// "Mensagem", the text in its own colour (made readable on the palette).
class MessageHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kWhen = 0, kText = 1, kColumns = 2 };

    explicit MessageHistoryModel(QObject* parent = nullptr);

    const MessageLog& log() const { return log_; }
    // A message as the status line showed it.
    void add(const QString& text, std::uint32_t rgb, const QDateTime& when = QDateTime::currentDateTime());
    void clear();
    // The log entry a row shows.
    const HistoryEntry& entry(int row) const { return log_.at(log_.size() - 1 - row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    MessageLog log_;
};

// "Mensagens": the history with a search field ("Procurar:"), "Copiar"
// (the selected messages, or all shown when none is selected; Ctrl+C does
// the same), "Limpar" and "Fechar".
class MessageHistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit MessageHistoryWindow(MessageHistoryModel& model, QWidget* parent = nullptr);

    QLineEdit* searchEdit() const { return search_; }
    QTableView* view() const { return view_; }
    QSortFilterProxyModel* filter() const { return filter_; }
    QLabel* countLabel() const { return count_; }
    // Shows only the messages that contain `text` (any case); empty shows all.
    void search(const QString& text);
    // The lines "Copiar" puts on the clipboard.
    QString selectedText() const;
    void copy();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCount();

    MessageHistoryModel& model_;
    QSortFilterProxyModel* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTableView* view_ = nullptr;
    QLabel* count_ = nullptr;
};

} // namespace qln
