#pragma once
// The 19 columns of the live fuelling list, shared by its grid and by the
// CSV file that --live-fuellings feeds.

#include "records/fuelling_record.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qln {

constexpr int kLiveColumns = 19;
// The headings of the live list's CSV file (the first, the integrity code's, empty).
const QStringList& liveHeadings();
// The grid's name of the integrity column ("Integr.").
QString liveIntegrityHeading();
// A heading as a grid shows it: money, volume and price headings carry their
// units ("Total (R$)", "Volume (L)", "Preço (R$/L)"); files keep the bare words.
QString shownHeading(const QString& heading);
const std::vector<int>& liveWidths();
// The text of column `column` of a fuelling.
QString liveCell(const LiveFuelling& f, int column);

} // namespace qln
