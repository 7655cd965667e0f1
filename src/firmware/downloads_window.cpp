/*
 * Builds a top-level window that lists available updates in a grid and drives the updater's
 * downloader for the chosen row. The constructor lays out the widgets, binds the grid to the
 * updater's model and wires signals. Row changes, model resets, version context changes, list
 * state changes and download start and finish all end in refreshRow, which rewrites the info line
 * and decides which buttons work. Downloader status and progress signals feed showStatus and
 * showProgress, and the session's identification and connection signals feed refreshFirmware.
 * showingJob_ is shared state: a file transfer's start sets it and a row change clears it, and it
 * decides whether the info line names the running job or the selected row.
 */
#include "firmware/downloads_window.h"

#include "link/colours.h"
#include "session/session.h"
#include "widgets/palette_colours.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace qln {

namespace {

// The bar runs from 0 to 1000 rather than 0 to 100, so it moves in tenths of a percent: 512 of
// 2048 bytes gives 250.
constexpr int kBarSteps = 1000;

// Plain text makes file names and server text show literally, even when they hold characters a
// rich-text label would read as markup.
QLabel* makeLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DownloadsWindow::DownloadsWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), updater_(this)
{
    setObjectName(QStringLiteral("Form_Downloads"));
    setWindowTitle(QStringLiteral("Downloads"));
    // The default opener hands the folder to the desktop as a local file URL. The folder button
    // calls it only when it is set.
    openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    auto* column = new QVBoxLayout(this);
    auto* listRow = new QHBoxLayout;
    listState_ = makeLabel("Lbl_Updater", this);
    listState_->setWordWrap(true);
    // The Ignored horizontal policy lets the wrapped text shrink with the window instead of
    // setting the window's minimum width.
    listState_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    reload_ = new QPushButton(QStringLiteral("Recarregar lista"), this);
    reload_->setObjectName(QStringLiteral("Btn_Recarregar"));
    // The button stays hidden until refreshRow finds that the updater has a list address to fetch.
    reload_->setVisible(false);
    listRow->addWidget(listState_, 1);
    listRow->addWidget(reload_);
    column->addLayout(listRow);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("SG_Updater"));
    grid_->setModel(&updater_.model());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(false);
    // Every column before AddressColumn gets its width from the model's table. The folder column
    // then stretches to fill the rest, and the address column is hidden.
    for (int c = 0; c < UpdateListModel::AddressColumn; ++c)
        grid_->setColumnWidth(c, UpdateListModel::kColumnWidths[c]);
    grid_->horizontalHeader()->setSectionResizeMode(UpdateListModel::FolderColumn, QHeaderView::Stretch);
    grid_->setColumnHidden(UpdateListModel::AddressColumn, true);
    // The filter lets eventFilter turn Return and Enter on the grid into a download.
    grid_->installEventFilter(this);
    column->addWidget(grid_, 1);

    info_ = makeLabel("Lbl_DwInfo", this);
    info_->setText(QStringLiteral("Baixar: "));
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long address never widens the window past the screen: it is cut at
    // the window's edge and said whole in the tooltip.
    info_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(info_);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("PB_Download"));
    progress_->setRange(0, kBarSteps);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    percent_ = makeLabel("Lbl_Percent", this);
    // The minimum width fits "100%" plus four pixels, so the row does not shift as the number
    // grows.
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    size_ = makeLabel("Lbl_Size", this);
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(percent_);
    progressRow->addWidget(size_);
    column->addLayout(progressRow);

    message_ = makeLabel("Lbl_DwMsg", this);
    message_->setWordWrap(true);
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("Iniciar Download"), this);
    start_->setObjectName(QStringLiteral("Btn_StartDownload"));
    // The button stays disabled until refreshRow finds an enabled row and an idle downloader.
    start_->setEnabled(false);
    folder_ = new QPushButton(QStringLiteral("Abrir pasta"), this);
    folder_->setObjectName(QStringLiteral("Btn_AbrirPasta"));
    folder_->setToolTip(QStringLiteral("Abre a pasta onde os arquivos baixados são gravados"));
    buttons->addWidget(start_);
    buttons->addStretch(1);
    buttons->addWidget(folder_);
    column->addLayout(buttons);
    resize(420, 360);

    connect(start_, &QPushButton::clicked, this, &DownloadsWindow::startDownload);
    // After a completed download to a file, this opens the folder that holds that file; otherwise
    // it opens the updater's downloads folder. An empty folder or an unset opener does nothing.
    connect(folder_, &QPushButton::clicked, this, [this] {
        const Downloader& d = updater_.downloader();
        QString folder = updater_.downloadsFolder();
        if (d.completed() && d.job().toFile())
            folder = QFileInfo(d.job().fileName).absolutePath();
        if (!folder.isEmpty() && openFolder)
            openFolder(folder);
    });
    connect(reload_, &QPushButton::clicked, &updater_, &Updater::fetchList);
    // This goes through startDownload, so a double click passes the same enabled check as the
    // button.
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            startDownload();
    });
    // Changing row while idle empties the bar, while a running transfer keeps its progress shown.
    // In both cases the info line goes back to the selected row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!updater_.downloader().busy()) {
            progress_->setRange(0, kBarSteps);
            progress_->setValue(0);
        }
        showingJob_ = false;
        refreshRow();
    });
    connect(&updater_.model(), &QAbstractItemModel::modelReset, this, &DownloadsWindow::refreshRow);
    connect(&updater_, &Updater::versionContextChanged, this, &DownloadsWindow::refreshRow);
    connect(&updater_, &Updater::listStateChanged, this, &DownloadsWindow::showListState);

    Downloader& d = updater_.downloader();
    connect(&d, &Downloader::statusChanged, this, &DownloadsWindow::showStatus);
    connect(&d, &Downloader::progressChanged, this, &DownloadsWindow::showProgress);
    // Only a transfer to a file takes over the info line; the list's own fetch leaves it on the
    // selected row.
    connect(&d, &Downloader::started, this, [this] {
        showingJob_ = updater_.downloader().job().toFile();
        refreshRow();
    });
    connect(&d, &Downloader::finished, this, &DownloadsWindow::refreshRow);

    connect(&session_.models().device, &DeviceInfo::identificationChanged, this, &DownloadsWindow::refreshFirmware);
    connect(&session_, &Session::connectedChanged, this, &DownloadsWindow::refreshFirmware);
    // This first call gives the updater the current firmware without waiting for a signal.
    refreshFirmware();
}

void DownloadsWindow::refreshFirmware()
{
    const Identification& id = session_.models().device.identification();
    // No connection and a firmware number of 0 both mean no known firmware, which is passed on as
    // an empty text and 0.
    if (session_.connected() && id.firmwareNumber != 0)
        updater_.setDeviceFirmware(id.firmwareText, id.firmwareNumber);
    else
        updater_.setDeviceFirmware(QString(), 0);
}

void DownloadsWindow::selectRow(int row)
{
    // Column 0 is enough because selection goes by whole rows. Setting the current index fires
    // currentRowChanged just as a click does.
    grid_->setCurrentIndex(updater_.model().index(row, 0));
}

int DownloadsWindow::currentRow() const
{
    const QModelIndex current = grid_->currentIndex();
    // The result is -1 when nothing is current, and refreshRow passes that value on to rowEnabled
    // and entryAt unchanged.
    return current.isValid() ? current.row() : -1;
}

void DownloadsWindow::refreshRow()
{
    const int row = currentRow();
    const bool enabled = updater_.rowEnabled(row);
    const UpdateEntry* e = updater_.model().entryAt(row);
    const Downloader& d = updater_.downloader();
    // While showingJob_ is set, the prefix follows the downloader: busy means in progress,
    // completed means done, and any other state reads as a failure.
    if (showingJob_) {
        const QString what = d.busy()        ? QStringLiteral("Baixando: ")
                             : d.completed() ? QStringLiteral("Baixado: ")
                                             : QStringLiteral("Falhou: ");
        info_->setText(what + d.job().url.toString());
    } else {
        // The address is shown only for an enabled row that has an entry; otherwise only the
        // prefix shows.
        info_->setText(QStringLiteral("Baixar: ") + (enabled && e ? e->url : QString()));
    }
    info_->setToolTip(info_->text());
    // Start needs both an enabled row and an idle downloader, so a second download cannot begin
    // over a running one.
    start_->setEnabled(enabled && !updater_.downloader().busy());
    reload_->setVisible(updater_.hasListAddress());
    reload_->setEnabled(!updater_.listFetching());
}

bool DownloadsWindow::startDownload()
{
    // The button's enabled state is the one gate for the button, a double click and Enter alike.
    if (!start_->isEnabled())
        return false;
    return updater_.startRow(currentRow());
}

void DownloadsWindow::showStatus()
{
    const Downloader& d = updater_.downloader();
    if (!d.job().toFile())
        return; // the list's own transfer speaks through the list label
    QString text = d.statusText();
    // CRLF pairs become single newlines, so each line break shows once in the label.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message_->setText(text);
    // The raw colour is stored on the label, so changeEvent can compute it again when the palette
    // changes.
    message_->setProperty("qlnRgb", QVariant::fromValue<quint32>(d.statusColour()));
    setLabelColour(message_, d.statusColour());
    // Back at idle while still busy and not completed: this shows zero received with a total of
    // -1, and showProgress then either makes the bar busy or empties it.
    if (d.status() == dl::kIdle && !d.completed() && d.busy())
        showProgress(0, -1);
    // At idle after completion, the final counts are shown again, so the bar and labels end on the
    // finished totals.
    if (d.status() == dl::kIdle && d.completed())
        showProgress(d.received(), d.total());
}

void DownloadsWindow::showProgress(qint64 received, qint64 total)
{
    if (!updater_.downloader().job().toFile())
        return;
    const int percent = downloadPercent(received, total);
    // A negative percent while busy means no length is known. A 0..0 range makes QProgressBar show
    // a busy indicator.
    if (percent < 0 && updater_.downloader().busy()) {
        progress_->setRange(0, 0); // the server told no length: busy
    } else {
        progress_->setRange(0, kBarSteps);
        // Received is capped at total and scaled to kBarSteps in qint64, so large files do not
        // overflow int: 300 of 1200 bytes gives 250. With no total, the bar is full if completed
        // and empty otherwise.
        progress_->setValue(total > 0 ? static_cast<int>(std::min<qint64>(received, total) * kBarSteps / total)
                                      : (updater_.downloader().completed() ? kBarSteps : 0));
    }
    percent_->setText(percent < 0 ? QString() : QString::number(percent) + QLatin1Char('%'));
    size_->setText(downloadSizeText(received, total));
}

void DownloadsWindow::showListState()
{
    listState_->setText(updater_.listStateText());
    listState_->setProperty("qlnRgb", QVariant::fromValue<quint32>(updater_.listStateColour()));
    setLabelColour(listState_, updater_.listStateColour());
    QStringList problems;
    // Each list problem becomes one line of the tooltip.
    for (const UpdateListProblem& p : updater_.listProblems())
        problems << p.text();
    listState_->setToolTip(problems.join(QLatin1Char('\n')));
    // refreshRow runs here so the reload button's visibility and enabled state follow the new list
    // state.
    refreshRow();
}

void DownloadsWindow::setLabelColour(QLabel* label, std::uint32_t rgb)
{
    QPalette p = label->palette();
    // Black means the palette's own text colour. Any other colour goes through readableOn against
    // this window's palette.
    const QColor text = rgb == rgb::kBlack ? palette().color(QPalette::WindowText)
                                           : readableOn(QColor::fromRgb(static_cast<QRgb>(rgb)), palette());
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
}

void DownloadsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        for (QLabel* label : {message_, listState_}) {
            // The label pointers stay null until the constructor creates them, so a palette change
            // that comes earlier skips them.
            if (label)
                setLabelColour(label, label->property("qlnRgb").value<quint32>());
        }
    }
}

bool DownloadsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            startDownload();
            // Returning true consumes the key, so the grid does not handle it too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qln
