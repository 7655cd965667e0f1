/*
 * Builds the fuelling summary tab: a totals label, two grids per nozzle and per day over
 * SummaryModel, and a horizontal bar chart. refresh() sums the files' fuellings once and feeds
 * both models and the chart, while drawChart() only redraws the chart from the stored summary for
 * the chosen grouping and quantity. A finished fuelling transfer marks the page stale, and a
 * hidden page is summed up when showEvent() next runs. summaryScale() picks the value axis's range
 * and tick count from the largest bar.
 */
#include "records/summary_page.h"

#include "platform/number_format.h"
#include "records/grid_view.h"
#include "widgets/palette_colours.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace qln {

namespace {

// Height of one bar's row in the chart, so that every label can be read.
constexpr int kRowHeight = 20;

} // namespace

SummaryScale summaryScale(double top)
{
    SummaryScale s;
    // The negated comparison also catches NaN, so zero, negative and NaN tops all get a fixed axis
    // from 0 to 5 with six ticks.
    if (!(top > 0)) {
        s.step = 1;
        s.max = 5;
        s.ticks = 6;
        return s;
    }
    // A step of 1, 2, 2,5 or 5 times a power of ten giving at most five intervals.
    const double rough = top / 5;
    // power is the power of ten at or below rough; with top 37, rough is 7,4 and power 1, no
    // multiple up to 5 reaches 7,4, so the step becomes 10.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    }
    // With top 2, rough 0,4 gives a step of 0,5, raised here to 1, so the axis ends at 2 with
    // three ticks.
    if (step < 1)
        step = 1; // quantities are shown in whole units on the axis
    // The small epsilon keeps an exact multiple from gaining an interval through rounding: top 40
    // with step 10 gives 4 intervals, max 40 and 5 ticks.
    const int intervals = static_cast<int>(std::ceil(top / step - 1e-9));
    s.step = step;
    // At least one interval is kept, so the range is never empty.
    s.max = step * std::max(1, intervals);
    s.ticks = std::max(1, intervals) + 1;
    return s;
}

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
    // The four columns match the cases of data() and headerData().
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
    switch (index.column()) {
    case 0: return r.key;
    case 1: return shown::integer(r.fuellings);
    case 2: return shown::decimal(r.volume, 3);
    case 3: return shown::decimal(r.amount, 2);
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
    case 2: return QStringLiteral("Volume (L)");
    case 3: return QStringLiteral("Total (R$)");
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
    grouping_->setAccessibleName(QStringLiteral("Agrupar o gráfico"));
    quantity_->setAccessibleName(QStringLiteral("Grandeza do gráfico"));
    top->addWidget(grouping_);
    top->addWidget(quantity_);
    column->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* grids = new QSplitter(Qt::Vertical, split);
    perNozzle_ = new SummaryModel(QStringLiteral("Bico"), this);
    perDay_ = new SummaryModel(QStringLiteral("Dia"), this);
    // The grids are children of the vertical splitter and are not kept as members; only the models
    // are.
    for (SummaryModel* m : {perNozzle_, perDay_}) {
        auto* g = new GridView(grids);
        g->setModel(m);
        g->setColumnWidths({90, 100, 110, 110});
        g->setObjectName(m == perNozzle_ ? QStringLiteral("SG_ResumoBico") : QStringLiteral("SG_ResumoDia"));
        g->setAccessibleName(m == perNozzle_ ? QStringLiteral("Resumo por bico") : QStringLiteral("Resumo por dia"));
    }
    // Horizontal bars, one row per nozzle or day, each with its label; the
    // chart grows with its rows and scrolls rather than squeezing them.
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setLocalizeNumbers(true);
    chart_->setLocale(shown::locale());
    auto* scroll = new QScrollArea(split);
    scroll->setObjectName(QStringLiteral("Scroll_Resumo"));
    // With a resizable widget and the minimum height set in drawChart(), the view fills the area
    // when it fits and scrolls when the bars need more room.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    view_ = new QChartView(chart_);
    view_->setObjectName(QStringLiteral("Chart_Resumo"));
    view_->setAccessibleName(QStringLiteral("Gráfico do resumo"));
    view_->setRenderHint(QPainter::Antialiasing);
    scroll->setWidget(view_);
    split->addWidget(grids);
    split->addWidget(scroll);
    // The chart side takes the larger share when the splitter is resized.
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
        // While hidden only stale_ is set, and showEvent() does the work.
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
    // Changing the index emits currentIndexChanged, which redraws the chart through the connection
    // in the constructor; the same index redraws nothing.
    grouping_->setCurrentIndex(static_cast<int>(g));
}

void SummaryPage::setQuantity(Quantity q)
{
    quantity_->setCurrentIndex(static_cast<int>(q));
}

void SummaryPage::refresh()
{
    // stale_ is cleared first, so a show right after this does not sum again.
    stale_ = false;
    // The rows are copied into both models, while summary_ keeps its own copy for drawChart().
    summary_ = summarise(files_.fuellings());
    perNozzle_->setRows(summary_.perNozzle);
    perDay_->setRows(summary_.perDay);
    QString text = QStringLiteral("%1 abastecimentos, volume %2, total %3")
                       .arg(shown::integer(summary_.fuellings), shown::withUnit(summary_.volume, 3, u"L"),
                            QStringLiteral("R$ ") + shown::decimal(summary_.amount, 2));
    if (summary_.unreadable > 0)
        text += QStringLiteral(" (%1 com campos ilegíveis)").arg(shown::integer(summary_.unreadable));
    totals_->setText(text);
    drawChart();
}

void SummaryPage::drawChart()
{
    // One series and two axes for the page's life: only their contents change.
    if (!series_) {
        series_ = new QHorizontalBarSeries(chart_);
        chart_->addSeries(series_);
        categoryAxis_ = new QBarCategoryAxis(chart_);
        // Each bar has a row of its own (kRowHeight): its short name is
        // drawn whole, never cut to "...".
        categoryAxis_->setTruncateLabels(false);
        valueAxis_ = new QValueAxis(chart_);
        chart_->addAxis(categoryAxis_, Qt::AlignLeft);
        chart_->addAxis(valueAxis_, Qt::AlignBottom);
        series_->attachAxis(categoryAxis_);
        series_->attachAxis(valueAxis_);
    }
    const bool dark = isDarkPalette(palette());
    const QChart::ChartTheme theme = dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    // The theme is set only when it changes, and before the colours below, which would otherwise
    // be overwritten by the theme's.
    if (chart_->theme() != theme)
        chart_->setTheme(theme);
    chart_->legend()->hide();
    // The chart's background is the window's, whatever the theme draws.
    chart_->setBackgroundBrush(palette().color(QPalette::Base));
    chart_->setTitleBrush(palette().color(QPalette::Text));
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(categoryAxis_), static_cast<QAbstractAxis*>(valueAxis_)}) {
        a->setLabelsBrush(palette().color(QPalette::Text));
        a->setTitleBrush(palette().color(QPalette::Text));
    }

    const bool perDay = grouping_->currentIndex() == 1;
    const auto& rows = perDay ? summary_.perDay : summary_.perNozzle;
    const int q = quantity_->currentIndex();
    // clear() removes and deletes the previous bar set, so a new one is made on every draw.
    series_->clear();
    auto* set = new QBarSet(quantity_->currentText());
    QStringList categories;
    double top = 0;
    // A horizontal bar chart draws its first category at the bottom: the
    // rows go in from the last, so that the chart reads top-down as the
    // table beside it does.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const SummaryRow& r = *it;
        // Index 0 charts volume, 1 amount, and any other the number of fuellings.
        const double v = q == 0 ? r.volume : q == 1 ? r.amount : r.fuellings;
        *set << v;
        top = std::max(top, v);
        // Day rows are labelled by their date as dd/MM/yyyy, nozzle rows by their key after "Bico
        // ".
        categories << (perDay ? r.day.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Bico ") + r.key);
    }
    // The bar colour is passed through readableOn() against the Base colour, and its border takes
    // the same colour.
    set->setColor(readableOn(QColor(0x1E, 0x5A, 0xB4), palette().color(QPalette::Base)));
    set->setBorderColor(set->color());
    series_->append(set);
    categoryAxis_->clear();
    categoryAxis_->append(categories);
    categoryAxis_->setTitleText(perDay ? QStringLiteral("Dia") : QStringLiteral("Bico"));
    categoryAxis_->setTitleVisible(false);
    const SummaryScale scale = summaryScale(top);
    valueAxis_->setRange(0, scale.max);
    // Fixed ticks at scale.ticks put one tick at each step from 0 to max, such as 0, 10, 20, 30
    // and 40.
    valueAxis_->setTickType(QValueAxis::TicksFixed);
    valueAxis_->setTickCount(scale.ticks);
    valueAxis_->setMinorTickCount(0);
    // Labels without decimals match a step that is never below 1.
    valueAxis_->setLabelFormat(QStringLiteral("%.0f"));
    static const QString titles[] = {QStringLiteral("Volume (L)"), QStringLiteral("Total (R$)"),
                                     QStringLiteral("Abastecimentos")};
    // The clamp keeps the index inside the three titles should the combo have no selection.
    valueAxis_->setTitleText(titles[std::clamp(q, 0, 2)]);
    chart_->setTitle(quantity_->currentText() + (perDay ? QStringLiteral(" por dia") : QStringLiteral(" por bico")));
    // Each bar adds kRowHeight to a base of 160; ten nozzles need 360 pixels, and the scroll area
    // scrolls when its own height is smaller.
    view_->setMinimumHeight(160 + kRowHeight * static_cast<int>(categories.size()));
    view_->setAccessibleDescription(QStringLiteral("%1 em %2 barras, de 0 a %3")
                                        .arg(titles[std::clamp(q, 0, 2)])
                                        .arg(categories.size())
                                        .arg(shown::decimal(scale.max, 0)));
}

void SummaryPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change redraws the chart so that its theme and colours follow the new palette.
    if (event->type() == QEvent::PaletteChange)
        drawChart();
}

} // namespace qln
