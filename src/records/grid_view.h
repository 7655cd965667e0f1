#pragma once
// The grids of the record windows: a fixed-pitch font, rows 18 pixels high
// and all of one height (100 000 rows scroll without measuring each), the
// columns' widths, and Ctrl+C that copies the current cell as plain text.

#include <QTableView>

#include <functional>

#include <vector>

namespace qln {

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    void setColumnWidths(const std::vector<int>& widths);
    // The text of the current cell to the clipboard.
    void copyCurrentCell();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A message box that holds nothing up (shown with open()); `autoCloseMs` > 0
// closes it by itself.
void showBox(QWidget* parent, int icon, const QString& title, const QString& text, int autoCloseMs = 0);
// A Yes/No question shown with open(); `answer` runs once.
void askBox(QWidget* parent, const QString& title, const QString& text, std::function<void(bool yes)> answer);

} // namespace qln
