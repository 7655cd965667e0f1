/*
 * Turns one fuelling record received from the concentrator into display text. decodeLiveFuelling
 * picks a table of field offsets for the layout and cuts each field out with bounds-checked
 * helpers. Text fields go through cleanFileField and fromWire. Numeric fields go to decimalText,
 * with their decimal count read from the three-digit decimals field. A changed field, a bad record
 * number, short data, or a non-zero or unreadable integrity code marks the record with an
 * integrity error.
 */
#include "records/fuelling_record.h"

#include "platform/text_codec.h"
#include "records/csv_files.h"
#include "session/firmware_gates.h"

namespace qln {

// Divides the integer text by 10, 100 or 1000 for places 1 to 3; any other places means no
// division and no decimals. It then formats with the locale and pads on the left with '0' to the
// field length plus one. For example, field "001234" with places 2 in a comma locale gives
// 1234/100 = "12,34", which is padded to 7 as "0012,34".
QString decimalText(const QByteArray& field, int places, const QLocale& locale)
{
    if (field.isEmpty() || field.size() > 9)
        return QStringLiteral("err dec");
    bool ok = false;
    const long long v = field.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("err");
    int divisor = 1;
    if (places == 1)
        divisor = 10;
    else if (places == 2)
        divisor = 100;
    else if (places == 3)
        divisor = 1000;
    // With no division the text has no decimal part, including for places 0 or -1 (the value
    // placesOf gives for an unreadable digit).
    const int shown = divisor == 1 ? 0 : places;
    QString t = locale.toString(static_cast<double>(v) / divisor, 'f', shown);
    // Group separators are dropped, so a value of 1000 or more stays one run of digits: "1.234,56"
    // becomes "1234,56" in a locale that groups with '.'.
    t.remove(locale.groupSeparator());
    const int width = static_cast<int>(field.size()) + 1;
    if (t.size() < width)
        t = t.rightJustified(width, QLatin1Char('0'));
    return t;
}

LiveFuelling decodeLiveFuelling(const QByteArray& data, FuellingLayout layout, const QLocale& locale)
{
    // Start offset of each field in the record, with lengths only for the three amounts; an
    // integrity of -1 means the layout has no integrity code.
    struct Layout {
        int record, nozzle, total, totalLen, volume, volumeLen, price, priceLen, decimals, duration, date, time,
            initial, final_, attendant, customer, odometer, integrity;
    };
    static constexpr Layout basic{0, 6, 12, 6, 18, 6, 24, 4, 28, 31, 35, 41, 45, 55, 65, 81, 97, -1};
    static constexpr Layout a1{1, 7, 13, 8, 21, 8, 29, 6, 35, 38, 42, 48, 54, 64, 74, 90, 106, 114};
    static constexpr Layout a2{1, 7, 13, 8, 21, 8, 29, 6, 35, 38, 42, 48, 54, 64, 74, 90, 106, 130};
    // Any layout other than Basic and A1 uses a2. A1 and A2 differ only in where the integrity
    // code sits, because A2 puts its info fields and level at 114..129, between odometer and
    // integrity.
    const Layout& L = layout == FuellingLayout::Basic ? basic : layout == FuellingLayout::A1 ? a1 : a2;

    // Every text field follows the rule of fields in files; a field the rule
    // had to change marks the record, as do a record number that is not six
    // digits, a record shorter than its layout and an integrity code that is
    // not "00".
    bool changed = false;
    // A position past the end gives an empty field instead of a read beyond the data, and mid
    // shortens a field that runs off the end.
    auto raw = [&data](int pos, int len) { return pos < data.size() ? data.mid(pos, len) : QByteArray(); };
    // cleanFileField is called before changed is tested, so every field is still cleaned after an
    // earlier one has changed.
    auto txt = [&raw, &changed](int pos, int len) {
        QByteArray b = raw(pos, len);
        changed = cleanFileField(b) || changed;
        return fromWire(b);
    };
    // k picks the digit for total (0), volume (1) or price (2); a missing or non-digit character
    // gives -1.
    auto placesOf = [&data, &L](int k) {
        const int pos = L.decimals + k;
        const char c = pos < data.size() ? data[pos] : '\0';
        return c >= '0' && c <= '9' ? c - '0' : -1;
    };
    // A full 10-character totaliser gets a comma before its last two digits, so "0001234567"
    // becomes "00012345,67"; shorter text is returned as cut.
    auto totaliser = [&txt](int pos) {
        const QString t = txt(pos, 10);
        if (t.size() < 10)
            return t;
        return t.left(8) + QLatin1Char(',') + t.mid(8, 2);
    };

    LiveFuelling f;
    f.record = txt(L.record, 6);
    // The raw bytes are checked, not the cleaned text, so the number is accepted only as exactly
    // six ASCII digits.
    const QByteArray number = raw(L.record, 6);
    bool ok = number.size() == 6;
    for (const char c : number)
        ok = ok && c >= '0' && c <= '9';
    f.recordNumber = ok ? number.toInt() : -1;
    f.nozzle = txt(L.nozzle, 2);
    f.total = decimalText(raw(L.total, L.totalLen), placesOf(0), locale);
    f.volume = decimalText(raw(L.volume, L.volumeLen), placesOf(1), locale);
    f.price = decimalText(raw(L.price, L.priceLen), placesOf(2), locale);
    f.decimals = txt(L.decimals, 3);
    f.duration = txt(L.duration, 4);
    const QString d = txt(L.date, 6);
    // ddmmyy becomes dd/mm/yy only when all six characters are present, e.g. "030524" to
    // "03/05/24".
    if (d.size() == 6)
        f.date = d.left(2) + QLatin1Char('/') + d.mid(2, 2) + QLatin1Char('/') + d.mid(4, 2);
    else
        f.date = d;
    const QString t = txt(L.time, 4);
    f.time = t.size() == 4 ? t.left(2) + QLatin1Char(':') + t.mid(2, 2) : t;
    f.initialTotaliser = totaliser(L.initial);
    f.finalTotaliser = totaliser(L.final_);
    f.attendant = txt(L.attendant, 16);
    f.customer = txt(L.customer, 16);
    f.odometer = txt(L.odometer, 8);
    if (layout == FuellingLayout::A2) {
        f.info1 = txt(114, 5);
        f.info2 = txt(119, 5);
        f.info3 = txt(124, 5);
        f.level = txt(129, 1);
    }
    if (L.integrity >= 0) {
        const QByteArray code = raw(L.integrity, 2);
        bool okCode = code.size() == 2;
        for (const char c : code)
            okCode = okCode && c >= '0' && c <= '9';
        // A readable code is shown as its number, so "00" shows as "0" and "07" as "7", and any
        // non-zero value is an error.
        if (okCode) {
            const int v = code.toInt();
            f.integrity = QString::number(v);
            f.integrityError = v != 0;
        } else {
            // Unreadable integrity characters: show them (as any field) and
            // mark the row.
            QByteArray shown = code;
            cleanFileField(shown);
            // An empty or "0" remnant would look like the sound code "0", so "?" is shown instead.
            f.integrity = shown.isEmpty() || shown == "0" ? QStringLiteral("?") : fromWire(shown);
            f.integrityError = true;
        }
    }
    // The length the layout needs: the end of the integrity code, or for Basic the end of the
    // 8-character odometer (97 + 8 = 105).
    const int length = L.integrity >= 0 ? L.integrity + 2 : L.odometer + 8;
    // A code the device reported as an error is kept as it is; only a record otherwise sound is
    // overridden with "?".
    if (!f.integrityError && (!ok || changed || data.size() < length)) {
        // A record that fails its own checks is never shown or stored as sound.
        f.integrity = QStringLiteral("?");
        f.integrityError = true;
    }
    return f;
}

} // namespace qln
