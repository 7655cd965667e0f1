#pragma once
// The serial ports of this computer, as a Linux user knows them: "ttyS0",
// "ttyUSB0", "ttyACM0", each opened as /dev/<name>, with a kind taken from
// the device behind it: "Ser" for an on-board (or plug-in card) UART, else the
// first three letters of the driver's name ("ftd" for ftdi_sio, "cdc" for
// cdc_acm, "pl2" for pl2303, "cp2" for cp210x).
//
// The list comes from a PortSource so that tests can give their own.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qln {

// The kind of a physical port.
inline const QString kOnBoardPortKind = QStringLiteral("Ser");

struct PortInfo {
    QString name; // "ttyUSB0", or a full path for a port given by path
    QString kind;
    // A USB adapter's own serial number (empty when it has none): the same
    // adapter plugged in again may come back under another name.
    QString serialNumber = {};
    bool operator==(const PortInfo&) const = default;
};

class PortSource {
public:
    virtual ~PortSource() = default;
    // The ports, or nothing when the list cannot be read at all.
    virtual std::optional<QList<PortInfo>> ports() const = 0;
};

// Reads /sys/class/tty (or another folder laid out like it). A tty is a port
// when a device stands behind it; virtual terminals and pseudo-terminals have
// none. The kernel registers the legacy ttyS0..ttyS31 whether or not a UART
// answers at their address: only those with a known UART type are listed.
class SystemPortSource final : public PortSource {
public:
    explicit SystemPortSource(QString ttyClassDir = QStringLiteral("/sys/class/tty"));
    std::optional<QList<PortInfo>> ports() const override;

    // Ports given by full path that the system list does not show (a
    // pseudo-terminal, a virtual port); listed after the system's own, by
    // path, kind "pty" for a pseudo-terminal, else the first three letters
    // of the device's file name.
    void setExtraPorts(const QStringList& paths) { extra_ = paths; }

private:
    QString root_;
    QStringList extra_;
};

// A list given by the caller.
class FixedPortSource final : public PortSource {
public:
    FixedPortSource() = default;
    explicit FixedPortSource(QList<PortInfo> ports) : ports_(std::move(ports)) { }
    void set(QList<PortInfo> ports) { ports_ = std::move(ports); }
    // An unreadable list: ports() gives nothing.
    void setUnreadable(bool on) { unreadable_ = on; }
    std::optional<QList<PortInfo>> ports() const override;

private:
    QList<PortInfo> ports_;
    bool unreadable_ = false;
};

// The device path of a port name: "ttyUSB0" → "/dev/ttyUSB0"; a name that is
// a path already ("/dev/pts/3") stays as it is.
QString serialDevicePath(const QString& name);

// True when `path` is a terminal device (a serial port, a pseudo-terminal).
// A character device that this user may not open, or that another program
// holds exclusively, counts as one: opening it will tell why it fails.
bool isTerminalDevice(const QString& path);

} // namespace qln
