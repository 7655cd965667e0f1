/*
 * Turns wireless device fields into display text and decodes a socket record into an MxrDevice.
 * Every record byte is read through byteAt, which gives 0 past the end, so a short record leaves
 * the later fields zero. DeviceTable's searches scan its fixed slots in order and consider only
 * occupied ones.
 */
#include "wireless/mxr_device.h"

#include "platform/text_rules.h"

namespace qln {

namespace {

std::uint8_t byteAt(QByteArrayView data, qsizetype i)
{
    return i >= 0 && i < data.size() ? static_cast<std::uint8_t>(data[i]) : std::uint8_t{0};
}

} // namespace

int signalPercentOf(std::uint8_t signalRaw)
{
    // Only the high nibble counts, rounded up to a percentage: 0 gives 0, 1 gives 7 (114/15) and
    // 15 gives 100.
    const int h = signalRaw >> 4;
    return (h * 100 + 14) / 15;
}

QString versionText(std::uint8_t version)
{
    // Version 0 is shown as "1.0"; any other version is a digit from the high nibble, a dot, then
    // a digit from the byte.
    if (version == 0)
        return QStringLiteral("1.0");
    return QString(QLatin1Char(hexDigit(version >> 4))) + QLatin1Char('.') + QLatin1Char(hexDigit(version));
}

QString macText(const std::array<std::uint8_t, 8>& mac)
{
    QString t;
    // Eight bytes at two digits each plus seven colons make 23 characters.
    t.reserve(23);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0)
            t += QLatin1Char(':');
        t += QLatin1Char(hexDigit(mac[i] >> 4));
        t += QLatin1Char(hexDigit(mac[i]));
    }
    return t;
}

QString addressText(std::uint16_t address)
{
    QString t(4, QLatin1Char('0'));
    // Four digits, most significant first, taken with shifts of 12, 8, 4 and 0.
    for (int i = 0; i < 4; ++i)
        t[i] = QLatin1Char(hexDigit(address >> (12 - 4 * i)));
    return t;
}

QString deviceKindText(const MxrDevice& d)
{
    // The tests run in this order, so a device that matches several kinds takes the first one.
    if (d.repeater())
        return QStringLiteral("Repetidor");
    if (d.terminal())
        return QStringLiteral("Terminal");
    if (d.tcu())
        return QStringLiteral("TCU");
    if ((d.kind & kind::kClassMask) != 0)
        return QStringLiteral("Cliente");
    return d.version < 0x16 ? QStringLiteral("KTB CPU") : QStringLiteral("KTB CPU MASTER");
}

QString frequencyText(int channel)
{
    // Channels outside 11 to 26 are shown as 26. For example, channel 13 gives 2405 + 10 = 2415
    // MHz, which reads "2,415 GHz" with the remainder padded to three digits.
    if (channel < 11 || channel > 26)
        channel = 26;
    const int mhz = 2405 + 5 * (channel - 11);
    // Shown as every number is: "2,425 GHz".
    return QStringLiteral("%1,%2 GHz").arg(mhz / 1000).arg(mhz % 1000, 3, 10, QLatin1Char('0'));
}

// ------------------------------------------------------------ socket record

bool SocketRecord::isEmptySocket(QByteArrayView data)
{
    // A record of exactly two bytes with a zero second byte is an empty socket.
    return data.size() == 2 && data[1] == 0;
}

bool SocketRecord::complete(QByteArrayView data)
{
    return data.size() >= kMinimumSize;
}

void SocketRecord::decode(QByteArrayView data, MxrDevice& d)
{
    d.kind = byteAt(data, 1);
    d.signalRaw = byteAt(data, 2);
    d.signalPercent = signalPercentOf(d.signalRaw);
    // Both addresses are big-endian: the first byte is the high one.
    d.address = static_cast<std::uint16_t>((byteAt(data, 3) << 8) | byteAt(data, 4));
    d.parentAddress = static_cast<std::uint16_t>((byteAt(data, 5) << 8) | byteAt(data, 6));
    for (int i = 0; i < 8; ++i)
        d.mac[static_cast<std::size_t>(i)] = byteAt(data, 7 + i);
    d.macText = macText(d.mac);
    d.version = byteAt(data, 15);
    d.versionText = versionText(d.version);
    d.pump = byteAt(data, 16);
    for (int i = 0; i < 4; ++i)
        d.nozzleFlags[static_cast<std::size_t>(i)] = byteAt(data, 17 + i) & 0x0F;
    // The count of version bytes comes from the device: only four fit, and
    // what lies past the record is never read.
    const int n = byteAt(data, 21);
    // The versions are reset first, so unread slots from an earlier record are cleared.
    d.nozzleVersions = {};
    for (int i = 0; i < n && i < 4; ++i)
        d.nozzleVersions[static_cast<std::size_t>(i)] = byteAt(data, 22 + i);
    const qsizetype trailer = 22 + n;
    const int m = byteAt(data, trailer);
    // The byte at 22 + n is a length. The detector version is read only when that length is above
    // 2 and a byte follows it; otherwise it is 0. For example, with n = 4, the length is at 26 and
    // the version at 27.
    d.detectorVersion = trailer + 1 < data.size() && m > 2 ? byteAt(data, trailer + 1) : 0;
    // A record of 31 bytes or fewer counts as 0. Byte 31 values 0 and 3 give lock 0, 1 gives lock
    // 1, and any other value gives 2.
    switch (data.size() > 31 ? byteAt(data, 31) : 0) {
    case 0:
    case 3: d.lock = 0; break;
    case 1: d.lock = 1; break;
    default: d.lock = 2; break;
    }
}

// ------------------------------------------------------------ table

std::uint8_t DeviceTable::findByMac(const QString& mac) const
{
    for (int i = 0; i < kDevices; ++i) {
        const MxrDevice& d = devices_[static_cast<std::size_t>(i)];
        // Empty slots never match. The first occupied match is returned, or kNotFound when there
        // is none.
        if (d.occupied() && d.macText.compare(mac, Qt::CaseInsensitive) == 0)
            return static_cast<std::uint8_t>(i);
    }
    return kNotFound;
}

int DeviceTable::findByAddress(std::uint16_t address) const
{
    for (int i = 0; i < kDevices; ++i) {
        const MxrDevice& d = devices_[static_cast<std::size_t>(i)];
        // The first occupied slot with the address wins; -1 when none has it.
        if (d.occupied() && d.address == address)
            return i;
    }
    return -1;
}

int DeviceTable::listed() const
{
    int n = 0;
    for (const MxrDevice& d : devices_)
        n += d.occupied() ? 1 : 0;
    return n;
}

} // namespace qln
