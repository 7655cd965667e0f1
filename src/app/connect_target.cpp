/*
 * Turns a --connect text into a ConnectTarget: "serial:" followed by a device name, or "tcp:"
 * followed by a host with an optional port, where an IPv6 host goes in brackets. Every refusal
 * goes through fail, which writes the reason only when the caller gave an error string. The port
 * keeps kDefaultTcpPort unless the text names one.
 */
#include "app/connect_target.h"

#include "platform/tcp_client.h"

namespace qln {

namespace {

std::optional<ConnectTarget> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<ConnectTarget> parseConnectTarget(const QString& text, QString* error)
{
    ConnectTarget t;
    // The prefix check is case-sensitive. mid(7) skips "serial:", so "serial: ttyUSB0 " gives the
    // device "ttyUSB0".
    if (text.startsWith(QLatin1String("serial:"))) {
        t.kind = ConnectTarget::Serial;
        t.device = text.mid(7).trimmed();
        if (t.device.isEmpty())
            return fail(error, QStringLiteral("falta a porta serial em '%1'").arg(text));
        return t;
    }
    if (!text.startsWith(QLatin1String("tcp:")))
        return fail(error, QStringLiteral("use tcp:HOST[:PORTA] ou serial:PORTA, não '%1'").arg(text));

    const QString rest = text.mid(4).trimmed();
    QString portText;
    bool hasPort = false;
    // "[::1]:1771" gives host "::1" and port text "1771". "[::1]" alone keeps the default port.
    // Any text after ']' that does not start with ':' is refused.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(error, QStringLiteral("falta ']' em '%1'").arg(text));
        t.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return fail(error, QStringLiteral("endereço inválido: '%1'").arg(text));
            portText = after.mid(1);
            hasPort = true;
        }
    } else if (rest.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        t.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        hasPort = true;
    } else {
        // No port, or a bare IPv6 address.
        t.host = rest;
    }
    // For example, "tcp::80" and "tcp:[]" both end up here.
    if (t.host.isEmpty())
        return fail(error, QStringLiteral("falta o endereço em '%1'").arg(text));
    // Four numbers are an address or nothing: never a name to look up.
    if (isMalformedIpv4(t.host))
        return fail(
            error,
            QStringLiteral("endereço IP inválido: '%1' (quatro números de 0 a 255 separados por pontos)").arg(t.host));
    // toInt fails on empty text or text that is not digits. Port 0 and port 65536 are refused by
    // the range check.
    if (hasPort) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return fail(error, QStringLiteral("porta TCP inválida em '%1'").arg(text));
        t.port = port;
    }
    return t;
}

} // namespace qln
