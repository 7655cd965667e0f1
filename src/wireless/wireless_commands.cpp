/*
 * Builds the byte strings of the wireless server's commands, and converts network names of the
 * form DAC plus one hex digit to that digit and back. Each builder packs fixed bytes together with
 * its arguments. Values wider than a byte are written low byte first.
 */
#include "wireless/wireless_commands.h"

#include "platform/text_rules.h"
#include "wireless/mxr_device.h"

namespace qln::servercmd {

namespace {
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    // Each int is cut to its low byte by the cast to char, so 0x1FF gives 0xFF.
    for (int v : list)
        b += static_cast<char>(v);
    return b;
}
} // namespace

QString serverMacText()
{
    return macText(kServerMac);
}

QByteArray reparent(std::uint8_t index, std::uint16_t address, std::uint16_t parent,
                    const std::array<std::uint8_t, 8>& parentMac)
{
    QByteArray b =
        bytes({0xFF, 0x10, index, 0xEF, 0x50, 0x02, address & 0xFF, address >> 8, parent & 0xFF, parent >> 8});
    // The parent MAC is appended in reverse array order, last element first.
    for (auto it = parentMac.rbegin(); it != parentMac.rend(); ++it)
        b += static_cast<char>(*it);
    return b;
}

QByteArray moveToNetwork(std::uint8_t index, int digit)
{
    // Digits 0..15 are sent as 1..16; any other value also sends 16, the same as digit 15.
    const int target = digit >= 0 && digit <= 15 ? digit + 1 : 16;
    return bytes({0xFF, 0x05, index, 0xED, 0x43, 0x04, target});
}

QByteArray manualFrequency(int item)
{
    // The list item is offset by 13: item 0 is sent as 13 and item 2 as 15.
    return bytes({0x02, 0x01, item + 13});
}

QByteArray automaticAttempts(int attempts)
{
    return bytes({0x15, 0x05, 0xFE, 0xFF, 0x17, 0x10, attempts & 0xFF});
}

QByteArray automaticMode(int mode)
{
    return bytes({0x15, 0x04, 0xFE, 0xFF, 0x17, mode});
}

QByteArray automaticChannel()
{
    return bytes({0x02, 0x01, 0xFF});
}

QByteArray clearWhiteList()
{
    return bytes({0x03, 0x02, 0x01, 0xB5});
}

QByteArray softReset(int typeItem, int digit)
{
    // Type item 0 sends 3 and any other item sends 2. The last byte is 0xC0 plus the digit's low
    // four bits, so digit 10 gives 0xCA.
    return bytes({0x14, 0x0A, 0x09, 0xF3, 0xB0, typeItem == 0 ? 3 : 2, 0, 0, 0, 0, 0xDA, 0xC0 + (digit & 0x0F)});
}

std::optional<int> networkDigit(const QString& name)
{
    const QString t = name.trimmed();
    // Only a trimmed four-character name starting with "DAC", in any case, counts; its fourth
    // character then goes through hexValue.
    if (t.size() != 4 || !t.startsWith(QLatin1String("DAC"), Qt::CaseInsensitive))
        return std::nullopt;
    const int d = hexValue(t[3]);
    if (d < 0)
        return std::nullopt;
    return d;
}

QString networkName(int digit)
{
    return QStringLiteral("DAC") + QLatin1Char(hexDigit(static_cast<unsigned>(digit)));
}

} // namespace qln::servercmd
