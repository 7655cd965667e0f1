#include "records/summary_page.h"

#include "records/grid_view.h"
#include "widgets/palette_colours.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

namespace qln {

void SummaryModel::setRows(std::vector<SummaryRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SummaryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SummaryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant SummaryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SummaryRow& r = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const QLocale locale;
    switch (index.column()) {
    case 0: return r.key;
    case 1: return r.fuellings;
    case 2: return locale.toString(r.volume, 'f', 3);
    case 3: return locale.toString(r.amount, 'f', 2);
    default: return {};
    }
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case 0: return keyHeading_;
    case 1: return QStringLiteral("Abastecimentos");
    case 2: return QStringLiteral("Volume");
    case 3: return QStringLiteral("Total");
    default: return {};
    }
}

SummaryPage::SummaryPage(RecordFiles& files, QWidget* parent) : QWidget(parent), files_(files)
{
    setObjectName(QStringLiteral("Tab_Resumo"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("Lbl_Resumo"));
    top->addWidget(totals_, 1);
    top->addWidget(new QLabel(QStringLiteral("Gráfico:"), this));
    grouping_ = new QComboBox(this);
    grouping_->setObjectName(QStringLiteral("CB_Agrupar"));
    grouping_->addItems({QStringLiteral("Por bico"), QStringLiteral("Por dia")});
    quantity_ = new QComboBox(this);
    quantity_->setObjectName(QStringLiteral("CB_Grandeza"));
    quantity_->addItems({QStringLiteral("Volume"), QStringLiteral("Total"), QStringLiteral("Abastecimentos")});
    top->addWidget(grouping_);
    top->addWidget(quantity_);
    column->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* grids = new QSplitter(Qt::Vertical, split);
    perNozzle_ = new SummaryModel(QStringLiteral("Bico"), this);
    perDay_ = new SummaryModel(QStringLiteral("Dia"), this);
    for (SummaryModel* m : {perNozzle_, perDay_}) {
        auto* g = new GridView(grids);
        g->setModel(m);
        g->setColumnWidths({90, 100, 110, 110});
        g->setObjectName(m == perNozzle_ ? QStringLiteral("SG_ResumoBico") : QStringLiteral("SG_ResumoDia"));
    }
    chart_ = new QChart;
    chart_->legend()->hide();
    view_ = new QChartView(chart_, split);
    view_->setObjectName(QStringLiteral("Chart_Resumo"));
    view_->setRenderHint(QPainter::Antialiasing);
    split->addWidget(grids);
    split->addWidget(view_);
    split->setStretchFactor(1, 2);
    split->setSizes({440, 760});
    column->addWidget(split, 1);

    connect(grouping_, &QComboBox::currentIndexChanged, this, [this] { drawChart(); });
    connect(quantity_, &QComboBox::currentIndexChanged, this, [this] { drawChart(); });
    // Summed up when the page is shown: a transfer's end never waits for it.
    connect(&files_, &RecordFiles::transferFinished, this, [this](char kind) {
        if (kind != kind::kFuellings)
            return;
        stale_ = true;
        if (isVisible())
            refresh();
    });
    refresh();
}

void SummaryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        refresh();
}

void SummaryPage::setGrouping(Grouping g)
{
    grouping_->setCurrentIndex(static_cast<int>(g));
}

void SummaryPage::setQuantity(Quantity q)
{
    quantity_->setCurrentIndex(static_cast<int>(q));
}

void SummaryPage::refresh()
{
    stale_ = false;
    summary_ = summarise(files_.fuellings());
    perNozzle_->setRows(summary_.perNozzle);
    perDay_->setRows(summary_.perDay);
    const QLocale locale;
    QString text = QStringLiteral("%1 abastecimentos, volume %2, total %3")
                       .arg(summary_.fuellings)
                       .arg(locale.toString(summary_.volume, 'f', 3), locale.toString(summary_.amount, 'f', 2));
    if (summary_.unreadable > 0)
        text += QStringLiteral(" (%1 com campos ilegíveis)").arg(summary_.unreadable);
    totals_->setText(text);
    drawChart();
}

void SummaryPage::drawChart()
{
    // One series and two axes for the page's life: only their contents change.
    if (!series_) {
        series_ = new QBarSeries(chart_);
        chart_->addSeries(series_);
        xAxis_ = new QBarCategoryAxis(chart_);
        yAxis_ = new QValueAxis(chart_);
        chart_->addAxis(xAxis_, Qt::AlignBottom);
        chart_->addAxis(yAxis_, Qt::AlignLeft);
        series_->attachAxis(xAxis_);
        series_->attachAxis(yAxis_);
    }
    const bool dark = isDarkPalette(palette());
    const QChart::ChartTheme theme = dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    if (chart_->theme() != theme)
        chart_->setTheme(theme);
    chart_->legend()->hide();

    const bool perDay = grouping_->currentIndex() == 1;
    const auto& rows = perDay ? summary_.perDay : summary_.perNozzle;
    const int q = quantity_->currentIndex();
    series_->clear();
    auto* set = new QBarSet(quantity_->currentText());
    QStringList categories;
    double top = 0;
    for (const SummaryRow& r : rows) {
        const double v = q == 0 ? r.volume : q == 1 ? r.amount : r.fuellings;
        *set << v;
        top = std::max(top, v);
        categories << (perDay ? r.day.toString(QStringLiteral("dd/MM")) : r.key);
    }
    set->setColor(readableOn(QColor(0x1E, 0x5A, 0xB4), palette().color(QPalette::Base)));
    series_->append(set);
    xAxis_->clear();
    xAxis_->append(categories);
    xAxis_->setLabelsAngle(categories.size() > 16 ? -90 : 0);
    yAxis_->setRange(0, top > 0 ? top * 1.05 : 1);
    yAxis_->setLabelFormat(q == 2 ? QStringLiteral("%d") : QStringLiteral("%.0f"));
    chart_->setTitle(quantity_->currentText() + (perDay ? QStringLiteral(" por dia") : QStringLiteral(" por bico")));
}

void SummaryPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        drawChart();
}

} // namespace qln
