#include "records/fuelling_summary.h"

#include "platform/text_codec.h"

#include <algorithm>
#include <map>

namespace qln {

bool decimalValue(QByteArrayView text, double* value)
{
    // Digits with at most one ',' or '.' as decimal separator.
    double whole = 0, scale = 0;
    bool digits = false, separator = false, negative = false;
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            whole = whole * 10 + (c - '0');
            if (separator)
                scale += 1;
            digits = true;
        } else if ((c == ',' || c == '.') && !separator) {
            separator = true;
        } else if (c == ' ') {
            break;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    double v = whole;
    for (int k = 0; k < static_cast<int>(scale); ++k)
        v /= 10;
    *value = negative ? -v : v;
    return true;
}

QDate recordDate(QByteArrayView t)
{
    if (t.size() != 8 || t[2] != '/' || t[5] != '/')
        return {};
    auto two = [&t](int at) {
        const char a = t[at], b = t[at + 1];
        return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
    };
    const int d = two(0), m = two(3), y = two(6);
    if (d < 0 || m < 0 || y < 0)
        return {};
    return QDate(2000 + y, m, d);
}

FuellingSummary summarise(const FuellingStore& store)
{
    FuellingSummary s;
    std::map<std::pair<int, QString>, SummaryRow> nozzles; // numeric nozzles first, in order
    std::map<QDate, SummaryRow> days;
    for (int i = 0; i < store.size(); ++i) {
        const FileFuelling& f = store.at(i);
        double volume = 0, amount = 0;
        const bool okVolume = decimalValue(f.field(FileFuelling::kVolume), &volume);
        const bool okAmount = decimalValue(f.field(FileFuelling::kTotal), &amount);
        const QDate day = recordDate(f.field(FileFuelling::kDate));
        if (!okVolume || !okAmount || !day.isValid())
            ++s.unreadable;
        const QString nozzle = fromWire(f.field(FileFuelling::kNozzle));
        bool numeric = false;
        const int n = nozzle.toInt(&numeric);
        SummaryRow& r = nozzles[{numeric ? n : 1000, nozzle}];
        r.key = nozzle;
        ++r.fuellings;
        r.volume += volume;
        r.amount += amount;
        if (day.isValid()) {
            SummaryRow& d = days[day];
            d.day = day;
            d.key = day.toString(QStringLiteral("dd/MM/yyyy"));
            ++d.fuellings;
            d.volume += volume;
            d.amount += amount;
        }
        ++s.fuellings;
        s.volume += volume;
        s.amount += amount;
    }
    for (auto& [k, r] : nozzles)
        s.perNozzle.push_back(r);
    for (auto& [k, r] : days)
        s.perDay.push_back(r);
    return s;
}

} // namespace qln
