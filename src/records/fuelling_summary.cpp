/*
 * Adds up the fuelling store into totals overall, per nozzle and per day. decimalValue and
 * recordDate parse the record-file text of each fuelling's volume, total and date. summarise walks
 * the store once into small vectors searched in turn, then sorts nozzles by number and days by
 * date. A fuelling with an unreadable value still counts as a fuelling, with that value as zero,
 * and is added to unreadable; one without a readable date is left out of the per-day rows only.
 */
#include "records/fuelling_summary.h"

#include "platform/text_codec.h"

#include <algorithm>

namespace qln {

// Accumulates every digit into one integer, counts those after the separator, then divides by ten
// that many times: "0012,34" gives 1234 with scale 2, so 12.34. Leading spaces and one leading '-'
// are allowed, and a space ends the number, ignoring what follows it. *value is written only on
// success.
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
            // Any other character, including a second separator, makes the whole text unreadable.
            return false;
        }
    }
    // An empty text, or one holding only a sign or a separator, is no number.
    if (!digits)
        return false;
    double v = whole;
    for (int k = 0; k < static_cast<int>(scale); ++k)
        v /= 10;
    *value = negative ? -v : v;
    return true;
}

// The two-digit year maps to 2000..2099. Well-formed digits with an impossible day or month, such
// as "31/02/24", give an invalid QDate from the constructor.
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
    // Few nozzles and few days: the rows found so far are searched in turn,
    // starting with the last one used (fuellings come in runs of one day).
    struct NozzleRow {
        QByteArray text;
        SummaryRow row;
    };
    std::vector<NozzleRow> nozzles;
    std::vector<SummaryRow> days;
    std::size_t lastDay = 0;
    for (int i = 0; i < store.size(); ++i) {
        const FileFuelling& f = store.at(i);
        double volume = 0, amount = 0;
        const bool okVolume = decimalValue(f.field(FileFuelling::kVolume), &volume);
        const bool okAmount = decimalValue(f.field(FileFuelling::kTotal), &amount);
        const QDate day = recordDate(f.field(FileFuelling::kDate));
        if (!okVolume || !okAmount || !day.isValid())
            ++s.unreadable;
        const QByteArrayView nozzle = f.field(FileFuelling::kNozzle);
        auto n =
            std::find_if(nozzles.begin(), nozzles.end(), [nozzle](const NozzleRow& r) { return r.text == nozzle; });
        if (n == nozzles.end()) {
            nozzles.push_back({nozzle.toByteArray(), {}});
            n = std::prev(nozzles.end());
            n->row.key = fromWire(nozzle);
        }
        ++n->row.fuellings;
        n->row.volume += volume;
        n->row.amount += amount;
        if (day.isValid()) {
            // The last day used is tried first, and the whole list is searched only on a miss. A
            // miss there as well appends a new row, and lastDay is left pointing at it.
            if (lastDay >= days.size() || days[lastDay].day != day) {
                lastDay = static_cast<std::size_t>(
                    std::find_if(days.begin(), days.end(), [&day](const SummaryRow& r) { return r.day == day; })
                    - days.begin());
                if (lastDay == days.size()) {
                    SummaryRow d;
                    d.day = day;
                    d.key = day.toString(QStringLiteral("dd/MM/yyyy"));
                    days.push_back(d);
                }
            }
            SummaryRow& d = days[lastDay];
            ++d.fuellings;
            d.volume += volume;
            d.amount += amount;
        }
        ++s.fuellings;
        s.volume += volume;
        s.amount += amount;
    }
    // Nozzles by number (texts that are no number last), days in order.
    std::vector<std::pair<std::pair<int, QString>, SummaryRow>> byNumber;
    for (NozzleRow& r : nozzles) {
        bool numeric = false;
        const int number = r.row.key.toInt(&numeric);
        // A key that does not parse as an integer sorts as 1000, after numeric keys, and ties go
        // by text; "07", "12" and "AB" stay in that order.
        byNumber.push_back({{numeric ? number : 1000, r.row.key}, r.row});
    }
    std::sort(byNumber.begin(), byNumber.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [k, r] : byNumber)
        s.perNozzle.push_back(r);
    std::sort(days.begin(), days.end(), [](const SummaryRow& a, const SummaryRow& b) { return a.day < b.day; });
    s.perDay = std::move(days);
    return s;
}

} // namespace qln
