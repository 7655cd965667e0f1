#pragma once
// Totals of the fuelling store for the "Resumo" view: volume and amount per
// nozzle and per day, with the number of fuellings. The fields are the texts
// the concentrator wrote ("0012,34", "03/05/24"); a field that is no number
// counts as nothing and is counted apart.

#include "records/file_fuellings.h"

#include <QDate>
#include <QString>

#include <vector>

namespace qln {

struct SummaryRow {
    QString key; // nozzle text, or the day as dd/mm/yyyy
    QDate day;   // the day (per-day rows)
    int fuellings = 0;
    double volume = 0;
    double amount = 0;
};

struct FuellingSummary {
    std::vector<SummaryRow> perNozzle; // by nozzle number
    std::vector<SummaryRow> perDay;    // oldest day first; records without a readable date are left out
    int fuellings = 0;
    int unreadable = 0; // fuellings with a total, volume or date that could not be read
    double volume = 0;
    double amount = 0;
};

FuellingSummary summarise(const FuellingStore& store);

// A decimal text of a record file ("0012,34" or "12.34") as a number; false
// when it is none.
bool decimalValue(QByteArrayView text, double* value);
// A date of a record file (dd/mm/yy) as a day of 2000..2099.
QDate recordDate(QByteArrayView text);

} // namespace qln
