#pragma once
// A small chart of one device's signal over the last minutes: force and
// quality in per cent, the newest reading at the right edge.

#include "wireless/signal_history.h"

#include <QChartView>

class QLineSeries;
class QValueAxis;

namespace qln {

class SignalChart : public QChartView {
    Q_OBJECT
public:
    explicit SignalChart(QWidget* parent = nullptr);

    // Shows the readings of `title`'s device (none: an empty chart).
    void show(const QString& title, const std::deque<SignalHistory::Sample>& samples, Ms now);
    int pointCount() const;

private:
    QLineSeries* force_;
    QLineSeries* quality_;
    QValueAxis* minutes_;
    QValueAxis* percent_;
};

} // namespace qln
