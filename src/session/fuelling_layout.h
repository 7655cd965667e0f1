#pragma once
// The three layouts of "Obter Abastecimento": the firmware version decides
// which one the session asks for ("", "A1" or "A2").

#include "session/firmware_gates.h"

namespace qln {

enum class FuellingLayout { Basic, A1, A2 };

// The layout a firmware version is asked for.
constexpr FuellingLayout fuellingLayoutFor(int firmware)
{
    if (firmware >= fw::kFuellingA2)
        return FuellingLayout::A2;
    if (firmware >= fw::kWideValues)
        return FuellingLayout::A1;
    return FuellingLayout::Basic;
}

} // namespace qln
