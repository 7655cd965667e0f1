/*
 * Links the configuration editor's controls to the session's position data. loadChannel fills a
 * ConfigForm from the read-back PositionTable, validate checks it before sending, and toPumpSetup
 * or toRemoval build the PumpSetup to write. Channels 1..12 map to boards 1..3 and connectors
 * A..D, four connectors to a board, and this mapping links cable and wireless forms. Sensor type,
 * mode and time are held as item indices into the static lists here. They become device codes only
 * when a PumpSetup is built. Each protocol's proposed hardware and decimals come from fixed tables
 * of protocol numbers.
 */
#include "records/config/config_form.h"

#include "platform/text_rules.h"
#include "records/config/config_file.h"
#include "session/name_tables.h"

#include <algorithm>

namespace qln::config {

int channelOf(int icom, char connector)
{
    // Four connectors per board: board 2, connector 'C' gives 1*4 + 2 + 1 = 7. Nothing is
    // range-checked here.
    return (icom - 1) * 4 + (connector - 'A') + 1;
}

int icomOfChannel(int channel)
{
    // Inverse of channelOf for 1..12: channel 7 gives 6/4 + 1 = 2.
    return (channel - 1) / 4 + 1;
}

char connectorOfChannel(int channel)
{
    // Channel 7 gives 'A' + 6%4 = 'C'.
    return static_cast<char>('A' + (channel - 1) % 4);
}

int protocolCount()
{
    return 73;
}

int proposedHardware(int protocol)
{
    // Protocols that propose hardware code 2 (Loop Low in hardwareInterfaces); the next table
    // proposes 4 (RS-485).
    static constexpr int loopLow[] = {2,  4,  6,  7,  8,  10, 13, 21, 23, 24, 25, 27, 28, 29,
                                      30, 31, 32, 33, 34, 38, 39, 40, 43, 48, 49, 55, 63};
    static constexpr int rs485[] = {3, 5, 11, 14, 15, 16, 17, 18, 20, 22, 41, 42};
    // Protocol 0 proposes no hardware; any protocol in neither table proposes 1.
    if (protocol == 0)
        return 0;
    if (std::find(std::begin(loopLow), std::end(loopLow), protocol) != std::end(loopLow))
        return 2;
    if (std::find(std::begin(rs485), std::end(rs485), protocol) != std::end(rs485))
        return 4;
    return 1;
}

std::array<int, 3> proposedDecimals(int protocol)
{
    // Protocols that propose total, volume and price decimals of 2, 3, 3, together with the range
    // 64..72.
    static constexpr int twoThreeThree[] = {1, 4, 7, 9, 19, 27, 31, 36};
    if (protocol == 0)
        return {-1, -1, -1};
    // Only protocol 12 proposes 3 for all three; e.g. protocol 30 falls through to {2, 2, 3}.
    if (protocol == 12)
        return {3, 3, 3};
    if ((protocol >= 64 && protocol <= 72)
        || std::find(std::begin(twoThreeThree), std::end(twoThreeThree), protocol) != std::end(twoThreeThree))
        return {2, 3, 3};
    return {2, 2, 3};
}

const std::array<SensorType, 6>& sensorTypes()
{
    // Forms store the index into this list, not the code; index 0 is the fallback for unknown
    // codes.
    static const std::array<SensorType, 6> list{{
        {QStringLiteral("Tagvera Padrão"), 0x15},
        {QStringLiteral("Tagvera MSlave"), 0x2B},
        {QStringLiteral("Tagvera Duplo"), 0x32},
        {QStringLiteral("Tagvera STR 07"), 0x34},
        {QStringLiteral("Tagvera WERTCO"), 0x38},
        {QStringLiteral("Tagvera STR 07 DPL"), 0x3E},
    }};
    return list;
}

int sensorTypeItem(const QString& code)
{
    bool ok = false;
    // The code text is read as hex: "2B" gives 0x2B, which is item 1; unparsable or unlisted codes
    // give item 0.
    const int value = code.trimmed().toInt(&ok, 16);
    if (!ok)
        return 0;
    const auto& list = sensorTypes();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].code == value)
            return static_cast<int>(i);
    }
    return 0;
}

const QStringList& sensorModes()
{
    static const QStringList list{QStringLiteral("Controla Bomba"),        QStringLiteral("Acesso envia PC"),
                                  QStringLiteral("Acesso não envia PC"),   QStringLiteral("Leitor de cartão"),
                                  QStringLiteral("Maquina de lavar"),      QStringLiteral("Gerente ctrl endereço"),
                                  QStringLiteral("Gerente controle bico"), QStringLiteral("Ctrl bomba sem PPL TGA")};
    return list;
}

const QStringList& sensorTimes()
{
    static const QStringList list{QStringLiteral("20 s"), QStringLiteral("30 s"), QStringLiteral("40 s")};
    return list;
}

const std::array<std::pair<int, QString>, 3>& hardwareInterfaces()
{
    static const std::array<std::pair<int, QString>, 3> list{{
        {1, QStringLiteral("Loop High")},
        {2, QStringLiteral("Loop Low")},
        {4, QStringLiteral("RS-485")},
    }};
    return list;
}

void resetAddresses(ConfigForm& f)
{
    for (AddressForm& a : f.addresses)
        a = AddressForm{};
}

bool loadChannel(ConfigForm& f, const PositionTable& positions, int channel)
{
    // Cleared before the range check, so an invalid channel also leaves no stale addresses.
    resetAddresses(f);
    if (channel < 1 || channel > 12)
        return false;
    const int icom = icomOfChannel(channel);
    const char connector = connectorOfChannel(channel);
    // Protocol, hardware and decimals come from the first configured address only; later
    // addresses' values for these are ignored.
    bool first = true;
    for (int a = 0; a < 4; ++a) {
        const PositionConfig& c = positions.config(positionIndexOf(icom, connector, a + 1));
        if (!c.configured)
            continue;
        if (first) {
            first = false;
            // Shown as two upper-case hex digits: protocol 11 becomes "0B".
            f.protocolText = QString::number(c.protocol, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            f.hardware = c.hardware;
            f.decimalsTotal = c.decimalsTotal;
            f.decimalsVolume = c.decimalsVolume;
            f.decimalsPrice = c.decimalsPrice;
        }
        AddressForm& af = f.addresses[static_cast<std::size_t>(a)];
        af.enabled = true;
        af.nozzle = c.nozzle;
        af.tank = c.tank;
        af.fuel = c.fuel;
        af.sensorEnabled = c.sensorPresent;
        af.sensorTypeItem = sensorTypeItem(c.sensorType);
        // The stored mode is 1-based: mode 3 becomes item 2, and values outside are clamped to the
        // list's ends.
        af.sensorModeItem = std::clamp(c.sensorMode - 1, 0, static_cast<int>(sensorModes().size()) - 1);
        const QString time = QString::number(c.sensorTime) + QStringLiteral(" s");
        // The time is matched by its list text ("30 s"); an unlisted time gives indexOf -1 and so
        // item 0.
        af.sensorTimeItem = std::max(0, static_cast<int>(sensorTimes().indexOf(time)));
    }
    // True when at least one of the four addresses was configured.
    return !first;
}

namespace {

// Accepts one or two hex digits after trimming; each character is checked on its own, and *code is
// written only on success.
bool protocolCode(const QString& text, int* code)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2)
        return false;
    for (QChar c : t) {
        if (hexValue(c) < 0)
            return false;
    }
    *code = t.toInt(nullptr, 16);
    return true;
}

} // namespace

bool wantsRemoval(const ConfigForm& f)
{
    // Removal is only possible in wireless mode with "unconfigure" set.
    return f.mode == Mode::Wireless && f.unconfigure;
}

QString validate(const ConfigForm& f, int serverVersion)
{
    const bool anyAddress =
        std::any_of(f.addresses.begin(), f.addresses.end(), [](const AddressForm& a) { return a.enabled; });
    const QString noAddress = QStringLiteral("Erro, escolha os 'Endereços Lógicos'");
    // Wireless checks run in order: a device chosen, then a channel unless unconfiguring, then an
    // address unless unconfiguring, then the older server's channel limit.
    if (f.mode == Mode::Wireless) {
        if (f.mac == QLatin1String(kNoMac))
            return QStringLiteral(
                "Erro, escolha um dispositivo dando um duplo-clique \nna tabela 'Lista de dispositivos "
                "Wireless' logo acima.");
        if (f.channel == 0 && !f.unconfigure)
            return QStringLiteral(
                "Erro, escolha um canal válido ou marque 'Desconfigurar Canal' no campo 'Canal Virtual'");
        if (!anyAddress && !f.unconfigure)
            return noAddress;
        // An older wireless server only knows eight virtual channels.
        if (serverVersion > 0 && serverVersion <= 0x14 && f.channel > 8)
            return QStringLiteral("Erro, esta versão do MXR SRV suporta apenas do canal 01 até canal 08.");
        // A removal needs no protocol or nozzle checks.
        if (f.unconfigure)
            return {};
    } else if (f.mode == Mode::Cable) {
        if (f.icom < 1 || f.icom > 3)
            return QStringLiteral("Erro, escolha escolha uma iCOM válida!");
        if (f.connector < 'A' || f.connector > 'D')
            return QStringLiteral("Erro, escolha um conector válido...");
        if (!anyAddress)
            return noAddress;
    }
    // The protocol is checked before the Mode::None check, so with no mode a bad protocol text is
    // reported first.
    int protocol = 0;
    if (!protocolCode(f.protocolText, &protocol))
        return QStringLiteral("Erro, o tipo de bomba é inválido...");
    if (f.mode == Mode::None)
        return QStringLiteral("Erro, um modo de configuração válido: Wireless ou Cabo.");
    // Identifier protocols skip the nozzle checks entirely.
    if (IsIdentifierProtocol(protocol))
        return {};
    for (int a = 0; a < 4; ++a) {
        const AddressForm& af = f.addresses[static_cast<std::size_t>(a)];
        if (!af.enabled)
            continue;
        // Each enabled address needs at least one nonzero nozzle; each nonzero one must lie in
        // 1..99.
        if (std::all_of(af.nozzle.begin(), af.nozzle.end(), [](int n) { return n == 0; }))
            return QStringLiteral("Erro no 'End.Lógico %1': Nenhum bico foi setado...").arg(a + 1);
        for (int n : af.nozzle) {
            if (n != 0 && (n < 1 || n > 99))
                return QStringLiteral("Número de bico inválido!");
        }
    }
    return {};
}

PumpSetup toPumpSetup(const ConfigForm& f)
{
    // Every field is clamped or defaulted, so even a form that failed validate yields in-range
    // values.
    PumpSetup ps;
    ps.cable = f.mode == Mode::Cable;
    ps.mac = f.mode == Mode::Wireless ? f.mac : QString();
    // Cable derives the channel from board and connector; wireless derives them from the channel,
    // so wireless channel 0 clamps to 1, which is board 1, 'A'.
    if (ps.cable) {
        ps.icom = static_cast<std::uint8_t>(std::clamp(f.icom, 1, 3));
        ps.connector = f.connector >= 'A' && f.connector <= 'D' ? f.connector : 'A';
        ps.channel = channelOf(ps.icom, ps.connector);
    } else {
        ps.channel = std::clamp(f.channel, 1, 12);
        ps.icom = static_cast<std::uint8_t>(icomOfChannel(ps.channel));
        ps.connector = connectorOfChannel(ps.channel);
    }
    int protocol = 0;
    // The result is ignored: invalid text leaves protocol 0.
    protocolCode(f.protocolText, &protocol);
    ps.protocol = static_cast<std::uint8_t>(protocol);
    // A hardware value other than 1, 2 or 4 is sent as 1.
    ps.hardware = static_cast<std::uint8_t>(f.hardware == 1 || f.hardware == 2 || f.hardware == 4 ? f.hardware : 1);
    // Each decimals count is sent as one digit character: 3 becomes '3', and 12 is clamped to '9'.
    const auto digit = [](int d) { return static_cast<char>('0' + std::clamp(d, 0, 9)); };
    ps.decimalsTotal = digit(f.decimalsTotal);
    ps.decimalsVolume = digit(f.decimalsVolume);
    ps.decimalsPrice = digit(f.decimalsPrice);
    for (std::size_t a = 0; a < 4; ++a) {
        const AddressForm& af = f.addresses[a];
        PumpSetup::Address& pa = ps.addresses[a];
        pa.enabled = af.enabled;
        pa.sensorEnabled = af.sensorEnabled;
        const int typeItem = std::clamp(af.sensorTypeItem, 0, static_cast<int>(sensorTypes().size()) - 1);
        pa.sensorType = sensorTypes()[static_cast<std::size_t>(typeItem)].code;
        // Only the standard sensor takes the chosen mode.
        pa.sensorMode = typeItem == 0 ? std::clamp(af.sensorModeItem, 0, 7) + 1 : 1;
        const int timeItem = std::clamp(af.sensorTimeItem, 0, static_cast<int>(sensorTimes().size()) - 1);
        // The first two characters of the time item: "20 s" gives "20".
        pa.sensorTime = sensorTimes()[timeItem].left(2).trimmed().toLatin1().rightJustified(2, '0');
        for (std::size_t s = 0; s < 4; ++s) {
            pa.nozzle[s] = static_cast<std::uint8_t>(std::clamp(af.nozzle[s], 0, 255));
            pa.tank[s] = static_cast<std::uint8_t>(std::clamp(af.tank[s], 0, 99));
            pa.fuel[s] = static_cast<std::uint8_t>(std::clamp(af.fuel[s], 0, 99));
        }
    }
    return ps;
}

PumpSetup toRemoval(const ConfigForm& f)
{
    // Built on the normal setup, then forced to wireless and given the form's MAC whatever the
    // mode.
    PumpSetup ps = toPumpSetup(f);
    ps.cable = false;
    ps.mac = f.mac;
    // Without a channel no position is named: only the board is released.
    for (std::size_t a = 0; a < 4; ++a)
        ps.addresses[a].remove = f.channel >= 1 && f.channel <= 12 && f.addresses[a].enabled;
    return ps;
}

} // namespace qln::config
