#pragma once
// A fuelling as the concentrator reports it one at a time ("Obter
// Abastecimento"), in the three layouts the firmware versions use, and the
// display formatting of its fields.

#include "session/fuelling_layout.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

namespace qln {

struct LiveFuelling {
    // "0" when the record is sound; the device's code when it says otherwise,
    // "?" when the record fails its own checks (a record number that is not
    // six digits, a short record, a field the file rule had to change).
    QString integrity = QStringLiteral("0");
    bool integrityError = false;
    QString record; // record number as received
    int recordNumber = -1;
    QString nozzle;
    QString total, volume, price; // decimal text
    QString decimals;             // the three digits as received ("C.V.")
    QString duration;
    QString date; // dd/mm/yy
    QString time; // hh:mm
    QString initialTotaliser, finalTotaliser;
    QString attendant, customer, odometer;
    QString info1, info2, info3, level; // A2 only
};

// Decodes the record that follows the reply code ("02"); `data` starts at the
// first character after it. Missing characters leave fields empty. Text
// fields follow the rule of fields in files (cleanFileField), as the
// record-file reader's do.
LiveFuelling decodeLiveFuelling(const QByteArray& data, FuellingLayout layout, const QLocale& locale = QLocale());

// A numeric field as display text with `places` decimal places: "err dec"
// when empty or longer than 9 characters, "err" when not a number; padded
// with '0' on the left to the field's length plus one.
QString decimalText(const QByteArray& field, int places, const QLocale& locale = QLocale());

} // namespace qln
