#include "wireless/signal_chart.h"

#include "widgets/palette_colours.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>

namespace qln {

SignalChart::SignalChart(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("Chart_Sinal"));
    auto* chart = new QChart;
    chart->setTheme(isDarkPalette(palette()) ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    chart->legend()->setFont(small);
    chart->setTitleFont(small);

    force_ = new QLineSeries(chart);
    force_->setName(QStringLiteral("Força"));
    quality_ = new QLineSeries(chart);
    quality_->setName(QStringLiteral("Qualidade"));
    chart->addSeries(force_);
    chart->addSeries(quality_);

    minutes_ = new QValueAxis(chart);
    minutes_->setRange(-static_cast<double>(SignalHistory::kSpanMs) / 60000.0, 0);
    minutes_->setLabelFormat(QStringLiteral("%.0f"));
    minutes_->setTickCount(6);
    minutes_->setTitleText(QStringLiteral("minutos"));
    minutes_->setLabelsFont(small);
    minutes_->setTitleFont(small);
    percent_ = new QValueAxis(chart);
    percent_->setRange(0, 100);
    percent_->setTickCount(5);
    percent_->setLabelFormat(QStringLiteral("%d%%"));
    percent_->setLabelsFont(small);
    chart->addAxis(minutes_, Qt::AlignBottom);
    chart->addAxis(percent_, Qt::AlignLeft);
    for (QLineSeries* s : {force_, quality_}) {
        s->attachAxis(minutes_);
        s->attachAxis(percent_);
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(150);
    show(QString(), {}, 0);
}

void SignalChart::show(const QString& title, const std::deque<SignalHistory::Sample>& samples, Ms now)
{
    QList<QPointF> force, quality;
    force.reserve(static_cast<qsizetype>(samples.size()));
    quality.reserve(static_cast<qsizetype>(samples.size()));
    for (const SignalHistory::Sample& s : samples) {
        const double minutes = -static_cast<double>(static_cast<std::int32_t>(now - s.at)) / 60000.0;
        force << QPointF(minutes, s.force * 100.0 / 15.0);
        quality << QPointF(minutes, s.quality * 100.0 / 15.0);
    }
    force_->replace(force);
    quality_->replace(quality);
    chart()->setTitle(title.isEmpty() ? QStringLiteral("Histórico do sinal")
                                      : QStringLiteral("Histórico do sinal: ") + title);
}

int SignalChart::pointCount() const
{
    return static_cast<int>(force_->count());
}

} // namespace qln
