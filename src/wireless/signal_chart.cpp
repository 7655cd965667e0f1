/*
 * Draws a device's force and quality history as line series against a time-of-day axis and a
 * 0..100 % axis. The constructor builds the chart, the first pair of series and both axes, then
 * shows an empty chart. show() converts monotonic sample times to wall-clock times and splits the
 * samples into stretches at each gap. It hands the first stretch to the base pair and the rest to
 * extra pairs that addLine makes on demand. applyPalette restyles everything on a palette change,
 * and the extra pairs copy the base pair's pens.
 */
#include "wireless/signal_chart.h"

#include "widgets/palette_colours.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

namespace qln {

// The view is made with its chart: a chart handed over later by setChart()
// would leave the view's default one behind, never deleted.
SignalChart::SignalChart(QWidget* parent) : QChartView(new QChart, parent)
{
    setObjectName(QStringLiteral("Chart_Sinal"));
    setAccessibleName(QStringLiteral("Histórico do sinal"));
    QChart* chart = this->chart();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont small = font();
    // The legend, title and axis labels use 80 % of the widget's point size; applyPalette puts
    // these fonts back after a theme change.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    chart->legend()->setFont(small);
    chart->setTitleFont(small);

    force_ = new QLineSeries(chart);
    force_->setName(QStringLiteral("Força"));
    quality_ = new QLineSeries(chart);
    quality_->setName(QStringLiteral("Qualidade"));
    chart->addSeries(force_);
    chart->addSeries(quality_);

    // Times of day: three labels fit however narrow the window.
    time_ = new QDateTimeAxis(chart);
    time_->setFormat(QStringLiteral("HH:mm:ss"));
    time_->setTickCount(3);
    time_->setLabelsFont(small);
    time_->setTitleFont(small);
    percent_ = new QValueAxis(chart);
    percent_->setRange(0, 100);
    percent_->setTickCount(5);
    percent_->setLabelFormat(QStringLiteral("%d%%"));
    percent_->setLabelsFont(small);
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(percent_, Qt::AlignLeft);
    // Both series share the one time axis and the one percent axis, so their points line up.
    for (QLineSeries* s : {force_, quality_}) {
        s->attachAxis(time_);
        s->attachAxis(percent_);
    }
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(150);
    applyPalette();
    // No title and no samples gives an empty chart whose time axis already spans the last kSpanMs.
    show(QString(), {}, 0);
}

QLineSeries* SignalChart::addLine(const QString& name)
{
    auto* s = new QLineSeries(chart());
    s->setName(name);
    chart()->addSeries(s);
    s->attachAxis(time_);
    s->attachAxis(percent_);
    // Extra lines hide their legend markers, so the legend shows one Força and one Qualidade
    // however many stretches there are.
    const QList<QLegendMarker*> markers = chart()->legend()->markers(s);
    for (QLegendMarker* m : markers)
        m->setVisible(false);
    return s;
}

void SignalChart::applyPalette()
{
    QChart* c = chart();
    const QChart::ChartTheme theme = isDarkPalette(palette()) ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    // The theme is set only when it actually changes, so fonts are not reset on every palette
    // event.
    if (c->theme() != theme) {
        // A theme sets fonts and colours of its own: the small fonts come back.
        const QFont legend = c->legend()->font();
        const QFont title = c->titleFont();
        const QFont labels = time_->labelsFont();
        c->setTheme(theme);
        c->legend()->setFont(legend);
        c->setTitleFont(title);
        time_->setLabelsFont(labels);
        percent_->setLabelsFont(labels);
    }
    const QColor base = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    c->setBackgroundBrush(base);
    c->setTitleBrush(text);
    c->legend()->setLabelColor(text);
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(time_), static_cast<QAbstractAxis*>(percent_)}) {
        a->setLabelsBrush(text);
        a->setTitleBrush(text);
    }
    // Extra pairs copy the base pens again, since setTheme may have given the base pair new
    // colours.
    for (QLineSeries* s : moreForce_)
        s->setPen(force_->pen());
    for (QLineSeries* s : moreQuality_)
        s->setPen(quality_->pen());
    setBackgroundBrush(base);
}

void SignalChart::changeEvent(QEvent* event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void SignalChart::show(const QString& title, const std::deque<SignalHistory::Sample>& samples, Ms now,
                       const QDateTime& wallNow)
{
    // Readings split at every outage: a line never crosses the time the
    // concentrator did not answer.
    QList<QList<QPointF>> force(1), quality(1);
    const qint64 end = wallNow.toMSecsSinceEpoch();
    for (const SignalHistory::Sample& s : samples) {
        // The sample's age is the wrapped 32-bit difference now - at, taken back from wallNow. For
        // example, now 5000 and at 2000 put the point 3 s before wallNow.
        const auto at = static_cast<double>(end - static_cast<std::int32_t>(now - s.at));
        // Readings of 0..15 scale to per cent: 15 gives 100 and 6 gives 40.
        force.back() << QPointF(at, s.force * 100.0 / 15.0);
        quality.back() << QPointF(at, s.quality * 100.0 / 15.0);
        // A gap flagged on the last sample starts no trailing empty stretch.
        if (s.gapAfter && &s != &samples.back()) {
            force.append(QList<QPointF>());
            quality.append(QList<QPointF>());
        }
    }
    // Extra pairs are only ever added, never removed; unused ones are given empty lists below.
    while (moreForce_.size() < force.size() - 1) {
        moreForce_ << addLine(force_->name());
        moreQuality_ << addLine(quality_->name());
        moreForce_.back()->setPen(force_->pen());
        moreQuality_.back()->setPen(quality_->pen());
    }
    force_->replace(force.front());
    quality_->replace(quality.front());
    for (qsizetype i = 0; i < moreForce_.size(); ++i) {
        // Stretch i+1 goes to extra pair i, and extra pairs beyond the last stretch are cleared.
        moreForce_[i]->replace(i + 1 < force.size() ? force[i + 1] : QList<QPointF>());
        moreQuality_[i]->replace(i + 1 < quality.size() ? quality[i + 1] : QList<QPointF>());
    }
    // With no samples, the lone empty stretch counts as 0. Otherwise, for example, two gaps give 3
    // stretches.
    stretches_ = static_cast<int>(samples.empty() ? 0 : force.size());
    // The axis always spans kSpanMs ending at wallNow, whether or not readings cover that span.
    time_->setRange(wallNow.addMSecs(-static_cast<qint64>(SignalHistory::kSpanMs)), wallNow);
    chart()->setTitle(title.isEmpty() ? QStringLiteral("Histórico do sinal")
                                      : QStringLiteral("Histórico do sinal: ") + title);
}

int SignalChart::pointCount() const
{
    // Only force points are counted; each sample adds exactly one force point and one quality
    // point.
    int n = static_cast<int>(force_->count());
    for (const QLineSeries* s : moreForce_)
        n += static_cast<int>(s->count());
    return n;
}

int SignalChart::stretchCount() const
{
    return stretches_;
}

} // namespace qln
