/*
 * Sets up a read-only table view that selects whole rows and uses a small monospace font, with the
 * copy key putting the current cell's text on the clipboard instead of the selection. It also adds
 * two message-box helpers. Both boxes are window-modal through open, delete themselves on close
 * and show their text as plain text. showBox can close itself after a delay, and askBox reports
 * the choice through a callback.
 */
#include "records/grid_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace qln {

GridView::GridView(QWidget* parent) : QTableView(parent)
{
    QFont f(QStringLiteral("Courier New"), 8);
    f.setStyleHint(QFont::Monospace);
    setFont(f);
    QHeaderView* rows = verticalHeader();
    // Rows have a fixed height of 18 pixels, and the row header is hidden.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(18);
    rows->setMinimumSectionSize(10);
    rows->hide();
    horizontalHeader()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(false);
}

void GridView::setColumnWidths(const std::vector<int>& widths)
{
    // A heading is never cut: a column is at least as wide as its heading.
    QHeaderView* header = horizontalHeader();
    const int columns = model() ? model()->columnCount() : 0;
    // Widths are applied by index; a width for an index past the model's columns gets no heading
    // minimum. A width of 40 under a heading whose hint is 65 becomes 65.
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const int column = static_cast<int>(c);
        const int heading = column < columns ? header->sectionSizeHint(column) : 0;
        setColumnWidth(column, std::max(widths[c], heading));
    }
}

void GridView::copyCurrentCell()
{
    const QModelIndex i = currentIndex();
    if (!i.isValid())
        return;
    QApplication::clipboard()->setText(i.data(Qt::DisplayRole).toString());
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // The standard copy key is taken over except while a cell is being edited, where the editor
    // keeps it.
    if (event->matches(QKeySequence::Copy) && state() != QAbstractItemView::EditingState) {
        copyCurrentCell();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void showBox(QWidget* parent, int icon, const QString& title, const QString& text, int autoCloseMs)
{
    // icon is cast straight to QMessageBox::Icon, so callers pass that enum's values as ints.
    auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    if (autoCloseMs > 0) {
        // The timer uses the box as its context, and the QPointer checks again that the box still
        // exists before closing it.
        QPointer<QMessageBox> p(box);
        QTimer::singleShot(autoCloseMs, box, [p] {
            if (p)
                p->close();
        });
    }
}

void askBox(QWidget* parent, const QString& title, const QString& text, std::function<void(bool yes)> answer)
{
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Any ending other than the Yes button, such as No, Esc or the window's close button, answers
    // false.
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

} // namespace qln
