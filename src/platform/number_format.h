#pragma once
// Numbers as the technician reads them on screen, in one Brazilian style:
// decimal comma, a dot between thousands, no leading zeros, a space before
// the unit ("289.371 bytes", "80,460", "13,62 Vcc", "2,425 GHz"). Files and
// the wire keep their own formats; this is only for what is shown.

#include <QLocale>
#include <QString>
#include <QStringView>

namespace qln::shown {

// The locale every shown number is written in, whatever the desktop's.
const QLocale& locale();

// A whole number with thousands separators: "289.371".
QString integer(qint64 value);
// A number with a fixed count of decimals: "1.234,50".
QString decimal(double value, int decimals);
// A number and its unit: "13,62 Vcc".
QString withUnit(double value, int decimals, QStringView unit);
// A size in the unit its magnitude calls for: "121 bytes", "12,3 KB", "4,56 MB";
// the second form writes the numbers in another locale's style.
QString bytes(qint64 size);
QString bytes(qint64 size, const QLocale& in);

// A quantity as a device writes it in a record ("00080,460", "0012.34",
// "005899" with implied decimals) written again without the leading zeros:
// "80,460", "12,34", "5,899". `impliedDecimals` places the comma in a text
// of digits only; a text with its own separator keeps its decimals. Texts
// that are no number come back as they were.
QString deviceQuantity(QStringView text, int impliedDecimals = 0);

} // namespace qln::shown
