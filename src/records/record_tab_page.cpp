/*
 * Shows one record kind's tab: a grid over that kind's RecordTable, read buttons, a total and
 * progress labels, and save and load buttons. Read buttons call requestConnected; save and load
 * only emit saveRequested or loadRequested with the kind. The transfer methods do not connect
 * themselves to RecordFiles; whoever calls them drives the labels. refresh() makes the model sync
 * with the table's rows as they arrive. Event kinds also get a label that explains the current
 * row.
 */
#include "records/record_tab_page.h"

#include "link/colours.h"
#include "platform/number_format.h"
#include "widgets/palette_colours.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qln {

RecordTabPage::RecordTabPage(RecordFiles& files, char kind, QWidget* parent)
    : QWidget(parent), files_(files), kind_(kind), info_(recordKind(kind))
{
    // kind must be one of the letters in recordKinds(); info_ supplies the widths and the title.
    Q_ASSERT(info_);
    setObjectName(QStringLiteral("Tab_") + QLatin1Char(kind));
    auto* column = new QVBoxLayout(this);

    grid_ = new GridView(this);
    grid_->setObjectName(QStringLiteral("SG_") + QLatin1Char(kind));
    // The model wraps the table held by files_, so rows the parser appends appear once refresh()
    // syncs it.
    model_ = new RecordTableModel(files_.table(kind), this);
    model_->setDescriber(files_.describer(kind));
    // These are positions in the fuelling headings.
    if (kind == kind::kFuellings) // "Total", "Volume", "Preço", "Enc Inicial", "Enc Final"
        model_->setQuantityColumns({4, 5, 6, 10, 11});
    grid_->setModel(model_);
    // The view's own sorting is off. Header clicks sort through the lambda below.
    grid_->setSortingEnabled(false);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (files_.runningKind() == kind_)
            return; // the rows are still coming
        // Clicking the column already sorted ascending turns it descending; any other click sorts
        // ascending. Clicking column 3 three times gives ascending, descending, then ascending
        // again.
        const bool down =
            model_->sortColumn() == section && grid_->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
        const Qt::SortOrder order = down ? Qt::DescendingOrder : Qt::AscendingOrder;
        grid_->horizontalHeader()->setSortIndicator(section, order);
        model_->sort(section, order);
    });
    grid_->setAccessibleName(info_->tabTitle);
    // The description, when a kind has one, takes the room the grid has left.
    if (files_.describer(kind))
        grid_->horizontalHeader()->setStretchLastSection(true);
    applyWidths();
    column->addWidget(grid_, 1);

    if (kind == 'E' || kind == 'D') {
        description_ = new QLabel(this);
        description_->setObjectName(QStringLiteral("Lbl_Descricao"));
        description_->setWordWrap(true);
        description_->setTextFormat(Qt::PlainText);
        description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        description_->setAccessibleName(QStringLiteral("Descrição"));
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Descrição:"), this), 0, Qt::AlignTop);
        row->addWidget(description_, 1);
        column->addLayout(row);
        connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, &RecordTabPage::showExplanation);
        // After each reset the connection is made again. UniqueConnection keeps it from doubling
        // when the selection model is unchanged.
        connect(model_, &QAbstractItemModel::modelReset, this, [this] {
            connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    &RecordTabPage::showExplanation, Qt::UniqueConnection);
        });
    }

    auto* bottom = new QHBoxLayout;
    buttonBox_ = new QGroupBox(QStringLiteral("Ler"), this);
    buttonBox_->setObjectName(QStringLiteral("GB_Ler"));
    readRow_ = new QHBoxLayout(buttonBox_);
    // A count of 0 asks for the whole file. The event kinds also get buttons for the newest 1000,
    // 100, 50 and 10 records.
    switch (kind) {
    case 'E':
    case 'D':
        addReadButton(kind == 'E' ? QStringLiteral("Ler Todos") : QStringLiteral("Ler todos"), 0);
        for (int n : {1000, 100, 50, 10})
            addReadButton(QStringLiteral("Últimos %1").arg(n), n);
        break;
    case 'C': addReadButton(QStringLiteral("Ler"), 0); break;
    default: addReadButton(QStringLiteral("Ler Todos"), 0); break;
    }
    bottom->addWidget(buttonBox_);

    auto* totals = new QVBoxLayout;
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Total:"), this));
    total_ = new QLabel(QStringLiteral("0"), this);
    total_->setObjectName(QStringLiteral("Lbl_Total"));
    total_->setMinimumWidth(70);
    totalRow->addWidget(total_);
    totalRow->addStretch();
    totals->addLayout(totalRow);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("PB_Recebendo"));
    // A 0 to 0 range shows a busy bar instead of a percentage.
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumHeight(12);
    progressBar_->hide();
    totals->addWidget(progressBar_);
    progressText_ = new QLabel(this);
    progressText_->setObjectName(QStringLiteral("Lbl_Recebidos"));
    // Room for the longest progress text, so that what stands beside it
    // (a kind's filters) never moves as the numbers grow.
    progressText_->setMinimumWidth(progressText_->fontMetrics().horizontalAdvance(
        QStringLiteral("Leitura concluída: 99.999 registros, 9.999.999 bytes")));
    totals->addWidget(progressText_);
    bottom->addLayout(totals);

    extra_ = new QVBoxLayout;
    bottom->addLayout(extra_, 1);

    QString saveCaption, loadCaption;
    switch (kind) {
    case 'E':
    case 'D':
        saveCaption = QStringLiteral("Salvar\nEventos");
        loadCaption = QStringLiteral("Abrir\nEventos");
        break;
    case 'A':
        saveCaption = QStringLiteral("Salvar\nAbastecim");
        loadCaption = QStringLiteral("Abrir\nAbastecim");
        break;
    case 'B':
        saveCaption = QStringLiteral("Salvar\nCodBicos");
        loadCaption = QStringLiteral("Abrir\nCodBicos");
        break;
    // Identifiers get no load button, since loadCaption stays empty.
    case 'I': saveCaption = QStringLiteral("Exportar Identificad"); break;
    default:
        saveCaption = QStringLiteral("Exportar\nConfig");
        loadCaption = QStringLiteral("Importar\nConfig"); // into the concentrator, not the grid
        break;
    }
    auto* fileButtons = new QVBoxLayout;
    save_ = new QPushButton(saveCaption, this);
    save_->setObjectName(QStringLiteral("Btn_Salvar"));
    connect(save_, &QPushButton::clicked, this, [this] { Q_EMIT saveRequested(kind_); });
    fileButtons->addWidget(save_);
    if (!loadCaption.isEmpty()) {
        load_ = new QPushButton(loadCaption, this);
        load_->setObjectName(QStringLiteral("Btn_Abrir"));
        connect(load_, &QPushButton::clicked, this, [this] { Q_EMIT loadRequested(kind_); });
        fileButtons->addWidget(load_);
    }
    fileButtons->addStretch();
    bottom->addLayout(fileButtons);
    column->addLayout(bottom);
}

void RecordTabPage::addReadButton(const QString& caption, int count)
{
    auto* b = new QPushButton(caption, buttonBox_);
    // The name carries the count, e.g. "Btn_Ler100", or "Btn_Ler0" for the whole file.
    b->setObjectName(QStringLiteral("Btn_Ler%1").arg(count));
    // The result is not used: refusals reach the operator through the session's message or
    // busyRefused.
    connect(b, &QPushButton::clicked, this, [this, count] { files_.requestConnected(kind_, count); });
    readRow_->addWidget(b);
    readButtons_ << b;
}

// Returns the first button whose caption matches exactly, or nullptr.
QPushButton* RecordTabPage::readButton(const QString& caption) const
{
    for (QPushButton* b : readButtons_) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

void RecordTabPage::applyWidths()
{
    grid_->setColumnWidths(info_->widths);
    // Remembers the column count the widths were set for, so refresh() sets them again only after
    // the table was widened.
    shownColumns_ = model_->columnCount();
}

void RecordTabPage::refresh()
{
    model_->sync();
    if (model_->columnCount() != shownColumns_)
        applyWidths();
}

void RecordTabPage::setTotal(const QString& text, std::uint32_t rgb)
{
    // A count is shown in the one number style ("3.000").
    bool count = false;
    // A text that is not an integer, including the empty one, is shown unchanged.
    const qint64 n = text.toLongLong(&count);
    total_->setText(count ? shown::integer(n) : text);
    QPalette p = total_->palette();
    // rgb 0 keeps the widget's usual text colour. Any other colour is made readable against the
    // palette.
    p.setColor(QPalette::WindowText,
               rgb == 0 ? palette().color(QPalette::WindowText) : readableOn(QColor::fromRgb(rgb), palette()));
    total_->setPalette(p);
}

void RecordTabPage::setInfoText(const QString& text)
{
    progressText_->setText(text);
}

void RecordTabPage::transferStarted()
{
    receiving_ = true;
    // Clears the sort indicator, since the new rows arrive in the device's order.
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    refresh();
    setTotal(QString(), rgb::kBlue);
    buttonBox_->setEnabled(false);
    progressBar_->show();
    progressText_->setText(QStringLiteral("Aguardando o concentrador..."));
}

void RecordTabPage::transferProgress(int rows, qint64 bytes)
{
    refresh();
    setTotal(QString::number(rows), rgb::kBlue);
    progressText_->setText(
        QStringLiteral("Recebidos: %1 registros, %2 bytes").arg(shown::integer(rows), shown::integer(bytes)));
    // Only scrolls once a row exists.
    if (rows > 0)
        grid_->scrollToBottom();
}

void RecordTabPage::transferFinished(int rows, bool complete)
{
    receiving_ = false;
    refresh();
    buttonBox_->setEnabled(true);
    progressBar_->hide();
    if (complete) {
        setTotal(QString::number(rows));
        progressText_->setText(QStringLiteral("Leitura concluída: %1 registros, %2 bytes")
                                   .arg(shown::integer(rows), shown::integer(files_.parser().bytes())));
    } else {
        setTotal(QStringLiteral("%1 (incompleto)").arg(shown::integer(rows)), rgb::kRed);
        progressText_->setText(incompleteTransferText(rows));
    }
    // After a read the newest record is selected and in view, at the bottom.
    if (rows > 0) {
        // This makes the last row current, which for event kinds also fills the description
        // through showExplanation.
        grid_->selectRow(model_->rowCount() - 1);
        grid_->scrollToBottom();
    }
}

void RecordTabPage::showExplanation(const QModelIndex& current)
{
    if (!description_)
        return;
    const ColumnDescriber* d = files_.describer(kind_);
    // The row is checked against the model's count, since the model may have been reset after the
    // index was taken.
    if (!d || !current.isValid() || current.row() >= model_->rowCount()) {
        description_->clear();
        return;
    }
    // The longer explanation where there is one, else the row's own description.
    QString text = d->explain(model_->table(), model_->tableRow(current.row()));
    if (text.isEmpty())
        text = model_->index(current.row(), d->column()).data().toString();
    description_->setText(text);
}

} // namespace qln
