#pragma once
// The colours of the operator's messages, as 0xRRGGBB.

#include <cstdint>

namespace qln {

namespace rgb {
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kOrange = 0xFF8C00;
} // namespace rgb

} // namespace qln
