#pragma once
// Fuelling records as the concentrator sends them after the reply code, in
// the three layouts: nozzle 07, the four characters "0403" after it, a total
// of 45,67, 7,500 litres at 6,090, date and time as given.

#include "session/fuelling_layout.h"

#include <QByteArray>

namespace qln::test {

inline QByteArray fuellingRecord(FuellingLayout layout, int number, const QByteArray& date = "030524",
                                 const QByteArray& time = "1405")
{
    const QByteArray n = QByteArray::number(number).rightJustified(6, '0');
    const QByteArray tail = "0001234500"
                            "0001235250"
                            "04A1B2C3D4E5F601"
                            "0000000000000000"
                            "00012345";
    if (layout == FuellingLayout::Basic)
        return n
               + "07"
                 "0403"
                 "004567"
                 "007500"
                 "6090"
                 "233"
                 "0035"
               + date + time + tail;
    QByteArray r = QByteArray(layout == FuellingLayout::A1 ? "1" : "2") + n
                   + "07"
                     "0403"
                     "00004567"
                     "00007500"
                     "006090"
                     "233"
                     "0035"
                   + date + time + "00" + tail;
    if (layout == FuellingLayout::A2)
        r += "AUTH1"
             "RES02"
             "BRND3"
             "5";
    return r + "00";
}

} // namespace qln::test
