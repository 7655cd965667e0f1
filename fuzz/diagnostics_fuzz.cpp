// The diagnostics replies (device diagnostics, sensor diagnostics, the three
// nozzle maps, wireless diagnostics and the CPI maps) read from any bytes
// laid out as a reply frame, into the positions and the diagnostics panels.
// Every panel keeps texts of the right shapes whatever the reply.

#include "fuzz_support.h"

#include "link/reply_view.h"
#include "session/positions.h"
#include "views/diag_panels.h"

#include <QByteArrayView>

using namespace qln;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 10000)
        return 0;
    const ReplyView r(QByteArrayView(data, static_cast<qsizetype>(size)));
    PositionTable table;
    DiagnosticsPanels panels(table);
    table.applyDiagnostics(r);
    table.applySensorDiagnostics(r);
    for (int part = 0; part < 3; ++part)
        table.applyNozzleMap(part, r);
    table.applyWirelessDiagnostics(r);
    table.applyCpiMaps(r.mid(12, 192), r.mid(16, 192));
    table.setPamVisible(true);
    // Twice: the second reading of the same reply changes nothing.
    table.applyDiagnostics(r);

    const QStringList pictures{diag::kFail, diag::kBlock, diag::kFree, diag::kNotOn};
    for (int p = 0; p < PositionTable::kPositions; ++p) {
        const PanelView& v = panels.panel(p);
        QLN_FUZZ_CHECK(pictures.contains(v.picture));
        QLN_FUZZ_CHECK(v.signal >= 0 && v.signal <= 100 && v.quality >= 0 && v.quality <= 100);
        QLN_FUZZ_CHECK(v.pamNumber.size() == 2);
        QLN_FUZZ_CHECK(v.statusText.startsWith(QLatin1String("Status: ")) && v.statusText.size() <= 10);
        QLN_FUZZ_CHECK(v.nozzleText.startsWith(QLatin1String("Bicos:")) && v.nozzleText.size() <= 7 + 4 * 3);
        QLN_FUZZ_CHECK(!v.sensorShown || !v.sensorPicture.isEmpty());
        QLN_FUZZ_CHECK(table.config(p).configured == (v.picture != diag::kFail));
    }
    return 0;
}
