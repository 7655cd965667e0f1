// A fuelling record as the concentrator reports it (the characters after the
// reply code), decoded in the layout and the locale the first byte picks, and
// its numeric fields formatted on their own.
//
// Input: [selector] then the record.
//   selector bits 0-1  layout: basic, A1, A2 (3 counts as A2)
//            bits 2-3  locale: C, Brazilian Portuguese, Swiss German, Arabic
//            bits 4-7  decimal places for the lone field, -1 to 14

#include "fuzz_support.h"

#include "records/fuelling_record.h"
#include "records/live_fuelling_csv.h"

#include <QByteArray>
#include <QLocale>

#include <array>

using namespace qln;
using qln::fuzz::keep;

namespace {

const QLocale& localeFor(int k)
{
    static const std::array<QLocale, 4> locales = {QLocale::c(), QLocale(QStringLiteral("pt_BR")),
                                                   QLocale(QStringLiteral("de_CH")), QLocale(QStringLiteral("ar_EG"))};
    return locales[static_cast<std::size_t>(k & 3)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const std::uint8_t selector = data[0];
    const QByteArray record(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const FuellingLayout layout = (selector & 3) == 0   ? FuellingLayout::Basic
                                  : (selector & 3) == 1 ? FuellingLayout::A1
                                                        : FuellingLayout::A2;
    const QLocale& locale = localeFor(selector >> 2);

    const LiveFuelling f = decodeLiveFuelling(record, layout, locale);
    QLN_FUZZ_CHECK(f.record.size() <= 6 && f.nozzle.size() <= 2 && f.decimals.size() <= 3);
    QLN_FUZZ_CHECK(f.date.size() <= 8 && f.time.size() <= 5);
    QLN_FUZZ_CHECK(f.attendant.size() <= 16 && f.customer.size() <= 16 && f.odometer.size() <= 8);
    QLN_FUZZ_CHECK(f.initialTotaliser.size() <= 11 && f.finalTotaliser.size() <= 11);
    for (const QString* t : {&f.total, &f.volume, &f.price})
        QLN_FUZZ_CHECK(!t->isEmpty());
    if (layout != FuellingLayout::A2)
        QLN_FUZZ_CHECK(f.info1.isEmpty() && f.level.isEmpty());
    if (layout == FuellingLayout::Basic)
        QLN_FUZZ_CHECK(f.integrity == QStringLiteral("0") || f.integrity == QStringLiteral("?"));
    // A row is sound only when it says "0", and a faulty one never does.
    QLN_FUZZ_CHECK(f.integrityError == (f.integrity != QStringLiteral("0")));
    // Whatever the bytes, its line in the live file keeps its 19 columns.
    const QByteArray line = LiveFuellingCsv::line(f);
    QLN_FUZZ_CHECK(line.count(';') == 19 && line.count('\n') == 1 && line.count('\r') == 1 && line.endsWith(";\r\n"));
    QLN_FUZZ_CHECK(!line.contains('\0') && !line.contains('"'));

    // The record's first characters as one numeric field.
    const int places = (selector >> 4) - 1;
    const QString lone = decimalText(record.left(12), places, locale);
    QLN_FUZZ_CHECK(!lone.isEmpty());
    keep(lone);
    return 0;
}
