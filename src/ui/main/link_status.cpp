/*
 * Turns the link settings and state into the texts the caption and the status bar show. linkTarget
 * names the transport with its address and port or serial device, and linkStatusText adds the live
 * state and the access mode to it. The caption suffix uses the same address and device helpers, so
 * both texts always name the same endpoint.
 */
#include "ui/main/link_status.h"

namespace qln {

namespace {

QString hostAndPort(const QString& host, int port)
{
    // An IPv6 address takes brackets before its port.
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':')
           + QString::number(port);
}

// A serial name set on the link takes precedence. Otherwise only a manually chosen port counts,
// and only when its index lies inside portNames. An empty result means no device is known yet.
QString serialDevice(const ComHw& hw)
{
    if (!hw.serialName.isEmpty())
        return hw.serialName;
    return hw.hasLogFlag(ComHw::kManualPort) && hw.portIndex >= 0 && hw.portIndex < hw.portNames.size()
               ? hw.portNames.at(hw.portIndex)
               : QString();
}

QString modeText(AccessMode mode)
{
    switch (mode) {
    case AccessMode::Consult: return QStringLiteral("Modo consulta");
    case AccessMode::Edit: return QStringLiteral("Modo edição");
    // Any mode other than consult or edit reads as no access mode.
    default: return QStringLiteral("Sem modo de acesso");
    }
}

} // namespace

QString linkTarget(const ComHw& hw)
{
    switch (hw.transport) {
    // For example, host "fe80::1" with port 1771 gives "Ethernet [fe80::1]:1771".
    case Transport::Tcp: return QStringLiteral("Ethernet ") + hostAndPort(hw.hostAddress, hw.tcpPort);
    case Transport::Serial: {
        const QString device = serialDevice(hw);
        return device.isEmpty() ? QStringLiteral("Serial (procurando porta)") : QStringLiteral("Serial ") + device;
    }
    default: return {};
    }
}

QString linkCaptionSuffix(const ComHw& hw)
{
    switch (hw.transport) {
    case Transport::Tcp: return QStringLiteral(" | [ETHERNET] ") + hostAndPort(hw.hostAddress, hw.tcpPort);
    case Transport::Serial: {
        const QString device = serialDevice(hw);
        return QStringLiteral(" | [SERIAL]") + (device.isEmpty() ? QString() : QLatin1Char(' ') + device);
    }
    default: return {};
    }
}

QString linkStatusText(const ComHw& hw, const LinkState& state, AccessMode mode)
{
    const QString target = linkTarget(hw);
    QString text;
    // The cases are checked in priority order. A live link wins. A link the session does not want
    // reads as disconnected even if a retry text is left over. A pending retry text is shown
    // before the plain "reconectando" and "conectando" wordings.
    if (target.isEmpty())
        text = QStringLiteral("Sem conexão");
    else if (state.up)
        text = target + QStringLiteral(" – conectado");
    else if (!state.requested)
        text = target + QStringLiteral(" – desconectado");
    else if (!state.retry.isEmpty())
        text = target + QStringLiteral(" – sem comunicação, ") + state.retry;
    else if (state.lost)
        text = target + QStringLiteral(" – sem comunicação, reconectando");
    else
        text = target + QStringLiteral(" – conectando");
    return text + QStringLiteral(" | ") + modeText(mode);
}

} // namespace qln
