/*
 * Keeps the live list's column layout in one place: headings, widths and cell text share one
 * index, from 0 (the integrity code) to 18 (the level). The CSV writer and the table model both
 * read through these functions. A column added or moved must therefore change liveHeadings,
 * liveWidths and liveCell together, and kLiveColumns with them.
 */
#include "records/live_columns.h"

namespace qln {

const QStringList& liveHeadings()
{
    // Index 0 is empty, so the CSV's integrity column has no heading; the grid names it through
    // liveIntegrityHeading.
    static const QStringList h = {QString(),
                                  QStringLiteral("Reg"),
                                  QStringLiteral("Bico"),
                                  QStringLiteral("Total"),
                                  QStringLiteral("Volume"),
                                  QStringLiteral("Preço"),
                                  QStringLiteral("C.V."),
                                  QStringLiteral("Tempo"),
                                  QStringLiteral("Data"),
                                  QStringLiteral("Hora"),
                                  QStringLiteral("Enc Inicial"),
                                  QStringLiteral("Enc Final"),
                                  QStringLiteral("ID Frentista"),
                                  QStringLiteral("ID Cliente"),
                                  QStringLiteral("Odômetro"),
                                  QStringLiteral("Auth/Info 1"),
                                  QStringLiteral("Res/Info 2"),
                                  QStringLiteral("Brand/Info 3"),
                                  QStringLiteral("Nível")};
    return h;
}

QString shownHeading(const QString& heading)
{
    // Only these three headings change. Matching is exact, so any other text, including the empty
    // first one, passes through as it stands.
    if (heading == QLatin1String("Total"))
        return QStringLiteral("Total (R$)");
    if (heading == QLatin1String("Volume"))
        return QStringLiteral("Volume (L)");
    if (heading == QStringLiteral("Preço"))
        return QStringLiteral("Preço (R$/L)");
    return heading;
}

QString liveIntegrityHeading()
{
    return QStringLiteral("Integr.");
}

const std::vector<int>& liveWidths()
{
    // Nineteen widths, one per column in liveCell's order: 55 goes to the integrity column and 60
    // to the level.
    static const std::vector<int> w = {55, 50, 40,  80,  80,  90,  35,  50,  80, 50,
                                       90, 90, 125, 125, 120, 130, 130, 130, 60};
    return w;
}

QString liveCell(const LiveFuelling& f, int column)
{
    switch (column) {
    case 0: return f.integrity;
    case 1: return f.record;
    case 2: return f.nozzle;
    case 3: return f.total;
    case 4: return f.volume;
    case 5: return f.price;
    case 6: return f.decimals;
    case 7: return f.duration;
    case 8: return f.date;
    case 9: return f.time;
    case 10: return f.initialTotaliser;
    case 11: return f.finalTotaliser;
    case 12: return f.attendant;
    case 13: return f.customer;
    case 14: return f.odometer;
    case 15: return f.info1;
    case 16: return f.info2;
    case 17: return f.info3;
    case 18: return f.level;
    // An index outside 0..18 gives an empty string rather than failing.
    default: return {};
    }
}

} // namespace qln
