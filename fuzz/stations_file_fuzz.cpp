// The stations file of a collection run, as an operator writes it. Whatever
// the bytes, the reader either names the line it refuses (or says the file
// has no station), or every station it returns has a name and a target that
// reads back the same, a TCP port that can be dialled and no more stations
// than the file has lines.

#include "fuzz_support.h"

#include "app/stations_file.h"

#include <QRegularExpression>
#include <QStringList>

using namespace qln;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 100000)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    QString why;
    const auto stations = parseStations(text, &why);
    if (!stations) {
        QLN_FUZZ_CHECK(!why.isEmpty());
        static const QRegularExpression line(QStringLiteral("^linha (\\d+): "));
        const QRegularExpressionMatch m = line.match(why);
        if (m.hasMatch()) {
            const int n = m.captured(1).toInt();
            QLN_FUZZ_CHECK(n >= 1 && n <= lines);
        } else {
            QLN_FUZZ_CHECK(why.startsWith(QStringLiteral("nenhum posto")));
        }
        return 0;
    }
    QLN_FUZZ_CHECK(!stations->empty());
    QLN_FUZZ_CHECK(static_cast<qsizetype>(stations->size()) <= lines);
    for (const StationEntry& e : *stations) {
        QLN_FUZZ_CHECK(!e.name.isEmpty() && e.name == e.name.trimmed());
        QLN_FUZZ_CHECK(!e.name.contains(QLatin1Char('#')) && !e.name.contains(QLatin1Char('\n')));
        QLN_FUZZ_CHECK(!e.targetText.isEmpty());
        const auto again = parseConnectTarget(e.targetText);
        QLN_FUZZ_CHECK(again.has_value());
        QLN_FUZZ_CHECK(again->kind == e.target.kind);
        if (e.target.kind == ConnectTarget::Tcp) {
            QLN_FUZZ_CHECK(!e.target.host.isEmpty());
            QLN_FUZZ_CHECK(e.target.port >= 1 && e.target.port <= 65535);
            QLN_FUZZ_CHECK(again->host == e.target.host && again->port == e.target.port);
        } else {
            QLN_FUZZ_CHECK(!e.target.device.isEmpty());
            QLN_FUZZ_CHECK(again->device == e.target.device);
        }
    }
    return 0;
}
