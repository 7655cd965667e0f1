#pragma once
// The 19 columns of the live fuelling list, shared by its grid and by the
// CSV file that --live-fuellings feeds.

#include "records/fuelling_record.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace qln {

constexpr int kLiveColumns = 19;
// The headings of the live list's CSV file (the first, the integrity code's, empty).
const QStringList& liveHeadings();
// The grid's name of the integrity column ("Integr.").
QString liveIntegrityHeading();
const std::vector<int>& liveWidths();
// The text of column `column` of a fuelling.
QString liveCell(const LiveFuelling& f, int column);

// Appends every fuelling to a CSV file as it is read, one line each, flushed
// at once (a back office may read the file while it grows). A new or empty
// file gets the heading line first.
class LiveFuellingCsv {
public:
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return file_.isOpen(); }
    // False when the line could not be written.
    bool append(const LiveFuelling& f);
    QString errorString() const { return file_.errorString(); }

private:
    QFile file_;
};

} // namespace qln
