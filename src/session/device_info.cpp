/*
 * Turns the device's reply frames into the identification, clock, controller (orvanel)
 * information, cloud flags and server texts that DeviceInfo holds, and maps single status
 * characters to display text. The parse functions read a ReplyView at fixed offsets or after its
 * n-th ';', and later identification fields are read only when the firmware number parsed from the
 * same reply is high enough. The setters store a parsed value and emit the matching change signal;
 * the two server setters do so only when the value differs. clear() resets every parsed part and
 * emits every signal.
 */
#include "session/device_info.h"

#include "session/firmware_gates.h"

#include "platform/text_codec.h"

#include <QStringList>

namespace qln {

namespace {

QString text(const ReplyView& r, int pos, int len)
{
    return fromWire(r.mid(pos, len));
}

// Index of the n-th ';' of the reply (1-based), or -1.
int nthSemicolon(const ReplyView& r, int n)
{
    // Counts only up to payloadEnd(), so a ';' beyond the payload is never found; in "a;b;c", n =
    // 2 gives 3.
    int seen = 0;
    for (int i = 0; i < r.payloadEnd(); ++i) {
        if (r.at(i) == ';' && ++seen == n)
            return i;
    }
    return -1;
}

} // namespace

QString DeviceInfo::batteryText(char c)
{
    switch (c) {
    case '0': return QStringLiteral("Normal");
    case '1': return QStringLiteral("Nível Baixo");
    case '2': return QStringLiteral("Nível Crítico");
    // Any other character shows as question marks rather than as empty text.
    default: return QStringLiteral("???????????");
    }
}

QString DeviceInfo::mainsText(char c)
{
    switch (c) {
    case '0': return QStringLiteral("Desligado");
    case '1': return QStringLiteral("Nível Baixo");
    case '2': return QStringLiteral("Normal");
    case '3': return QStringLiteral("Nível Alto");
    default: return QStringLiteral("???????????");
    }
}

QString DeviceInfo::portTypeText(char c)
{
    switch (c) {
    case '9': return QStringLiteral("ISO SW");
    case '5': return QStringLiteral("ISO 24");
    case '6': return QStringLiteral("ISO 12");
    default: return QStringLiteral("NA");
    }
}

QString DeviceInfo::batteryPresenceText(char c)
{
    switch (c) {
    case 'D': return QStringLiteral("Bateria carregada");
    case 'F': return QStringLiteral("Bateria ausente");
    case 'L': return QStringLiteral("Carregando bateria");
    case 'i': return QStringLiteral("Bateria Invertida");
    // An unknown presence character gives empty text.
    default: return {};
    }
}

QString DeviceInfo::emulatedProtocolText(char c)
{
    switch (c) {
    case 'D': return QStringLiteral("Desativado");
    case 'M': return QStringLiteral("Delmaravic");
    case 'c': return QStringLiteral("CBC");
    case 'P': return QStringLiteral("CPI");
    default: return QStringLiteral("??? (") + QLatin1Char(c) + QLatin1Char(')');
    }
}

QString DeviceInfo::weekdayText(char c)
{
    switch (c) {
    case '1': return QStringLiteral("(domingo)");
    case '2': return QStringLiteral("(segunda)");
    case '3': return QStringLiteral("(terça)");
    case '4': return QStringLiteral("(quarta)");
    case '5': return QStringLiteral("(quinta)");
    case '6': return QStringLiteral("(sexta)");
    case '7': return QStringLiteral("(sábado)");
    default: return {};
    }
}

QString DeviceInfo::mqttStateText(char c)
{
    switch (c) {
    case '1': return QStringLiteral("1: Início de conexão MQTT");
    case '2': return QStringLiteral("2: Conectando com o servidor Vantorell");
    case '3': return QStringLiteral("3: Aguardando resposta do servidor Vantorell");
    case '5': return QStringLiteral("5: Esperando por conexão Delmaravic");
    case '6': return QStringLiteral("6: Situação financeira da assinatura");
    case '7': return QStringLiteral("7: Atualização do registro de assinatura");
    case '8': return QStringLiteral("8: Publicar dados do console");
    case '9': return QStringLiteral("9: Versão de assinatura");
    case 'A': return QStringLiteral("A: Publicando status da estação online");
    case 'B': return QStringLiteral("B: Autorizado inscrição no servidor Vantorell");
    case 'C': return QStringLiteral("C: Inscrição reservada");
    case 'D': return QStringLiteral("D: Inscrição cancelada");
    case 'E': return QStringLiteral("E: Inscrição de registro de interesse");
    case 'F': return QStringLiteral("F: Conectado - Aguardando registro de interesse");
    case 'G': return QStringLiteral("G: Leitura de dados do inventário");
    case 'H': return QStringLiteral("H: Leitura de dados dos tanques");
    case 'I': return QStringLiteral("I: Leitura de dados dos sensores");
    case 'J': return QStringLiteral("J: Leitura de dados de eventos de tanque");
    case 'K': return QStringLiteral("K: Leitura de reserva");
    case 'L': return QStringLiteral("L: Leitura de status de abastecimentos");
    case 'M': return QStringLiteral("M: Enviar eventos de cartões");
    case 'N': return QStringLiteral("N: Servidor não disponível");
    case 'O': return QStringLiteral("O: Publicando configuração");
    case 'S': return QStringLiteral("S: Assinar id da estação de consulta");
    case 'U': return QStringLiteral("U: Assinar atualização");
    case 'W': return QStringLiteral("W: Aguardando station ID");
    // An unknown state shows its own character; a zero character, which parseIdentification stores
    // when the field is missing, gives empty text.
    default: return c ? QString(QLatin1Char(c)) : QString();
    }
}

int DeviceInfo::firmwareNumberOf(const QString& t)
{
    // Reads "HH?LL", the first two characters in hexadecimal and the fourth and fifth in decimal,
    // with the third not checked: "07.01" gives 7 * 100 + 1 = 701 and "0A.05" gives 10 * 100 + 5 =
    // 1005. A text under five characters or with a bad part gives 0.
    if (t.size() < 5)
        return 0;
    bool okHi = false, okLo = false;
    const int hi = t.mid(0, 2).toInt(&okHi, 16);
    const int lo = t.mid(3, 2).toInt(&okLo, 10);
    return okHi && okLo ? hi * 100 + lo : 0;
}

bool DeviceInfo::certificateDateValid(const QString& date)
{
    // "00/00/00", a day "00" or a year "00" is no certificate.
    if (date.size() != 8)
        return false;
    // Only the first two and the last two characters are checked: "15/03/00" is refused by its
    // last two.
    return date.left(2) != QLatin1String("00") && date.right(2) != QLatin1String("00");
}

Identification DeviceInfo::parseIdentification(const ReplyView& r)
{
    Identification id;
    // These leading fields are read at fixed offsets in every reply; the state characters are kept
    // raw and turned into text by batteryText and mainsText.
    id.bootVersion = text(r, 9, 5);
    id.firmwareText = text(r, 16, 5);
    id.firmwareNumber = firmwareNumberOf(id.firmwareText);
    id.firmwareDate = text(r, 22, 8);
    id.batteryState = r.at(31);
    id.batteryVoltage = text(r, 33, 5);
    id.mainsState = r.at(39);
    id.mainsVoltage = text(r, 42, 3);
    id.serialNumber = text(r, 46, 10);
    id.deviceKey = text(r, 48, 8);
    id.manufactured = text(r, 57, 8);
    id.lvd = text(r, 66, 8);
    id.mac = text(r, 75, 17);

    const int fw = id.firmwareNumber;
    // The IP runs from offset 93 to the first ';' or to the payload end, at most 49 characters:
    // with the first ';' at 105 it is 12 characters.
    const int semi1 = nthSemicolon(r, 1);
    const int ipEnd = semi1 >= 0 ? semi1 : r.payloadEnd();
    id.ip = text(r, 93, std::min(ipEnd - 93, 49));

    // Every field after the first ';' is placed relative to it: the certificate date at +1 (8
    // characters), the DHCP flag at +10, the protocol at +11, the CPI flag at +12 and the lock
    // group from +13.
    if (semi1 >= 0) {
        const int cert = semi1 + 1;
        id.certificateDate = text(r, cert, 8);
        id.certificateValid = certificateDateValid(id.certificateDate);
        id.dhcp = r.at(cert + 9) == 'D';
        id.emulatedProtocolChar = r.at(cert + 10);
        // 'M', 'c' and 'P' give 1 to 3; 'D' and any unknown character give 0.
        switch (id.emulatedProtocolChar) {
        case 'M': id.emulatedProtocol = 1; break;
        case 'c': id.emulatedProtocol = 2; break;
        case 'P': id.emulatedProtocol = 3; break;
        default: id.emulatedProtocol = 0; break;
        }
        id.cpiActive = r.at(cert + 11) == 'P';
        const int lock = cert + 12;
        // The lock is known only from fw::kLockState on and when the reply reaches lock + 11;
        // otherwise locked and lockedCode keep their defaults.
        id.lockKnown = fw >= fw::kLockState && r.has(lock + 11);
        if (id.lockKnown) {
            id.locked = r.at(lock) == 'T';
            id.lockedCode = text(r, lock + 1, 8);
        }
    }

    // 'Q' and 'O' give a family name with codes 0 and 2; any other character clears the name and
    // gives code 1.
    auto setFamily = [&id](char c) {
        id.familyChar = c;
        if (c == 'Q') {
            id.family = QStringLiteral("Qui");
            id.familyCode = 0;
        } else if (c == 'O') {
            id.family = QStringLiteral("Orv");
            id.familyCode = 2;
        } else {
            id.family.clear();
            id.familyCode = 1;
        }
    };
    // Up to 700 the family character is at offset 135, and from 701 it follows the second ';', so
    // only one of the two reads applies; an unreadable firmware text counts as 0 and takes this
    // path.
    if (fw <= 700)
        setFamily(r.at(135));

    // Port types stay three zero characters when the firmware is older or the second ';' is
    // missing.
    id.portTypes = {0, 0, 0};
    if (fw >= fw::kExtendedIdentification) {
        const int semi2 = nthSemicolon(r, 2);
        if (semi2 >= 0) {
            // Fields after the second ';' come in a fixed order: power supply, three port types,
            // family, battery presence and two activation characters, each read only from the
            // firmware that carries it.
            id.powerSupply = r.at(semi2 + 1);
            id.portTypes = {r.at(semi2 + 2), r.at(semi2 + 3), r.at(semi2 + 4)};
            if (fw >= 701)
                setFamily(r.at(semi2 + 5));
            if (fw >= fw::kBatteryPresence)
                id.batteryPresence = r.at(semi2 + 6);
            if (fw >= fw::kActivations) {
                id.activationPrice = r.at(semi2 + 7);
                id.activationMeter = r.at(semi2 + 8);
            }
        }
        if (fw >= fw::kDelmaravicUrl) {
            // Reads len characters after the n-th ';', or empty text when the reply has fewer; the
            // field after the sixth ';' is not read.
            auto after = [&r](int n, int len) {
                const int s = nthSemicolon(r, n);
                return s >= 0 ? text(r, s + 1, len) : QString();
            };
            id.tankServerAddress = after(3, 15);
            id.tankServerPort = after(4, 5);
            const QString tankState = after(5, 1);
            // A missing state character is stored as 0.
            id.tankServerState = tankState.isEmpty() ? 0 : tankState[0].toLatin1();
            id.mqttAddress = after(7, 15);
            id.mqttPort = after(8, 5);
            const QString mqttState = after(9, 1);
            id.mqttState = mqttState.isEmpty() ? 0 : mqttState[0].toLatin1();
        }
    }
    // These last fields are back at fixed offsets (190 and 193 to 194) and are read only according
    // to the firmware number.
    if (fw >= fw::kVantorellWindow)
        id.availablePorts = text(r, 190, 2);
    if (fw >= fw::kFirmwareRevision) {
        id.firmwareRevision = r.at(193);
        id.flashMemory = r.at(194);
    }
    return id;
}

DeviceClock DeviceInfo::parseClock(const ReplyView& r)
{
    DeviceClock c;
    c.raw = text(r, 8, 12);
    // The date is rebuilt day first: bytes "240315" at offset 8 give "15/03/24"; the byte at 14 is
    // not read.
    const QString y = text(r, 8, 2), m = text(r, 10, 2), d = text(r, 12, 2);
    c.date = d + QLatin1Char('/') + m + QLatin1Char('/') + y;
    c.weekday = weekdayText(r.at(15));
    c.time = text(r, 16, 2) + QLatin1Char(':') + text(r, 18, 2) + QLatin1Char(':') + text(r, 20, 2);
    return c;
}

OrvanelInfo DeviceInfo::parseOrvanel(const ReplyView& r)
{
    OrvanelInfo o;
    QStringList fields;
    // Empty fields are dropped and at most 40 are kept, so indexes count non-empty fields only;
    // field 0 is not shown.
    for (const QString& f : fromWire(r.mid(0, r.payloadEnd())).split(QLatin1Char(';'))) {
        if (f.isEmpty())
            continue;
        fields << f;
        if (fields.size() == 40)
            break;
    }
    auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
    o.versionInfo = field(1);
    o.version = field(2);
    o.versionDate = field(3);
    o.leadBattery = field(4);
    o.liIonBattery = field(5);
    o.mains = field(6);
    // Polarity and DHCP are set only when their field exists; otherwise they keep their defaults.
    if (fields.size() > 7)
        o.polarity = field(7).startsWith(QLatin1String("pN")) ? QStringLiteral("Normal") : QStringLiteral("Invertida");
    o.sdCard = field(8);
    o.customerId = field(9);
    o.mac = field(10);
    o.ip = field(11);
    if (fields.size() > 12)
        o.dhcp = field(12).startsWith(QLatin1String("IP"), Qt::CaseInsensitive) ? QStringLiteral("Não (IP Fixo)")
                                                                                : QStringLiteral("Sim");
    o.supplyType = field(13);
    o.supplySerial = field(14);
    int i = 15;
    // From field 15 on, each field of 'i' and a digit 1 to 6 opens a group of the three fields
    // that follow: "i2" at 15 fills icoms[1] from fields 16 to 18 and moves on to 19. A repeated
    // digit overwrites the earlier group.
    while (i < fields.size() && fields[i].startsWith(QLatin1Char('i'))) {
        const QString& f = fields[i];
        const int n = f.size() >= 2 ? f[1].digitValue() : -1;
        if (n >= 1 && n <= 6) {
            OrvanelInfo::Icom& g = o.icoms[static_cast<std::size_t>(n - 1)];
            g.hardware = field(i + 1);
            g.firmware = field(i + 2);
            g.serial = field(i + 3);
            i += 4;
        } else {
            ++i; // an unknown 'i' field stands alone
        }
    }
    ++i; // the field that ends the groups is not shown
    if (i < fields.size()) {
        o.partner = fields[i];
        // A partner of two or more characters counts as logged in.
        o.loggedIn = o.partner.size() >= 2;
        ++i;
    }
    if (i < fields.size())
        o.lockedText = fields[i] == QLatin1String("N") ? QStringLiteral("Não") : QStringLiteral("Sim");
    // Validity needs at least two non-empty fields.
    o.valid = fields.size() > 1;
    return o;
}

std::uint32_t DeviceInfo::parseCloudFlags(const ReplyView& r)
{
    std::uint32_t flags = 0;
    // Character k (1..8) from position 12 carries feature bits
    // 4 * (8 - k) .. 4 * (8 - k) + 3 in its low four bits.
    for (int k = 4; k <= 8; ++k) {
        const auto c = static_cast<std::uint8_t>(r.at(12 + k - 1));
        flags |= static_cast<std::uint32_t>(c & 0x0F) << (4 * (8 - k));
    }
    return flags & 0x3FFFF;
}

QString DeviceInfo::parseDelmaravicUrl(const ReplyView& r, bool* cut)
{
    if (cut)
        *cut = false;
    // The raw length sets where the URL ends, before the closing quote, checksum and carriage
    // return: raw 30 with the quote at 10 gives end 26 and a 15-character URL. A raw length of
    // exactly 14 gives empty text.
    const int raw = r.size() + 1; // the carriage return counts
    if (raw == 14)
        return {};
    const QByteArrayView f = r.frame();
    const qsizetype quote = f.indexOf('"');
    const int end = raw - 4; // closing quote, checksum and carriage return
    if (quote < 0 || quote + 1 >= end)
        return {};
    const qsizetype length = end - quote - 1;
    // A URL longer than kMaxUrl is cut to kMaxUrl characters and *cut is set.
    if (cut)
        *cut = length > kMaxUrl;
    return fromWire(f.sliced(quote + 1, std::min<qsizetype>(length, kMaxUrl)));
}

bool DeviceInfo::parseVantorellText(const ReplyView& r, QString* out)
{
    // Character 9 decides: 'A' gives the fixed text, '"' opens a quoted text, and anything else
    // returns false and leaves *out unchanged.
    const char c = r.at(9);
    if (c == 'A') {
        *out = QStringLiteral("Servidor não configurado");
        return true;
    }
    if (c != '"')
        return false;
    // The text is read up to the closing quote within the next 99 bytes, or all 99 when there is
    // none; empty text shows "Não configurado".
    const QByteArray rest = r.mid(10, 99);
    const qsizetype end = rest.indexOf('"');
    const QString t = fromWire(end < 0 ? rest : rest.left(end));
    *out = t.isEmpty() ? QStringLiteral("Não configurado") : t;
    return true;
}

void DeviceInfo::setIdentification(const Identification& id)
{
    id_ = id;
    Q_EMIT identificationChanged();
}

void DeviceInfo::setClock(const DeviceClock& c)
{
    clock_ = c;
    Q_EMIT clockChanged();
}

void DeviceInfo::setOrvanel(const OrvanelInfo& o)
{
    orvanel_ = o;
    Q_EMIT orvanelChanged();
}

void DeviceInfo::setCloudFlags(std::uint32_t flags)
{
    cloudFlags_ = flags;
    cloudKnown_ = true;
    Q_EMIT cloudChanged();
}

void DeviceInfo::setDelmaravicUrl(const QString& url, bool cut)
{
    // The same URL and cut flag emit nothing, so setting one value twice emits serversChanged
    // once.
    if (url == delmaravicUrl_ && cut == delmaravicUrlCut_)
        return;
    delmaravicUrl_ = url;
    delmaravicUrlCut_ = cut;
    Q_EMIT serversChanged();
}

void DeviceInfo::setVantorellText(const QString& t)
{
    if (t == vantorellText_)
        return;
    vantorellText_ = t;
    Q_EMIT serversChanged();
}

void DeviceInfo::setNetBiosName(const QString& name)
{
    // The NetBIOS name shares identificationChanged with the identification.
    netBios_ = name;
    Q_EMIT identificationChanged();
}

void DeviceInfo::clear()
{
    // Every parsed part is reset and all five signals are emitted, even for parts already empty;
    // the NetBIOS name is left as set.
    id_ = {};
    clock_ = {};
    orvanel_ = {};
    cloudFlags_ = 0;
    cloudKnown_ = false;
    delmaravicUrl_.clear();
    delmaravicUrlCut_ = false;
    vantorellText_.clear();
    Q_EMIT identificationChanged();
    Q_EMIT clockChanged();
    Q_EMIT orvanelChanged();
    Q_EMIT cloudChanged();
    Q_EMIT serversChanged();
}

} // namespace qln
