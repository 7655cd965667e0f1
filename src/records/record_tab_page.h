#pragma once
// One tab of the Files window: the kind's grid over its table, the box of
// read buttons, the "Total:" label, the save and load buttons, and while a
// file streams in the records and bytes received with a progress bar. What a
// kind adds of its own (filters, imports, editing) goes in extraArea() or
// the button row.

#include "records/grid_view.h"
#include "records/record_files.h"
#include "records/record_table_model.h"

#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qln {

class RecordTabPage : public QWidget {
    Q_OBJECT
public:
    RecordTabPage(RecordFiles& files, char kind, QWidget* parent = nullptr);

    char kind() const { return kind_; }
    const RecordKindInfo& info() const { return *info_; }
    RecordFiles& files() { return files_; }
    GridView* grid() const { return grid_; }
    RecordTableModel* model() const { return model_; }
    QGroupBox* buttonBox() const { return buttonBox_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* progressLabel() const { return progressText_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QPushButton* saveButton() const { return save_; }
    // nullptr for kinds whose files are not loaded into the grid.
    QPushButton* loadButton() const { return load_; }
    // The read button with this caption, or nullptr.
    QPushButton* readButton(const QString& caption) const;
    QLabel* descriptionLabel() const { return description_; }
    // Room beside the buttons for what a kind adds.
    QVBoxLayout* extraArea() const { return extra_; }

    // Shows the table's rows as they are now.
    void refresh();
    // A text of digits is shown as a count ("3.000"); any other as it is.
    void setTotal(const QString& text, std::uint32_t rgb = 0);
    void transferStarted();
    void transferProgress(int rows, qint64 bytes);
    void transferFinished(int rows, bool complete);
    void setInfoText(const QString& text);

Q_SIGNALS:
    void saveRequested(char kind);
    void loadRequested(char kind);

private:
    void addReadButton(const QString& caption, int count);
    void applyWidths();
    void showExplanation(const QModelIndex& current);

    RecordFiles& files_;
    char kind_;
    const RecordKindInfo* info_;
    GridView* grid_ = nullptr;
    RecordTableModel* model_ = nullptr;
    QGroupBox* buttonBox_ = nullptr;
    QHBoxLayout* readRow_ = nullptr;
    QList<QPushButton*> readButtons_;
    QLabel* total_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QLabel* description_ = nullptr;
    QVBoxLayout* extra_ = nullptr;
    int shownColumns_ = -1;
    bool receiving_ = false;
};

} // namespace qln
