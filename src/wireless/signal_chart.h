#pragma once
// A small chart of one device's signal over the last minutes: force and
// quality in per cent against the time of day (HH:MM:SS), the newest reading
// at the right edge, drawn in the desktop palette's colours.

#include "wireless/signal_history.h"

#include <QChartView>
#include <QDateTime>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace qln {

class SignalChart : public QChartView {
    Q_OBJECT
public:
    explicit SignalChart(QWidget* parent = nullptr);

    // Shows the readings of `title`'s device (none: an empty chart). `now` is
    // the monotonic time of the newest moment; `wallNow` the time of day it
    // stands for.
    void show(const QString& title, const std::deque<SignalHistory::Sample>& samples, Ms now,
              const QDateTime& wallNow = QDateTime::currentDateTime());
    int pointCount() const;
    // Stretches drawn (an outage between readings starts a new one).
    int stretchCount() const;
    QDateTimeAxis* timeAxis() const { return time_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyPalette();

    // One pair of lines for each stretch of readings; the first pair carries
    // the legend, the others take its colours.
    QLineSeries* addLine(const QString& name);
    QLineSeries* force_;
    QLineSeries* quality_;
    QList<QLineSeries*> moreForce_;
    QList<QLineSeries*> moreQuality_;
    int stretches_ = 0;
    QDateTimeAxis* time_;
    QValueAxis* percent_;
};

} // namespace qln
