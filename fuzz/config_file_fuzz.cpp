// A configuration file to be written into the concentrator. Whatever the
// bytes, the reader either refuses the file with a line number inside the
// file, or every position it fills carries fields the import frames can
// take as they are: the widths of the pump, sensor and price commands, a
// board, connector and address that name that very position, decimals that
// are digits, and each nozzle number once.

#include "fuzz_support.h"

#include "records/config/config_file.h"

#include <array>

using namespace qln;

namespace {

bool digits(const QByteArray& t, int width)
{
    if (t.size() != width)
        return false;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool hex(const QByteArray& t, int width)
{
    if (t.size() != width)
        return false;
    for (char c : t) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 200000)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ConfigFile f = parseConfigFile(bytes);
    if (!f.ok()) {
        QLN_FUZZ_CHECK(f.errorLine >= 1);
        QLN_FUZZ_CHECK(f.errorLine <= bytes.count('\n') + 1);
        QLN_FUZZ_CHECK(!f.errorText.isEmpty());
        return 0;
    }
    int used = 0;
    std::array<int, 100> seen{};
    for (int p = 0; p < 48; ++p) {
        const ImportPosition& e = f.positions[static_cast<std::size_t>(p)];
        if (!e.used)
            continue;
        ++used;
        QLN_FUZZ_CHECK(positionIndexOf(e.icomText.right(1).toInt(), e.connectorText.at(0), e.addressText.toInt()) == p);
        QLN_FUZZ_CHECK(e.icomText.size() == 2 && e.connectorText.size() == 1 && e.addressText.size() == 1);
        QLN_FUZZ_CHECK(e.channel >= 1 && e.channel <= 12);
        QLN_FUZZ_CHECK(hex(e.protocol, 2));
        QLN_FUZZ_CHECK(digits(e.hardwareText, 2));
        QLN_FUZZ_CHECK(hex(e.sensorType, 2) && hex(e.sensorMode, 2) && digits(e.sensorTime, 2));
        for (int d : {e.decimalsTotal, e.decimalsVolume, e.decimalsPrice})
            QLN_FUZZ_CHECK(d >= 0 && d <= 9);
        for (std::size_t s = 0; s < 4; ++s) {
            QLN_FUZZ_CHECK(digits(e.nozzle[s], 3));
            QLN_FUZZ_CHECK(digits(e.tank[s], 2) && digits(e.fuel[s], 2));
            QLN_FUZZ_CHECK(e.price[s] == "00" || digits(e.price[s], 6));
            const int n = e.nozzle[s].toInt();
            QLN_FUZZ_CHECK(n <= 99);
            if (n > 0)
                QLN_FUZZ_CHECK(++seen[static_cast<std::size_t>(n)] == 1);
        }
    }
    QLN_FUZZ_CHECK(used == f.used && used > 0);
    return 0;
}
