#pragma once
// The application-wide state record of the main window. The access mode
// itself lives in the session, which reads it on every request.

#include <cstdint>

namespace qln {

struct ApplicationState {
    enum Flag : std::uint32_t {
        kAutoConnect = 0x0001,     // an automatic Ethernet connection is pending
        kTimedStatus = 0x0002,     // a timed status-line message is shown
        kPickMode = 0x0004,        // the next nozzle click completes an inversion
        kLoggedOff = 0x0008,       // the operator logged off
        kFirmwareCheck = 0x0020,   // a firmware check is pending
        kUpdateAvailable = 0x0100, // a console update is available
    };

    std::uint32_t flags = 0;
    std::int32_t autoConnectCounter = 0;
    std::int32_t wirelessDeviceType = 0;

    bool test(Flag f) const { return (flags & f) != 0; }
    void set(Flag f, bool on = true) { flags = on ? (flags | f) : (flags & ~static_cast<std::uint32_t>(f)); }
};

} // namespace qln
