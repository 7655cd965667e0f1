/*
 * Turns stations-file text into StationEntry records. Each line loses its '#' comment and
 * surrounding blanks, is split at its first whitespace into target text and name, and has its
 * target checked by parseConnectTarget. readStationsFile only reads the file as UTF-8 and hands
 * the text on.
 */
#include "app/stations_file.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace qln {

std::optional<std::vector<StationEntry>> parseStations(const QString& text, QString* why)
{
    std::vector<StationEntry> stations;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Any whitespace, tabs included, ends the target. For example, "serial:ttyUSB0 Bomba 2"
        // gives target "serial:ttyUSB0" and name "Bomba 2".
        const int space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        StationEntry e;
        e.targetText = space < 0 ? line : line.left(space);
        e.name = space < 0 ? e.targetText : line.mid(space).trimmed();
        QString error;
        const auto target = parseConnectTarget(e.targetText, &error);
        if (!target) {
            if (why)
                *why = QStringLiteral("linha %1: %2").arg(i + 1).arg(error);
            return std::nullopt;
        }
        e.target = *target;
        stations.push_back(e);
    }
    // A file holding only comments and blank lines fails here too.
    if (stations.empty()) {
        if (why)
            *why = QStringLiteral("nenhum posto no arquivo (uma linha tcp:ENDEREÇO[:PORTA] ou serial:PORTA por posto)");
        return std::nullopt;
    }
    return stations;
}

std::optional<std::vector<StationEntry>> readStationsFile(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    return parseStations(QString::fromUtf8(file.readAll()), why);
}

} // namespace qln
