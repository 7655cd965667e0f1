#pragma once
// The target of `qlnconsole --connect`: "tcp:HOST[:PORT]" (port 1771 when
// left out; an IPv6 address goes in brackets, "tcp:[::1]:1771") or
// "serial:DEVICE" (a listed name such as ttyUSB0, or a device path). A host
// made of digits and dots must be a valid dotted IPv4 address.

#include <QString>

#include <optional>

namespace qln {

constexpr int kDefaultTcpPort = 1771;

struct ConnectTarget {
    enum Kind { Tcp, Serial };
    Kind kind = Tcp;
    QString host; // Tcp
    int port = kDefaultTcpPort;
    QString device; // Serial
};

// The target, or nothing with the reason in `error`.
std::optional<ConnectTarget> parseConnectTarget(const QString& text, QString* error = nullptr);

} // namespace qln
