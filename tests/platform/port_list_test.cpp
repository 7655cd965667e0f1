/*
 * Checks the serial-port listing against a fake sysfs tree built in a temporary folder, then
 * against this computer's own, and checks the helpers that turn a port name into a device path and
 * tell a terminal from other files. FakeSys lays out class/tty entries whose device links point
 * into devices/, with a driver link on each device. SystemPortSource is given the class/tty folder
 * and its ports() result is compared entry by entry. Ports named by path through setExtraPorts are
 * expected to follow the listing.
 */
#include "platform/port_list.h"
#include "platform/pty_pair.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

using namespace qln;

namespace {

// A folder laid out like /sys: class/tty entries pointing into devices/.
struct FakeSys {
    // QTemporaryDir deletes its folder when the object goes, so each test starts from an empty
    // tree.
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString tty() const { return root() + QStringLiteral("/class/tty"); }

    // A fatal assertion inside a helper only leaves the helper, not the test, but the failure is
    // still recorded.
    void mkdir(const QString& rel) const { ASSERT_TRUE(QDir().mkpath(root() + QLatin1Char('/') + rel)); }
    void link(const QString& target, const QString& at) const
    {
        // Both ends are made absolute under the temporary root, so every link resolves inside the
        // fake tree.
        ASSERT_TRUE(QFile::link(root() + QLatin1Char('/') + target, root() + QLatin1Char('/') + at));
    }
    void write(const QString& rel, const QByteArray& text) const
    {
        QFile f(root() + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A legacy UART slot; `type` 0 means no UART answers there.
    void uart(const QString& name, const QByteArray& type, bool withDevice = true) const
    {
        const QString t = QStringLiteral("class/tty/") + name;
        mkdir(t);
        // The value ends in a newline, as sysfs attribute files do.
        write(t + QStringLiteral("/type"), type + '\n');
        if (withDevice) {
            // Legacy slots get a device under devices/pnp0 but no driver link, unlike the ports
            // built by port().
            mkdir(QStringLiteral("devices/pnp0/") + name);
            link(QStringLiteral("devices/pnp0/") + name, t + QStringLiteral("/device"));
        }
    }
    // A port whose device lives at `devicePath` and is bound to `driver`.
    void port(const QString& name, const QString& devicePath, const QString& driver) const
    {
        const QString t = QStringLiteral("class/tty/") + name;
        mkdir(t);
        mkdir(devicePath);
        link(devicePath, t + QStringLiteral("/device"));
        mkdir(QStringLiteral("bus/drivers/") + driver);
        // The driver link sits on the device folder, which is the folder the class/tty device link
        // points to.
        link(QStringLiteral("bus/drivers/") + driver, devicePath + QStringLiteral("/driver"));
    }
};

} // namespace

TEST(PortList, SysfsListingKeepsRealPortsWithTheirKinds)
{
    FakeSys sys;
    ASSERT_TRUE(sys.dir.isValid());
    // ttyS1 (type 0) and ttyS3 (no device link) are both missing from the expected list below.
    sys.uart(QStringLiteral("ttyS0"), "4");
    sys.uart(QStringLiteral("ttyS1"), "0"); // registered, no UART
    sys.uart(QStringLiteral("ttyS2"), "4");
    sys.uart(QStringLiteral("ttyS3"), "4", false); // no device behind it
    sys.uart(QStringLiteral("ttyS10"), "4");
    // Here the device path ends in a folder named after the port itself, one level below the
    // interface 1-1:1.0.
    sys.port(QStringLiteral("ttyUSB0"), QStringLiteral("devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0"),
             QStringLiteral("ftdi_sio"));
    sys.port(QStringLiteral("ttyACM0"), QStringLiteral("devices/pci0000:00/usb1/1-2/1-2:1.0"),
             QStringLiteral("cdc_acm"));
    sys.port(QStringLiteral("ttyAMA0"), QStringLiteral("devices/platform/fe201000.serial"),
             QStringLiteral("uart-pl011"));
    // The adapter's serial number sits on its USB device, above the
    // interface; an adapter without one has none.
    sys.write(QStringLiteral("devices/pci0000:00/usb1/1-1/serial"), "A10K3XQ\n");
    sys.write(QStringLiteral("devices/pci0000:00/usb1/1-1/idVendor"), "0403\n");
    sys.write(QStringLiteral("devices/pci0000:00/usb1/1-2/idVendor"), "2341\n");
    // This serial sits on usb1, above ttyACM0's USB device 1-2; ttyACM0 is expected with no
    // serial, so the lookup must not climb past the device with idVendor.
    sys.write(QStringLiteral("devices/pci0000:00/usb1/serial"), "0000:00:14.0\n");
    // Virtual terminals and the like live under devices/virtual.
    sys.mkdir(QStringLiteral("devices/virtual/tty/tty1/device"));
    // tty1 leads into devices/virtual and ptmx has no device link at all; neither shows up in the
    // expected list.
    sys.link(QStringLiteral("devices/virtual/tty/tty1"), QStringLiteral("class/tty/tty1"));
    sys.mkdir(QStringLiteral("class/tty/ptmx"));

    SystemPortSource source(sys.tty());
    const auto ports = source.ports();
    ASSERT_TRUE(ports.has_value());
    // ttyS10 comes after ttyS2, so the numbers in names are compared by value. Only ttyUSB0
    // carries the third field, the adapter's serial.
    const QList<PortInfo> expected = {
        {QStringLiteral("ttyACM0"), QStringLiteral("cdc")},
        {QStringLiteral("ttyAMA0"), QStringLiteral("Ser")},
        {QStringLiteral("ttyS0"), QStringLiteral("Ser")},
        {QStringLiteral("ttyS2"), QStringLiteral("Ser")},
        {QStringLiteral("ttyS10"), QStringLiteral("Ser")},
        {QStringLiteral("ttyUSB0"), QStringLiteral("ftd"), QStringLiteral("A10K3XQ")},
    };
    EXPECT_EQ(*ports, expected);

    // Ports given by path come after, once.
    source.setExtraPorts({QStringLiteral("/dev/pts/7"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyV0")});
    const auto withExtra = source.ports();
    ASSERT_TRUE(withExtra.has_value());
    ASSERT_EQ(withExtra->size(), expected.size() + 2);
    EXPECT_EQ(withExtra->at(6), (PortInfo{QStringLiteral("/dev/pts/7"), QStringLiteral("pty")}));
    EXPECT_EQ(withExtra->at(7), (PortInfo{QStringLiteral("/dev/ttyV0"), QStringLiteral("tty")}));

    // A missing tty folder gives no value at all, which is how a failed read differs from a system
    // with no ports.
    EXPECT_FALSE(SystemPortSource(sys.root() + QStringLiteral("/missing")).ports().has_value());
}

TEST(PortList, ThisComputersListHasNoVirtualTerminals)
{
    // Reads the real system, so only properties that hold on any machine are checked.
    const auto ports = SystemPortSource().ports();
    ASSERT_TRUE(ports.has_value());
    for (const PortInfo& p : *ports) {
        EXPECT_FALSE(p.kind.isEmpty()) << p.name.toStdString();
        EXPECT_FALSE(p.name == QLatin1String("tty1") || p.name == QLatin1String("console")
                     || p.name == QLatin1String("ptmx"))
            << p.name.toStdString();
    }
}

TEST(PortList, DevicePathsAndTerminalDevices)
{
    // A bare name gains the /dev/ prefix; a name that is already a path passes through unchanged.
    EXPECT_EQ(serialDevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(serialDevicePath(QStringLiteral("/dev/pts/3")), QStringLiteral("/dev/pts/3"));

    qln::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    EXPECT_TRUE(isTerminalDevice(pty.path));
    EXPECT_FALSE(isTerminalDevice(plain.fileName()));
    // /dev/null is a character device but not a terminal, so being a device is not enough.
    EXPECT_FALSE(isTerminalDevice(QStringLiteral("/dev/null")));
    EXPECT_FALSE(isTerminalDevice(QStringLiteral("/dev/qln-no-such-port")));
    EXPECT_FALSE(isTerminalDevice(QString()));
    const QString gone = pty.path;
    pty.unplug();
    // After unplug the slave node no longer exists, so the path it had stops counting as a
    // terminal.
    EXPECT_FALSE(isTerminalDevice(gone));
}
