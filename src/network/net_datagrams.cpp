/*
 * Encodes and decodes the discovery datagrams as plain byte work. The two builders write the
 * command layout field by field, with the MAC appended lowest octet first. classify sorts incoming
 * datagrams by their first bytes. A description is split into lines by descriptionLines and turned
 * into a table entry by fillDevice. A command result is checked by parseCommandResult before it is
 * given a text and a colour.
 */
#include "network/net_datagrams.h"

#include "link/colours.h"
#include "platform/text_codec.h"

#include <cstring>

namespace qln {

namespace discovery {

namespace {

// Writes only the low 48 bits, lowest byte first: 0x0A0B0C0D0E0F gives 0F 0E 0D 0C 0B 0A; higher
// bits are dropped.
void appendMac(QByteArray& out, std::uint64_t mac)
{
    for (int i = 0; i < 6; ++i)
        out += static_cast<char>((mac >> (8 * i)) & 0xFF);
}

void appendOctets(QByteArray& out, const Ipv4Octets& ip)
{
    for (std::uint8_t o : ip)
        out += static_cast<char>(o);
}

// Compares raw bytes only; a datagram shorter than the word never matches.
bool startsWith(QByteArrayView data, const char* word)
{
    const auto n = static_cast<qsizetype>(std::strlen(word));
    return data.size() >= n && std::memcmp(data.data(), word, static_cast<std::size_t>(n)) == 0;
}

} // namespace

QByteArray buildSetNetworkConfig(const NetworkSettings& settings, std::uint64_t mac)
{
    // The QByteArray built from the char array stops at its terminator, so this holds the four
    // magic bytes and the zero is added next; 4+1+1+1+1+4+4+4+6 gives the 26 bytes of
    // kSetNetworkSize.
    QByteArray out(kCommandMagic);
    out += '\0';
    out += static_cast<char>(kSetNetworkCommand);
    out += settings.dhcp ? '1' : '0';
    out += settings.hostLetter;
    appendOctets(out, settings.ip);
    appendOctets(out, settings.mask);
    appendOctets(out, settings.gateway);
    appendMac(out, mac);
    return out;
}

QByteArray buildRestoreConfig(std::uint64_t mac)
{
    // Same header as the network command, then two zero bytes in place of the DHCP flag and the
    // letter: 4+1+1+2+6 makes 14 bytes.
    QByteArray out(kCommandMagic);
    out += '\0';
    out += static_cast<char>(kRestoreCommand);
    out += '\0';
    out += '\0';
    appendMac(out, mac);
    return out;
}

DatagramKind classify(QByteArrayView datagram)
{
    // The magic is checked before the description prefixes, so a datagram starting with "DIGI" is
    // always taken as a command result.
    if (startsWith(datagram, kCommandMagic))
        return DatagramKind::CommandResult;
    if (startsWith(datagram, "QUILLON") || startsWith(datagram, "Orvanel"))
        return DatagramKind::Description;
    return DatagramKind::Ignored;
}

QStringList descriptionLines(QByteArrayView datagram)
{
    // Text after the first zero byte is dropped before decoding. "A\r\nB\n\0x" splits into "A\r",
    // "B" and "", and the steps below give "A" and "B". An empty datagram yields an empty list.
    const qsizetype nul = datagram.indexOf('\0');
    if (nul >= 0)
        datagram = datagram.first(nul);
    QStringList lines = fromWire(datagram).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the text's own final line break
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

std::optional<CommandResult> parseCommandResult(QByteArrayView datagram)
{
    // 44 is kResultMacOffset 38 plus six MAC octets, so every index read below is in range.
    if (datagram.size() < kResultMinSize || !startsWith(datagram, kCommandMagic))
        return std::nullopt;
    // The success text is exactly 20 bytes, so this slice must equal it byte for byte.
    const QByteArrayView text = datagram.sliced(kResultTextOffset, 20);
    if (text != QByteArrayView(kResultSuccessText))
        return std::nullopt;
    CommandResult r;
    r.kind = static_cast<std::uint8_t>(datagram[kResultKindOffset]);
    if (r.kind != kResultSettingsSaved && r.kind != kResultRestarted && r.kind != kResultDefaultsRestored
        && r.kind != kResultRejected)
        return std::nullopt;
    // The reverse of appendMac: byte 38 becomes the lowest octet of the value.
    for (int i = 0; i < 6; ++i)
        r.mac |= std::uint64_t{static_cast<std::uint8_t>(datagram[kResultMacOffset + i])} << (8 * i);
    return r;
}

QString commandResultText(const CommandResult& result)
{
    const QString mac = formatMac(result.mac);
    switch (result.kind) {
    case kResultDefaultsRestored:
        return QStringLiteral("    Dispositivo ") + mac
               + QStringLiteral(" informou que as configurações \r\npadrão foram restauradas!");
    case kResultRestarted: return QStringLiteral("Dispositivo ") + mac + QStringLiteral(" reiniciado com êxito!!!");
    case kResultSettingsSaved:
        return QStringLiteral("    O dispositivo com o MAC ") + mac
               + QStringLiteral(" confirmou que as \r\nnovas configurações foram enviadas com êxito!!!");
    case kResultRejected:
        return QStringLiteral("    Erro: O dispositivo MAC ") + mac
               + QStringLiteral(
                   " rejeitou suas configurações...\r\nVerifique se o certificado digital está presente ou se este não expirou.");
    // Reached only for kinds parseCommandResult would not return; the text is then empty.
    default: return {};
    }
}

std::uint32_t commandResultColour(const CommandResult& result)
{
    return result.kind == kResultRejected ? rgb::kRed : rgb::kBlue;
}

} // namespace discovery

// Compares every text field and the MAC. It leaves out expiresAt and the numbers fillDevice
// derives from those texts.
bool NetTrackerDevice::sameListing(const NetTrackerDevice& o) const
{
    return ipText == o.ipText && macText == o.macText && hostName == o.hostName && serialText == o.serialText
           && versionText == o.versionText && dateText == o.dateText && maskText == o.maskText
           && gatewayText == o.gatewayText && dhcpText == o.dhcpText && address1Text == o.address1Text
           && address2Text == o.address2Text && mac == o.mac;
}

// Only the first letter is tested. In "QUILLON-B" the separator is at index 7, so the key is the
// byte of 'B'. Names shorter than 9 characters give 0.
std::int8_t hostKeyOf(const QString& hostName)
{
    if (hostName.startsWith(QLatin1Char('Q'))) {
        // "QUILLON", one separator, then the letter.
        if (hostName.size() < 9)
            return 0;
        const QByteArray b = toWire(hostName.mid(8, 1));
        return b.isEmpty() ? std::int8_t{0} : static_cast<std::int8_t>(b[0]);
    }
    if (hostName.startsWith(QLatin1Char('Z')))
        return 5;
    return 0;
}

// Up to 8 characters after the first: "S12345678" gives 12345678, "S12" gives 12, "S12a" gives 0.
// Eight digits at most keep the value within 32 bits.
std::uint32_t serialNumberOf(const QString& serialText)
{
    const QString digits = serialText.mid(1, 8);
    if (digits.isEmpty())
        return 0;
    std::uint32_t v = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        v = v * 10 + static_cast<std::uint32_t>(c.unicode() - '0');
    }
    return v;
}

void fillDevice(NetTrackerDevice& d, const QStringList& lines, const Ipv4Octets& sender, std::uint64_t mac)
{
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    d.ip = sender;
    d.ipText = formatDottedIpv4(sender);
    d.macText = line(1);
    d.mac = mac;
    d.hostName = line(0);
    d.hostKey = hostKeyOf(d.hostName);
    d.serialText = line(3);
    d.serialNumber = serialNumberOf(d.serialText);
    d.versionText = line(4);
    d.versionNumber = versionToNumber(d.versionText);
    d.dateText = line(5);
    d.date = 0;
    d.maskText = line(6);
    d.gatewayText = line(7);
    d.dhcpText = line(8);
    // A mask or gateway that does not parse becomes all-zero octets.
    d.mask = parseDottedIpv4(d.maskText).value_or(Ipv4Octets{});
    d.gateway = parseDottedIpv4(d.gatewayText).value_or(Ipv4Octets{});
    bool ok = false;
    // DHCP is on only for a line that parses as a nonzero integer; empty or non-numeric text means
    // off.
    const int dhcp = d.dhcpText.trimmed().toInt(&ok);
    d.dhcp = ok && dhcp != 0;
    d.address1Text = line(9);
    d.address2Text = line(10);
}

} // namespace qln
