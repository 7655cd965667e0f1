/*
 * Keeps the status line's messages in a bounded store and shows them newest first in a searchable,
 * copyable window. MessageLog holds entries oldest first in a deque. MessageHistoryModel reverses
 * the order through entry(), so row 0 is the newest. When the log is full, the model removes the
 * last row before inserting the new one at row 0. The window puts a case-insensitive proxy filter
 * over the text column, keeps a count label in step with the proxy's signals, and copies rows by
 * mapping proxy rows back to source rows.
 */
#include "ui/main/message_history.h"

#include "platform/number_format.h"
#include "widgets/palette_colours.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace qln {

namespace {

QString whenText(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

// ------------------------------------------------------------------- log

bool MessageLog::add(HistoryEntry entry)
{
    // The entry is pushed first and the size checked after. With 1000 kept, a new one makes 1001,
    // which is over kCapacity, so the front (oldest) entry goes and the result is true.
    entries_.push_back(std::move(entry));
    if (static_cast<int>(entries_.size()) <= kCapacity)
        return false;
    entries_.pop_front();
    return true;
}

QString MessageLog::lineOf(const HistoryEntry& entry)
{
    // A message may hold line breaks; on the clipboard it stays one line.
    QString text = entry.text;
    // "\r\n" is replaced before a lone '\n' so that a CRLF pair becomes one space rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return whenText(entry.when) + QStringLiteral(" - ") + text.trimmed();
}

// ----------------------------------------------------------------- model

MessageHistoryModel::MessageHistoryModel(QObject* parent) : QAbstractTableModel(parent)
{ }

void MessageHistoryModel::add(const QString& text, std::uint32_t rgb, const QDateTime& when)
{
    // An empty text is never recorded, so the history holds no blank rows.
    if (text.isEmpty())
        return;
    // The oldest entry is dropped here, inside begin/endRemoveRows, so views see the removal as
    // its own step. The log then holds 999, and log_.add below never drops one itself.
    if (log_.size() == MessageLog::kCapacity) {
        // The oldest message is the last row.
        beginRemoveRows(QModelIndex(), log_.size() - 1, log_.size() - 1);
        log_.dropOldest();
        endRemoveRows();
    }
    // The insert is announced at row 0 because entry() counts rows from the back of the log, where
    // add puts the new entry.
    beginInsertRows(QModelIndex(), 0, 0);
    log_.add({when, rgb, text});
    endInsertRows();
}

void MessageHistoryModel::clear()
{
    beginResetModel();
    log_.clear();
    endResetModel();
}

int MessageHistoryModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent index has no children.
    return parent.isValid() ? 0 : log_.size();
}

int MessageHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant MessageHistoryModel::data(const QModelIndex& index, int role) const
{
    // Rows outside the log give an empty value rather than reaching into the deque.
    if (!index.isValid() || index.row() < 0 || index.row() >= log_.size())
        return {};
    const HistoryEntry& e = entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == kWhen)
            return whenText(e.when);
        // The grid shows one line per message: CRLF becomes a space, and simplified() collapses
        // any other line breaks and whitespace runs. The tooltip keeps the full text.
        return QString(e.text).replace(QLatin1String("\r\n"), QLatin1String(" ")).simplified();
    case Qt::ToolTipRole: return index.column() == kText ? e.text : QVariant();
    case Qt::ForegroundRole:
        // An rgb of 0 leaves the default foreground, so pure black is never passed on as a colour.
        if (index.column() != kText || e.rgb == 0)
            return {};
        // The stored colour is passed to readableOn together with the palette's Base colour, the
        // background the grid cells are drawn on.
        return readableOn(QColor::fromRgb(static_cast<QRgb>(e.rgb)), QApplication::palette().color(QPalette::Base));
    default: return {};
    }
}

QVariant MessageHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == kWhen ? QStringLiteral("Data/Hora") : QStringLiteral("Mensagem");
}

// ---------------------------------------------------------------- window

MessageHistoryWindow::MessageHistoryWindow(MessageHistoryModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model)
{
    setObjectName(QStringLiteral("Form_Mensagens"));
    setWindowTitle(QStringLiteral("Mensagens"));
    resize(760, 420);

    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Procurar:"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("Edt_Procurar"));
    search_->setClearButtonEnabled(true);
    search_->setPlaceholderText(QStringLiteral("parte do texto da mensagem"));
    label->setBuddy(search_);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("Lbl_Contagem"));
    top->addWidget(label);
    top->addWidget(search_, 1);
    top->addWidget(count_);
    column->addLayout(top);

    filter_ = new QSortFilterProxyModel(this);
    filter_->setSourceModel(&model_);
    // Only the message text is searched, never the date column.
    filter_->setFilterKeyColumn(MessageHistoryModel::kText);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("SG_Mensagens"));
    view_->setModel(filter_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setSectionResizeMode(MessageHistoryModel::kWhen, QHeaderView::ResizeToContents);
    // The filter lets Ctrl+C on the grid run copy() below.
    view_->installEventFilter(this);
    column->addWidget(view_, 1);

    auto* buttons = new QHBoxLayout;
    auto* copyButton = new QPushButton(QStringLiteral("Copiar"), this);
    copyButton->setObjectName(QStringLiteral("Btn_Copiar"));
    copyButton->setToolTip(QStringLiteral("Copia as mensagens selecionadas (ou todas as mostradas)"));
    auto* clearButton = new QPushButton(QStringLiteral("Limpar"), this);
    clearButton->setObjectName(QStringLiteral("Btn_Limpar"));
    auto* closeButton = new QPushButton(QStringLiteral("Fechar"), this);
    closeButton->setObjectName(QStringLiteral("Btn_Fechar"));
    for (QPushButton* b : {copyButton, clearButton, closeButton})
        b->setAutoDefault(false);
    buttons->addWidget(copyButton);
    buttons->addWidget(clearButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, this, &MessageHistoryWindow::search);
    connect(copyButton, &QPushButton::clicked, this, &MessageHistoryWindow::copy);
    connect(clearButton, &QPushButton::clicked, &model_, &MessageHistoryModel::clear);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // These four proxy signals cover a new message, the oldest dropped, "Limpar" (a reset) and
    // refiltering, so the count label stays current.
    connect(filter_, &QAbstractItemModel::rowsInserted, this, &MessageHistoryWindow::updateCount);
    connect(filter_, &QAbstractItemModel::rowsRemoved, this, &MessageHistoryWindow::updateCount);
    connect(filter_, &QAbstractItemModel::modelReset, this, &MessageHistoryWindow::updateCount);
    connect(filter_, &QAbstractItemModel::layoutChanged, this, &MessageHistoryWindow::updateCount);
    updateCount();
}

void MessageHistoryWindow::search(const QString& text)
{
    // search() may be called from outside the field; setText then emits textChanged, which calls
    // search() again, and the equality check ends that second call's setText.
    if (search_->text() != text)
        search_->setText(text);
    filter_->setFilterFixedString(text);
    updateCount();
}

void MessageHistoryWindow::updateCount()
{
    const int kept = filter_->rowCount();
    const int all = model_.rowCount();
    // The noun follows the total. For example, 3 of 10 shown gives "3 de 10 mensagens".
    const QString noun = all == 1 ? QStringLiteral("mensagem") : QStringLiteral("mensagens");
    count_->setText(kept == all ? QStringLiteral("%1 %2").arg(shown::integer(all), noun)
                                : QStringLiteral("%1 de %2 %3").arg(shown::integer(kept), shown::integer(all), noun));
}

QString MessageHistoryWindow::selectedText() const
{
    QList<int> rows;
    const QModelIndexList selected = view_->selectionModel()->selectedRows();
    for (const QModelIndex& i : selected)
        rows << i.row();
    // With nothing selected, every row the filter currently shows is copied.
    if (rows.isEmpty()) {
        for (int r = 0; r < filter_->rowCount(); ++r)
            rows << r;
    }
    // Selection order depends on how the rows were picked, so the rows are sorted into the view's
    // top-to-bottom order.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows) {
        // Proxy rows differ from source rows while a search hides messages, so each row is mapped
        // back before entry() reverses it into the log.
        const QModelIndex source = filter_->mapToSource(filter_->index(r, 0));
        lines << MessageLog::lineOf(model_.entry(source.row()));
    }
    return lines.join(QLatin1Char('\n'));
}

void MessageHistoryWindow::copy()
{
    const QString text = selectedText();
    // An empty result leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

bool MessageHistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copy();
        // Returning true consumes the key, so the view does not also handle the copy itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qln
