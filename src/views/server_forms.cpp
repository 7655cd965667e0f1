/*
 * Checks what the server windows typed and turns it into session submissions. The switch table
 * pairs each feature bit with one code to send when ticked and another when cleared;
 * featureClicked looks the bit up, builds a two-hex-digit equipment request, and for the protocol
 * bits also submits a cloud read. The address setters validate address and port, build a
 * ServerTarget and submit it through send, which turns a refusal into a message. The Vantorell and
 * Delmaravic setters follow a taken setting with an internal read of the same server.
 */
#include "views/server_forms.h"

#include "platform/text_rules.h"
#include "session/session.h"

namespace qln {

const std::array<FeatureSwitch, 15>& featureSwitches()
{
    static const std::array<FeatureSwitch, 15> table{{
        {0, "Encripta payload Vantorell", 0xCD, 0xCC, "Configuração bit 0"},
        {3, "Decripta cartão tagvera", 0xCA, 0xCB, "Configuração bit 03"},
        {4, "Reconciliação Veeder Root TCP / CLI", 0xB9, 0xBA, "Configuração bit 04"},
        {5, "Veeder Root Inventário TCP / CLI", 0xBC, 0xBD, "Configuração bit 05"},
        {6, "Controle de preços por cartão", 0xB7, 0xB8, "Configuração bit 06"},
        {7, "Envia ACK Preset - CPI", 0xB5, 0xB6, "Configuração bit 07"},
        {8, "Reconciliação Veeder Root", 0xB4, 0xB2, "Configuração bit 08"},
        {9, "Terminal wireless sem KTB", 0xAD, 0xAC, "Configuração bit 09"},
        {10, "Beep", 0xAA, 0xAB, "Configuração bit 10"},
        {11, "Leitura de abastecimento modo CPI", 0xA7, 0xA6, "Configuração bit 11"},
        {12, "Protocolo CBC", 0xA2, 0xA0, "Configuração bit 12"},
        {13, "Protocolo CPI", 0xA3, 0xA0, "Configuração bit 13"},
        {14, "Protocolo Delmaravic", 0xA1, 0xA0, "Configuração bit 14"},
        {15, "Desligamento pela tecla", 0xB1, 0xB0, "Configuração bit 15"},
        {17, "Acesso Vantorell", 0xC9, 0xC8, "Configuração bit 17"},
    }};
    return table;
}

bool featureTicked(std::uint32_t flags, int bit)
{
    const bool set = ((flags >> bit) & 1U) != 0;
    // Bit 0 is inverted: its box is ticked when the flag is clear. Flags 0x1 give false for bit 0
    // and false for bit 3.
    return bit == 0 ? !set : set;
}

std::optional<std::array<std::uint8_t, 4>> checkServerAddress(const QString& text)
{
    const std::optional<Ipv4Octets> ip = parseDottedIpv4(QStringView(text).left(16));
    if (!ip || text.size() > 16 || (*ip)[0] == 0 || (*ip)[3] == 0)
        return std::nullopt;
    return *ip;
}

std::optional<std::uint16_t> checkServerPort(const QString& text, QString* error)
{
    const QString t = text.trimmed();
    // Trimmed first, so surrounding spaces pass but inner ones do not; at most nine digits, so
    // toLong cannot overflow before the range check. An empty text is an invalid port, and "0080"
    // gives 80.
    bool digits = !t.isEmpty() && t.size() <= 9;
    for (QChar c : t)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits) {
        if (error)
            *error = server_text::invalidPort();
        return std::nullopt;
    }
    const long value = t.toLong();
    if (value > 65535) {
        // Never cut to its low 16 bits: that would point the device elsewhere.
        if (error)
            *error = server_text::portTooLarge();
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

ServerForms::Click ServerForms::featureClicked(int bit, bool ticked)
{
    const FeatureSwitch* sw = nullptr;
    for (const FeatureSwitch& s : featureSwitches()) {
        if (s.bit == bit)
            sw = &s;
    }
    // A bit that is not in the table leaves the click without effect.
    if (!sw)
        return Click::Ignored;
    // The emulated protocol switches change what the device reports: its
    // state is read again whatever happens to the click (after the switch
    // itself, which goes first).
    const bool protocol = bit >= 12 && bit <= 14;
    // Until the cloud state is known nothing is stored; only the protocol bits ask for that state.
    if (!session_.cloudKnown()) {
        if (protocol)
            read(IntentKind::ReadCloud, QStringLiteral("Informações Vantorell"));
        return protocol ? Click::StateAsked : Click::Ignored;
    }
    UserRequest u;
    // The chosen code is sent as two hex digits, high nibble first.
    const std::uint8_t code = ticked ? sw->tickedCode : sw->clearedCode;
    u.code = opcode::kEquipment;
    u.args.clear();
    u.args += hexDigit(code >> 4);
    u.args += hexDigit(code);
    u.argLength = 2;
    u.nozzleNumber = 0;
    u.label = QString::fromUtf8(sw->label);
    const Submitted sent = session_.submit(u, QStringLiteral("servidores remotos"));
    // The read is submitted whatever the switch's own submission returned.
    if (protocol)
        read(IntentKind::ReadCloud, QStringLiteral("Informações Vantorell"));
    switch (sent) {
    case Submitted::Next: return Click::Stored;
    case Submitted::Queued: return Click::Queued;
    // Any result other than Next or Queued is reported as Busy.
    default: return Click::Busy;
    }
}

QString ServerForms::sendAddress(const QString& address, const QString& port, bool mqtt)
{
    const auto ip = checkServerAddress(address);
    if (!ip)
        return server_text::invalidAddress();
    QString error;
    const auto p = checkServerPort(port, &error);
    // The address is checked before the port, so with both wrong only the address error is
    // returned.
    if (!p)
        return error;
    ServerTarget t;
    t.address = *ip;
    t.port = *p;
    return send(mqtt ? IntentKind::SetMqtt : IntentKind::SetTankServer, t,
                mqtt ? QStringLiteral("Configuração Servidor MQTT") : QStringLiteral("Configuração Servidor Tanques"));
}

QString ServerForms::send(IntentKind kind, const ServerTarget& target, const QString& label)
{
    const Submitted s = session_.submit(makeIntent(kind, target, label, QStringLiteral("servidores remotos")));
    if (s == Submitted::Next || s == Submitted::Queued)
        return {};
    // A refusal while no device serial is known is told as the device not identified, naming the
    // quoted label; otherwise as no connection.
    return session_.deviceSerial().isEmpty() ? Session::notIdentifiedText(QLatin1Char('\'') + label + '\'')
                                             : Session::noConnectionText();
}

void ServerForms::read(IntentKind kind, const QString& label)
{
    // A read of the window's own: nothing to say when it cannot go.
    Intent i = makeIntent(kind, {}, label, QStringLiteral("servidores remotos"));
    i.internal = true;
    // The submission result is ignored: a read that cannot go reports nothing.
    session_.submit(std::move(i));
}

QString ServerForms::sendTankServer(const QString& address, const QString& port)
{
    return sendAddress(address, port, false);
}

QString ServerForms::sendMqttServer(const QString& address, const QString& port)
{
    return sendAddress(address, port, true);
}

QString ServerForms::sendVantorell(const QString& address, const QString& port)
{
    std::array<std::uint8_t, 4> ip{192, 168, 0, 10};
    // A text that looks like a dotted address is one, and is checked as
    // such; a name leaves the default address for the MQTT setting.
    if (address.size() >= 8 && address[3] == QLatin1Char('.') && address[7] == QLatin1Char('.')) {
        const auto typed = checkServerAddress(address.trimmed());
        if (!typed)
            return server_text::invalidAddress();
        ip = *typed;
    }
    QString error;
    const auto p = checkServerPort(port, &error);
    if (!p)
        return error;
    // The length limit is checked after the port, so a bad port is reported first.
    if (address.size() > kMaxUrl)
        return server_text::urlTooLong();
    ServerTarget t;
    t.address = ip;
    t.port = *p;
    // The whole typed text travels with the address, whether it was dotted or a name.
    t.text = address;
    const QString refused = send(IntentKind::SetVantorell, t, QStringLiteral("Configuração Servidor Vantorell"));
    if (refused.isEmpty())
        read(IntentKind::ReadVantorell, QStringLiteral("Leitura de servidor Vantorell"));
    return refused;
}

void ServerForms::clearVantorell()
{
    ServerTarget t;
    t.address = {192, 168, 0, 10};
    t.port = 0;
    // An MQTT setting with the default address and port 0 is submitted; its refusal text is
    // dropped, and the Vantorell read follows only when the setting was taken.
    if (send(IntentKind::SetMqtt, t, QStringLiteral("Configuração Servidor MQTT")).isEmpty())
        read(IntentKind::ReadVantorell, QStringLiteral("Leitura de servidor Vantorell"));
}

QString ServerForms::sendDelmaravic(const QString& url)
{
    // Only the length is checked; the URL text itself is sent as typed.
    if (url.size() > kMaxUrl)
        return server_text::urlTooLong();
    ServerTarget t;
    t.text = url;
    const QString refused = send(IntentKind::SetDelmaravic, t, QStringLiteral("Configuração Servidor Delmaravic"));
    if (refused.isEmpty())
        read(IntentKind::ReadDelmaravic, QStringLiteral("Leitura de servidor Delmaravic"));
    return refused;
}

} // namespace qln
