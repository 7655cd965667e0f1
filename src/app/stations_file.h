#pragma once
// The stations file of `qlnconsole --stations FILE`: one station a line,
// "tcp:HOST[:PORT] [NAME]" or "serial:DEVICE [NAME]"; '#' starts a comment
// and empty lines are skipped.

#include "app/connect_target.h"

#include <QString>

#include <optional>
#include <vector>

namespace qln {

// One line of the file; the name is the target itself when left out.
struct StationEntry {
    QString name;
    QString targetText;
    ConnectTarget target;
};

// The stations of a file ('#' starts a comment, empty lines are skipped);
// nothing with the reason (line number included) when a line is wrong.
std::optional<std::vector<StationEntry>> parseStations(const QString& text, QString* why = nullptr);
std::optional<std::vector<StationEntry>> readStationsFile(const QString& path, QString* why = nullptr);

} // namespace qln
