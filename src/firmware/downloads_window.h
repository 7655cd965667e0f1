#pragma once
// The Downloads window "Form_Downloads": the update list as a grid ("Nome",
// "Versão", "Pasta de Destino" and the hidden "Arquivo"), the address the
// chosen row would fetch, "Iniciar Download" (also a double click or Enter in
// the grid), and the transfer's progress: a bar (busy while the server gives
// no length), the percentage, "x,xxMB / y,yyMB" and the status text. Closing
// it only hides it. It owns the updater and its downloader.

#include "firmware/updater.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace qln {

class Session;

class DownloadsWindow : public QWidget {
    Q_OBJECT
public:
    explicit DownloadsWindow(Session& session, QWidget* parent = nullptr);

    Updater& updater() { return updater_; }

    // Makes `row` the grid's current row (as a click does).
    void selectRow(int row);
    int currentRow() const;
    // "Iniciar Download": false when the button is disabled.
    bool startDownload();
    // Opens a folder in the desktop's file manager (tests replace it).
    std::function<void(const QString& folder)> openFolder;

    QTableView* grid() const { return grid_; }
    QPushButton* startButton() const { return start_; }
    QLabel* infoLabel() const { return info_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* percentLabel() const { return percent_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* listLabel() const { return listState_; }
    QProgressBar* progressBar() const { return progress_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshFirmware();
    void refreshRow();
    void showStatus();
    void showProgress(qint64 received, qint64 total);
    void showListState();
    void setLabelColour(QLabel* label, std::uint32_t rgb);

    Session& session_;
    Updater updater_;
    // The info line names the transfer started (and then done) until another
    // row is chosen, so a console update never reads as the selected file.
    bool showingJob_ = false;
    QLabel* listState_ = nullptr;
    QPushButton* reload_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* info_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* folder_ = nullptr;
};

} // namespace qln
