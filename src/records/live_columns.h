#pragma once
// The 19 columns of the live fuelling list, shared by its grid and by the
// CSV file that --live-fuellings feeds.

#include "records/fuelling_record.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qln {

constexpr int kLiveColumns = 19;
const QStringList& liveHeadings();
const std::vector<int>& liveWidths();
// The text of column `column` of a fuelling.
QString liveCell(const LiveFuelling& f, int column);

} // namespace qln
