#pragma once
// The colours of the wireless network view: what colour a device takes in
// each of the five view types, and the legend of each type. Colours are
// 0xRRGGBB.

#include "wireless/mxr_device.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qln {

class NozzleTable;
class PositionTable;

namespace viewrgb {
constexpr std::uint32_t kServer = 0xA6CAF0;   // light blue
constexpr std::uint32_t kDevice = 0x008000;   // green
constexpr std::uint32_t kRepeater = 0x800080; // purple
constexpr std::uint32_t kPicked = 0xC0C0C0;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kYellow = 0xFFFF00;
constexpr std::uint32_t kOrange = 0xFF8C00;
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kGrey = 0x808080;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kDarkRed = 0x800000;
} // namespace viewrgb

enum class ViewType { Kinds = 0, Signal = 1, Diagnostics = 2, Status = 3, Lock = 4 };

struct LegendEntry {
    QString caption;
    std::uint32_t rgb;
};

// The captions of the view type list.
const std::vector<QString>& viewTypeNames();
const std::vector<LegendEntry>& legendOf(ViewType type);

// The kind colour: purple for a repeater, green for any other device.
std::uint32_t kindRgb(const MxrDevice& d);
// By signal strength: below 40 % red, below 65 % yellow, below 80 % orange,
// else green.
std::uint32_t signalRgb(int percent);
// 1 red, 2 yellow, 0 green.
std::uint32_t lockRgb(std::uint8_t lock);
// One status letter for a device from its nozzles' letters in order: each
// replaces the one picked so far unless that one blocks it ('F' above all,
// then 'A', 'E', 'C', 'P', 'L'; 'B' and '#' below 'E'). 0 when none counts.
char pickStatusLetter(const std::vector<char>& letters);
std::uint32_t statusRgb(char letter);

// The positions (0..47) a pump board serves over the network: its pump's
// four positions whose nozzle slot is wireless. None for other devices or a
// pump outside 1..12.
std::vector<int> wirelessPositions(const MxrDevice& d);

// The device's colour in a view type. Devices without a pump (repeaters,
// terminals, clients) keep their kind colour in the diagnostics and status
// types, which speak of pumps.
std::uint32_t deviceRgb(ViewType type, const MxrDevice& d, const PositionTable& positions, const NozzleTable& nozzles);

} // namespace qln
