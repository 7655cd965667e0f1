/*
 * Holds the Ethernet page's decisions as plain logic. Address checks parse the text, pass it
 * through the optional host filter, then compare its first three octets with this computer's
 * address from the lookup. The settings check validates IP, mask and gateway in order and builds
 * the command to send. The choice keeps two pieces of state, addressTyped_ and chosen_, and each
 * of addressEntered and chooseDevice overrides the other. target combines that state with the
 * link's retryTcp flag and the current list to pick the host and the connection texts.
 */
#include "network/connection_choice.h"

#include "link/colours.h"
#include "network/net_text.h"

#include <QHostAddress>

namespace qln {

namespace {

bool sameNetwork(const Ipv4Octets& a, const Ipv4Octets& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// An address a device may take: dotted, first and last octet not 0.
std::optional<Ipv4Octets> hostAddressOf(const QString& text)
{
    const auto ip = parseDottedIpv4(text);
    if (!ip || (*ip)[0] == 0 || (*ip)[3] == 0)
        return std::nullopt;
    return ip;
}

bool isIpv6(const QString& text)
{
    QHostAddress a;
    // Text without a colon is refused before parsing, and the parsed address must also come out as
    // IPv6.
    return text.contains(QLatin1Char(':')) && a.setAddress(text) && a.protocol() == QAbstractSocket::IPv6Protocol;
}

using Result = ConnectionChoice::AddressCheck::Result;

ConnectionChoice::AddressCheck outcome(Result result, const QString& status, std::uint32_t colour)
{
    ConnectionChoice::AddressCheck c;
    c.result = result;
    c.status = status;
    c.colour = colour;
    return c;
}

} // namespace

// ------------------------------------------------------------------ texts

QString ConnectionChoice::allOkText()
{
    return QStringLiteral("\tTudo OK!!! Clique no botão 'Conectar'");
}

QString ConnectionChoice::badAddressText()
{
    return QStringLiteral("Erro. Endereço do dispositivo é inválido...");
}

QString ConnectionChoice::noLocalAddressText()
{
    return QStringLiteral("Erro. Não foi possível capturar o IP Local deste computador...");
}

QString ConnectionChoice::notAllowedText()
{
    return QStringLiteral("Erro. Neste modo o console conecta apenas a este computador (endereços 127.x.x.x)...");
}

QString ConnectionChoice::otherNetworkText(const QString& local, const QString& device)
{
    return QStringLiteral("AVISO: O seu computador e o disposito target estão em uma faixa IP diferente... "
                          "Recomanda-se que você modifique o IP do seu \r\nPC (através das configurações de rede) "
                          "ou altere o IP do equipamento (campo configurações ao lado)\r\n\t\tSeu PC: ")
           + local + QStringLiteral("     Equipamento: ") + device;
}

// ---------------------------------------------------------- address checks

ConnectionChoice::AddressCheck ConnectionChoice::checkTyped(const QString& text) const
{
    const bool dotted = parseDottedIpv4(text).has_value();
    // IPv6 is tried only when the dotted parse fails.
    const bool ipv6 = !dotted && isIpv6(text);
    if (!dotted && !ipv6)
        return outcome(Result::Invalid, badAddressText(), rgb::kRed);
    // The filter sees the text exactly as typed.
    if (!allowed(text))
        return outcome(Result::NotAllowed, notAllowedText(), rgb::kRed);
    // IPv6 skips the local-network comparison; Accepted sorts after SameNetwork, so connectable()
    // holds.
    if (ipv6)
        return outcome(Result::Accepted, allOkText(), rgb::kBlue);
    return checkAgainstLocal(text);
}

ConnectionChoice::AddressCheck ConnectionChoice::checkListed(const QString& ipText) const
{
    // Listed addresses must be dotted, so an IPv6 text here is Invalid.
    if (!parseDottedIpv4(ipText))
        return outcome(Result::Invalid, badAddressText(), rgb::kRed);
    if (!allowed(ipText))
        return outcome(Result::NotAllowed, notAllowedText(), rgb::kRed);
    return checkAgainstLocal(ipText);
}

ConnectionChoice::AddressCheck ConnectionChoice::checkAgainstLocal(const QString& ipText) const
{
    const auto device = parseDottedIpv4(ipText);
    // With no lookup installed the local text is empty, its parse fails, and the result is
    // NoLocalAddress.
    const QString local = localAddress_ ? localAddress_(ipText) : QString();
    const auto own = parseDottedIpv4(local);
    if (!device || !own)
        return outcome(Result::NoLocalAddress, noLocalAddressText(), rgb::kRed);
    if (sameNetwork(*device, *own))
        return outcome(Result::SameNetwork, allOkText(), rgb::kBlue);
    // This is an orange warning, yet still connectable, because OtherNetwork sorts after
    // SameNetwork.
    return outcome(Result::OtherNetwork, otherNetworkText(local, ipText), rgb::kOrange);
}

// ------------------------------------------------------- the settings group

ConnectionChoice::DeviceSettings ConnectionChoice::settingsOf(const NetTrackerDevice& device)
{
    DeviceSettings s;
    s.hostIndex = hostLetterIndex(device.hostName, kHostLetters);
    s.family = device.hostName.left(3);
    // The comparisons are case-sensitive, so the host name must start with "QUI" or "Orv" exactly.
    if (s.family == QLatin1String("QUI"))
        s.familyCaption = QStringLiteral("Quillon: ");
    else if (s.family == QLatin1String("Orv"))
        s.familyCaption = QStringLiteral("Orvanel: ");
    else
        s.familyCaption = QStringLiteral("Inv.: ");
    // For example, " 1 " gives true, "0" gives false, and a non-numeric text converts to 0 and
    // gives false.
    s.dhcp = device.dhcpText.trimmed().toInt() != 0;
    s.ip = device.ipText;
    s.mask = device.maskText;
    s.gateway = device.gatewayText;
    return s;
}

ConnectionChoice::SettingsCheck ConnectionChoice::checkSettings(const QString& ipText, const QString& maskText,
                                                                const QString& gatewayText, bool dhcp, int hostIndex)
{
    SettingsCheck c;
    const auto ip = hostAddressOf(ipText);
    const auto mask = parseDottedIpv4(maskText);
    const auto gateway = hostAddressOf(gatewayText);
    c.ipOk = ip.has_value();
    c.maskOk = mask.has_value();
    // This flag needs both a valid IP and a valid gateway on the same network, so a bad IP also
    // reddens the gateway caption.
    c.gatewayOk = gateway && ip && sameNetwork(*ip, *gateway);
    // Records only the first refusal; the three flags already set stay, and settings stays empty.
    auto refuse = [&c](SettingsCheck::Field field, const QString& error) {
        c.failed = field;
        c.error = error;
        return c;
    };
    if (!ip)
        return refuse(SettingsCheck::Field::Ip, QStringLiteral("Endereço IP inválido..."));
    if (!mask)
        return refuse(SettingsCheck::Field::Mask, QStringLiteral("Sub-Máscara inválida..."));
    if (!gateway)
        return refuse(SettingsCheck::Field::Gateway, QStringLiteral("Gateway inválido..."));
    if (!sameNetwork(*ip, *gateway))
        return refuse(SettingsCheck::Field::Gateway,
                      QStringLiteral("Erro... Endereço IP e Gateway devem estar na mesma faixa..."));
    // The fields are checked even with DHCP on; dhcp is only copied into the command.
    discovery::NetworkSettings s;
    s.dhcp = dhcp;
    // No letter chosen: the command carries 'A'.
    s.hostLetter = hostIndex >= 0 && hostIndex < kHostLetters ? static_cast<char>('A' + hostIndex) : 'A';
    s.ip = *ip;
    s.mask = *mask;
    s.gateway = *gateway;
    c.settings = s;
    return c;
}

// --------------------------------------------------------------- the choice

void ConnectionChoice::chooseDevice(const NetTrackerDevice* device)
{
    // Choosing a device, or the empty row, cancels any earlier typing, so the last action wins.
    addressTyped_ = false;
    // A copy is kept, so chosenDevice can fall back to the device as it was when chosen.
    chosen_ = device ? std::optional<NetTrackerDevice>(*device) : std::nullopt;
}

std::optional<NetTrackerDevice> ConnectionChoice::chosenDevice(const QList<NetTrackerDevice>& listed) const
{
    if (!chosen_)
        return std::nullopt;
    for (const NetTrackerDevice& d : listed) {
        // Matching by MAC finds a device whose listed IP has changed since it was chosen.
        if (d.mac == chosen_->mac)
            return d;
    }
    return chosen_;
}

ConnectionChoice::Target ConnectionChoice::target(const QString& typed, bool retryTcp,
                                                  const QList<NetTrackerDevice>& listed) const
{
    Target t;
    auto takeTexts = [&t](const NetTrackerDevice& d) {
        t.mac = d.macText;
        t.name = d.hostName;
        t.serial = d.serialText;
    };
    const std::optional<NetTrackerDevice> chosen = chosenDevice(listed);
    if (retryTcp && !addressTyped_ && chosen) {
        // A device chosen after anything typed: that device, where it is now.
        t.host = chosen->ipText;
        takeTexts(*chosen);
        return t;
    }
    t.host = typed;
    // Without retryTcp the texts stay empty and manualPort stays false.
    if (!retryTcp)
        return t;
    if (addressTyped_) {
        // A typed address takes the texts of the listed device that has it.
        for (const NetTrackerDevice& d : listed) {
            // An exact text match; a listed address written differently does not count.
            if (d.ipText == typed) {
                takeTexts(d);
                return t;
            }
        }
        // No listed device has the typed address, so the port is entered by hand.
        t.manualPort = true;
    }
    // With retryTcp set but nothing typed and no device chosen, the typed field is the host and
    // the texts are empty.
    return t;
}

} // namespace qln
