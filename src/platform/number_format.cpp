/*
 * Formats numbers for display, always in the Brazilian Portuguese locale. integer, decimal,
 * withUnit and bytes all write through one shared locale. deviceQuantity parses a device's digit
 * text by hand and rebuilds it from the whole part, passed through integer(), and the digits after
 * a comma.
 */
#include "platform/number_format.h"

#include <cmath>

namespace qln::shown {

const QLocale& locale()
{
    // Built once, on first use.
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil;
}

QString integer(qint64 value)
{
    return locale().toString(value);
}

QString decimal(double value, int decimals)
{
    return locale().toString(value, 'f', decimals);
}

QString withUnit(double value, int decimals, QStringView unit)
{
    return decimal(value, decimals) + QLatin1Char(' ') + unit.toString();
}

QString bytes(qint64 size)
{
    return bytes(size, locale());
}

QString bytes(qint64 size, const QLocale& in)
{
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = 1024 * 1024;
    // The thresholds are powers of 1024. For example, 1536 becomes "1,5 KB" and 900 becomes "900
    // bytes".
    if (size < kKilo)
        return in.toString(size) + (size == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    if (size < kMega)
        return in.toString(static_cast<double>(size) / kKilo, 'f', 1) + QStringLiteral(" KB");
    return in.toString(static_cast<double>(size) / kMega, 'f', 2) + QStringLiteral(" MB");
}

// For example, "00080,460" gives digits "00080460" with 3 decimals and whole part "80", so the
// result is "80,460". "005899" with impliedDecimals 3 gives "5,899".
QString deviceQuantity(QStringView text, int impliedDecimals)
{
    const QStringView t = text.trimmed();
    QString digits;
    int decimals = -1;
    bool negative = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit()) {
            digits += c;
            if (decimals >= 0)
                ++decimals;
        } else if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && decimals < 0) {
            decimals = 0;
        } else if (c == QLatin1Char('-') && i == 0) {
            negative = true;
        } else {
            return text.toString();
        }
    }
    if (digits.isEmpty())
        return text.toString();
    if (decimals < 0)
        decimals = impliedDecimals;
    // Short texts get zeros on the left: "5" with 2 implied decimals becomes "05", and the result
    // is "0,05".
    if (decimals > digits.size())
        digits = digits.rightJustified(decimals, QLatin1Char('0'));
    QString whole = digits.left(digits.size() - decimals);
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    bool ok = false;
    const qlonglong wholeValue = whole.toLongLong(&ok);
    // A whole part too long for qlonglong is kept as plain digits, without thousands separators.
    QString out = ok ? integer(wholeValue) : whole;
    if (decimals > 0)
        out += QLatin1Char(',') + digits.right(decimals);
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace qln::shown
