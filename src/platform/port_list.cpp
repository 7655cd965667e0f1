#include "platform/port_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qln {

namespace {

// "ttyS10" → ("ttyS", 10), so that ttyS2 sorts before ttyS10.
std::pair<QString, long long> sortKey(const QString& name)
{
    qsizetype cut = name.size();
    while (cut > 0 && name.at(cut - 1).isDigit())
        --cut;
    bool ok = false;
    const long long n = name.mid(cut).toLongLong(&ok);
    return {name.left(cut), ok ? n : -1};
}

QString readTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(64)).trimmed();
}

// First three letters of the driver's name; a tty without a driver link is
// named after its own name instead ("ttyXR0" → "XR0").
QString kindFromDriver(const QString& ttyDir, const QString& name)
{
    const QString driver = QFileInfo(QFileInfo(ttyDir + QStringLiteral("/device/driver")).symLinkTarget()).fileName();
    if (!driver.isEmpty())
        return driver.left(3);
    return (name.startsWith(QLatin1String("tty")) ? name.mid(3) : name).left(3);
}

// The serial number of the USB device a tty belongs to: the "serial" file of
// the first folder above the tty's device that has one (the interface's
// parent, the device itself).
QString usbSerialNumber(const QString& device)
{
    QDir dir(device);
    for (int up = 0; up < 4 && dir.cdUp(); ++up) {
        const QString serial = readTrimmed(dir.filePath(QStringLiteral("serial")));
        if (!serial.isEmpty())
            return serial;
        if (QFileInfo::exists(dir.filePath(QStringLiteral("idVendor"))))
            break; // the USB device itself has no serial number
    }
    return {};
}

} // namespace

SystemPortSource::SystemPortSource(QString ttyClassDir) : root_(std::move(ttyClassDir))
{ }

std::optional<QList<PortInfo>> SystemPortSource::ports() const
{
    QDir dir(root_);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return sortKey(a) < sortKey(b); });

    QList<PortInfo> list;
    for (const QString& name : std::as_const(names)) {
        const QString base = root_ + QLatin1Char('/') + name;
        const QString device = QFileInfo(base + QStringLiteral("/device")).canonicalFilePath();
        if (device.isEmpty() || device.contains(QLatin1String("/virtual/")))
            continue;
        if (name.startsWith(QLatin1String("ttyS"))) {
            bool ok = false;
            const int type = readTrimmed(base + QStringLiteral("/type")).toInt(&ok);
            if (!ok || type == 0)
                continue; // no UART at that address
            list.append({name, kOnBoardPortKind});
        } else if (!device.contains(QLatin1String("/usb"))) {
            list.append({name, kOnBoardPortKind}); // a UART of the board or of a plug-in card
        } else {
            list.append({name, kindFromDriver(base, name), usbSerialNumber(device)});
        }
    }
    for (const QString& path : extra_) {
        if (path.isEmpty())
            continue;
        const bool listed = std::any_of(list.cbegin(), list.cend(), [&](const PortInfo& p) {
            return p.name == path || serialDevicePath(p.name) == path;
        });
        if (listed)
            continue;
        const QString kind =
            path.startsWith(QLatin1String("/dev/pts/")) ? QStringLiteral("pty") : QFileInfo(path).fileName().left(3);
        list.append({path, kind});
    }
    return list;
}

std::optional<QList<PortInfo>> FixedPortSource::ports() const
{
    if (unreadable_)
        return std::nullopt;
    return ports_;
}

QString serialDevicePath(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return QStringLiteral("/dev/") + name;
}

bool isTerminalDevice(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    struct stat st { };
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EBUSY;
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    return tty;
}

} // namespace qln
