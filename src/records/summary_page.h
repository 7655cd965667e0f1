#pragma once
// "Resumo": the fuelling store summed up per nozzle and per day (number of
// fuellings, volume, amount), in two grids beside a bar chart of the
// grouping and the quantity the operator picks.

#include "records/fuelling_summary.h"
#include "records/record_files.h"

#include <QAbstractTableModel>
#include <QWidget>

class QBarCategoryAxis;
class QHorizontalBarSeries;
class QValueAxis;
class QChart;
class QChartView;
class QComboBox;
class QLabel;

namespace qln {

class GridView;

// A value axis from 0 in round steps (1, 2, 2,5 or 5 times a power of ten)
// reaching at least `top`, in at most five intervals.
struct SummaryScale {
    double step = 1;
    double max = 1;
    int ticks = 2;
};
SummaryScale summaryScale(double top);

class SummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    SummaryModel(QString keyHeading, QObject* parent = nullptr)
        : QAbstractTableModel(parent), keyHeading_(std::move(keyHeading))
    { }
    void setRows(std::vector<SummaryRow> rows);
    const std::vector<SummaryRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString keyHeading_;
    std::vector<SummaryRow> rows_;
};

class SummaryPage : public QWidget {
    Q_OBJECT
public:
    enum class Grouping { Nozzle = 0, Day = 1 };
    enum class Quantity { Volume = 0, Amount = 1, Count = 2 };

    explicit SummaryPage(RecordFiles& files, QWidget* parent = nullptr);

    // Sums the store up again (done by itself when the page is shown after
    // a new fuelling file).
    void refresh();
    const FuellingSummary& summary() const { return summary_; }
    bool stale() const { return stale_; }
    SummaryModel* nozzleModel() const { return perNozzle_; }
    SummaryModel* dayModel() const { return perDay_; }
    QChart* chart() const { return chart_; }
    QBarCategoryAxis* categoryAxis() const { return categoryAxis_; }
    QValueAxis* valueAxis() const { return valueAxis_; }
    void setGrouping(Grouping g);
    void setQuantity(Quantity q);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void drawChart();

    RecordFiles& files_;
    FuellingSummary summary_;
    SummaryModel* perNozzle_ = nullptr;
    SummaryModel* perDay_ = nullptr;
    QLabel* totals_ = nullptr;
    QComboBox* grouping_ = nullptr;
    QComboBox* quantity_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QHorizontalBarSeries* series_ = nullptr;
    QBarCategoryAxis* categoryAxis_ = nullptr; // the nozzles or days, left
    QValueAxis* valueAxis_ = nullptr;          // the quantity, below
    bool stale_ = false;
};

} // namespace qln
