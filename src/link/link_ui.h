#pragma once
// What the link and the session tell the operator. The main window and the
// connection dialog implement these; every method has a quiet default so that
// the engine also runs headless and in tests.

#include <QString>

#include <cstdint>

namespace qln {

namespace rgb {
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kGreen = 0x008000;
constexpr std::uint32_t kOrange = 0xFF8C00;
} // namespace rgb

// The footer status line of the main window.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    // Shows `text` in colour `rgb` (0xRRGGBB) for `durationMs`; fontSize 0
    // keeps the normal size.
    virtual void showStatusMessage(const QString& text, std::uint32_t rgb, int durationMs, int fontSize = 0) = 0;
};

// The connection dialog and the main window's connection indicators.
class LinkUi {
public:
    virtual ~LinkUi() = default;
    virtual void showConnectionDialog() {}
    virtual void setConnectionText(const QString&) {}
    virtual void showConnectingPage() {}
    virtual void showFirstPage() {}
    virtual void setErrorCodeLine(const QString&) {}
    virtual void showClosingPage(const QString&) {}
    virtual void closeConnectionDialog() {}
    virtual void setPortLabel(const QString&) {}
    virtual void setTerminalStatus(const QString&) {}
    virtual void setMenusDisconnected() {}
    // The serial port could not be released: the program must end.
    virtual void serialPortStuck(const QString&) {}
};

// What the link needs from the session that owns it.
class LinkSessionHooks {
public:
    virtual ~LinkSessionHooks() = default;
    // The link was closed: the session goes back to idle.
    virtual void linkClosed() = 0;
    // The connection attempts were given up: withdraw the session request.
    virtual void connectionAbandoned() = 0;
};

} // namespace qln
