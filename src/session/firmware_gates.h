#pragma once
// The firmware numbers (508 is version 5.08) from which the concentrator
// offers a feature. Every gate of the console is one of these.

namespace qln::fw {

// The firmware window may boot the concentrator through the application.
constexpr int kAppBootloader = 508;
// The wireless window may change the network's frequency.
constexpr int kFrequencyControl = 509;
// A controller-family device older than this must be upgraded.
constexpr int kControllerMinimum = 601;
// The identification reports whether the device is locked.
constexpr int kLockState = 603;
// The wireless probe is one "1CAD" frame (older firmware: a dummy position).
constexpr int kWirelessWakeCommand = 604;
// The identification carries power supply and port types; the identifier
// window may write cards by hand on a concentrator.
constexpr int kExtendedIdentification = 604;
// Six-digit prices and presets, and "A1" fuelling records.
constexpr int kWideValues = 609;
// A concentrator chosen from the discovery list ("QUI") needs this firmware
// for the nozzle information, new price and preset windows.
constexpr int kNozzleWindows = 800;
// The identification carries the battery's presence.
constexpr int kBatteryPresence = 800;
// The identification carries the activations (price, meter).
constexpr int kActivations = 802;
// The Delmaravic server URL and the tank-gauge server.
constexpr int kDelmaravicUrl = 803;
// The Vantorell window (805 shows a warning instead); the identification
// carries the available ports.
constexpr int kVantorellWindow = 806;
// The identification carries the firmware revision.
constexpr int kFirmwareRevision = 808;
// "A2" fuelling records.
constexpr int kFuellingA2 = 809;

} // namespace qln::fw
