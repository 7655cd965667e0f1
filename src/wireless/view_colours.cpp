/*
 * Maps wireless devices to the colours of the five view types and holds each type's legend.
 * deviceRgb chooses by view type. Kind, signal and lock colours come straight from the device. The
 * diagnostics and status colours go through wirelessPositions to the position table. For status
 * they also go through the nozzle table, whose letters pickStatusLetter reduces to one.
 */
#include "wireless/view_colours.h"

#include "session/nozzle_table.h"
#include "session/positions.h"

namespace qln {

const std::vector<QString>& viewTypeNames()
{
    // The captions are listed in the order of ViewType's values 0..4.
    static const std::vector<QString> names{QStringLiteral("Tipos (Legenda)"), QStringLiteral("Sinal"),
                                            QStringLiteral("Diagnóstico"), QStringLiteral("Status"),
                                            QStringLiteral("Travamento")};
    return names;
}

const std::vector<LegendEntry>& legendOf(ViewType type)
{
    using namespace viewrgb;
    static const std::vector<LegendEntry> kinds{{QStringLiteral("Servidor (MXR Srv)"), kServer},
                                                {QStringLiteral("Repetidor(MXR Rtw)"), kRepeater},
                                                {QStringLiteral("Cliente (KTB CPU)"), kDevice}};
    static const std::vector<LegendEntry> signal{{QStringLiteral("Muito Forte"), kGreen},
                                                 {QStringLiteral("Forte"), kOrange},
                                                 {QStringLiteral("Fraco"), kYellow},
                                                 {QStringLiteral("Muito Fraco"), kRed}};
    static const std::vector<LegendEntry> diagnostics{{QStringLiteral("Comunicando"), kGreen},
                                                      {QStringLiteral("Em falha"), kGrey}};
    static const std::vector<LegendEntry> status{
        {QStringLiteral("Falha"), kGrey},    {QStringLiteral("Livre"), kGreen},
        {QStringLiteral("Espera"), kOrange}, {QStringLiteral("Abastecendo"), kYellow},
        {QStringLiteral("Bloqueado"), kRed}, {QStringLiteral("Pronto"), kBlue}};
    static const std::vector<LegendEntry> lock{{QStringLiteral("Equipamento Travado"), kRed},
                                               {QStringLiteral("Equipamento Destravado"), kGreen},
                                               {QStringLiteral("Equipamento  Semi-Travado"), kYellow}};
    // Kinds, and any value outside the enum, get the kinds legend returned after the switch.
    switch (type) {
    case ViewType::Signal: return signal;
    case ViewType::Diagnostics: return diagnostics;
    case ViewType::Status: return status;
    case ViewType::Lock: return lock;
    case ViewType::Kinds: break;
    }
    return kinds;
}

std::uint32_t kindRgb(const MxrDevice& d)
{
    return d.repeater() ? viewrgb::kRepeater : viewrgb::kDevice;
}

std::uint32_t signalRgb(int percent)
{
    // For example, 64 is yellow, 65 orange, 79 orange and 80 green; negative values are red.
    if (percent < 40)
        return viewrgb::kRed;
    if (percent < 65)
        return viewrgb::kYellow;
    if (percent < 80)
        return viewrgb::kOrange;
    return viewrgb::kGreen;
}

std::uint32_t lockRgb(std::uint8_t lock)
{
    switch (lock) {
    case 1: return viewrgb::kRed;
    case 2: return viewrgb::kYellow;
    // Every lock value other than 1 and 2 is green, not only 0.
    default: return viewrgb::kGreen;
    }
}

namespace {

// The letters that keep `letter` from replacing the one picked so far.
const char* blockersOf(char letter)
{
    switch (letter) {
    // 'F' has no blockers, so it replaces whatever was picked.
    case 'F': return "";
    case 'A':
    case 'C': return "F";
    case 'E': return "FA";
    case 'B':
    case '#': return "FAE";
    case 'P': return "FAEC";
    case 'L': return "FAECP";
    default: return nullptr; // not a letter that counts
    }
}

} // namespace

char pickStatusLetter(const std::vector<char>& letters)
{
    char picked = 0;
    // Trace of {'L','P','A','L'}: L is picked, P replaces it, A replaces P because only F blocks
    // A, and the last L is blocked by A. The result is 'A'.
    for (char c : letters) {
        const char* blockers = blockersOf(c);
        if (!blockers)
            continue;
        bool blocked = false;
        for (const char* b = blockers; *b; ++b)
            blocked = blocked || picked == *b;
        if (!blocked)
            picked = c;
    }
    return picked;
}

std::uint32_t statusRgb(char letter)
{
    switch (letter) {
    case 'A': return viewrgb::kYellow;
    case 'P': return viewrgb::kBlue;
    case 'L': return viewrgb::kGreen;
    case 'B': return viewrgb::kRed;
    case 'E': return viewrgb::kOrange;
    case 'C': return viewrgb::kDarkRed;
    // 'F', '#', 0 and any unlisted letter all show grey.
    default: return viewrgb::kGrey;
    }
}

std::vector<int> wirelessPositions(const MxrDevice& d)
{
    std::vector<int> out;
    // Only CPU boards with a pump in 1..12 serve positions, which then fall in 0..47.
    if (!d.cpuBoard() || d.pump < 1 || d.pump > 12)
        return out;
    for (int n = 0; n < 4; ++n) {
        if (d.nozzleWireless(n))
            out.push_back((d.pump - 1) * 4 + n);
    }
    return out;
}

std::uint32_t deviceRgb(ViewType type, const MxrDevice& d, const PositionTable& positions, const NozzleTable& nozzles)
{
    switch (type) {
    case ViewType::Kinds: return kindRgb(d);
    case ViewType::Signal: return signalRgb(d.signalPercent);
    case ViewType::Lock: return lockRgb(d.lock);
    case ViewType::Diagnostics: {
        if (!d.cpuBoard())
            return kindRgb(d);
        for (int p : wirelessPositions(d)) {
            // One position whose diagnostics state is 'r' or 'R' makes the device green.
            // Otherwise, including when it has no wireless positions, it is grey.
            const char state = positions.diagnostics(p).stateChar;
            if (state == 'r' || state == 'R')
                return viewrgb::kGreen;
        }
        return viewrgb::kGrey;
    }
    case ViewType::Status: {
        if (!d.cpuBoard())
            return kindRgb(d);
        std::vector<char> letters;
        for (int p : wirelessPositions(d)) {
            // Nozzle numbers outside 1..kNozzles, such as 0, are skipped.
            for (int n : positions.config(p).nozzle) {
                if (n >= 1 && n <= NozzleTable::kNozzles)
                    letters.push_back(nozzles.cell(n).statusChar);
            }
        }
        // With no counted letter, pickStatusLetter returns 0, which statusRgb shows grey.
        return statusRgb(pickStatusLetter(letters));
    }
    }
    // Reached only for a type value outside the enum.
    return kindRgb(d);
}

} // namespace qln
