/*
 * Builds and fills the label sheets of the information window. Two static group tables, one for
 * the device and one for the controller record, list each group's title and object name and, per
 * row, a caption, a label name and an initial text. initialSheet turns a table into a map keyed by
 * label name. The apply functions then overwrite entries from the identification, clock, wireless
 * server and controller replies. Most writes are skipped when a reply field is zero, empty or
 * short, so the label keeps its earlier text. The fw:: gates decide which fields a given firmware
 * number is trusted to carry.
 */
#include "views/info_sheet.h"

#include "link/colours.h"
#include "session/device_info.h"
#include "session/firmware_gates.h"
#include "wireless/server_status.h"

namespace qln::info {

namespace {

constexpr std::uint32_t kRed = rgb::kRed;
constexpr std::uint32_t kBlue = rgb::kBlue;

void put(InfoSheet& s, const char* name, const QString& text)
{
    // operator[] inserts a default entry for an unknown name. coloured is cleared so an earlier
    // colour does not stick, while rgb keeps its old value.
    LabelText& l = s[QString::fromLatin1(name)];
    l.text = text;
    l.coloured = false;
}

void putColoured(InfoSheet& s, const char* name, const QString& text, std::uint32_t rgb)
{
    LabelText& l = s[QString::fromLatin1(name)];
    l.text = text;
    l.rgb = rgb;
    l.coloured = true;
}

// A fixed-width field is shown only when the reply carried all of it: a
// shorter reply leaves the label as it was.
void putFull(InfoSheet& s, const char* name, const QString& text, int width, const QString& suffix = {})
{
    if (text.size() == width)
        put(s, name, text + suffix);
}

QString charText(char c)
{
    // A zero character gives an empty string rather than an embedded NUL.
    return c ? QString(QLatin1Char(c)) : QString();
}

} // namespace

const QList<InfoGroup>& deviceGroups()
{
    // Built once on first call and returned by reference. A row with an empty caption continues
    // the caption of the row above it when the sheet is printed.
    static const QList<InfoGroup> groups{
        {".::  Servidor Wireless ::..",
         "Grp_ServidorWireless",
         {{"Status:", "Lbl_WStatus", "??"},
          {"ID Rede:", "Lbl_WNetId", "??"},
          {"Frequência:", "Lbl_WFreq", "??"},
          {"Frequência Automática:", "Lbl_WAutoFreq", "??"},
          {"Tentativas por Frequência:", "Lbl_WAttempts", "??"},
          {"Versão Firmware:", "Lbl_WFirmware", "??"}}},
        {".::  Automação  ::.",
         "Grp_Automacao",
         {{"Versão Boot:", "Lbl_Boot", "??"},
          {"Firmware:", "Lbl_Firmware", "??"},
          {"Fabricado:", "Lbl_Made", "??"},
          {"Nº de Série:", "Lbl_Serial", "??"},
          {"Prot. Emul:", "Lbl_ProtEmul", "??"},
          {"Tipo:", "Lbl_Type", "??"},
          {"ICOM 1:", "Lbl_Icom1", "??"},
          {"ICOM 2:", "Lbl_Icom2", "??"},
          {"ICOM 3:", "Lbl_Icom3", "??"},
          {"Mem. S. Flash:", "Lbl_Flash", "??"}}},
        {".::  Rede  ::.",
         "Grp_Rede",
         {{"IP:", "Lbl_Ip", "255.255.255.255"},
          {"MAC:", "Lbl_Mac", "00:00:00:00:00:00"},
          {"DHCP:", "Lbl_Dhcp", "Não (IP estático)"},
          {"NetBios:", "Lbl_NetBios", "??"},
          {"Portas disponíveis:", "Lbl_Ports", "00"}}},
        {".::  Energia  ::.",
         "Grp_Energia",
         {{"Bateria:", "Lbl_Battery", "??"},
          {"", "Lbl_BatteryVolt", "??,?? Vcc"},
          {"Rede CA:", "Lbl_Mains", "??"},
          {"", "Lbl_MainsVolt", "??? Vca"},
          {"Fonte:", "Lbl_Supply", "??"},
          {"Status:", "Lbl_PowerStatus", "??"}}},
        {".:: Calendário Placa ::.",
         "Grp_Calendario",
         {{"Data:", "Lbl_Date", "??"},
          {"Hora:", "Lbl_Time", "??"},
          {"Dia da semana:", "Lbl_Weekday", "??"},
          {"LVD:", "Lbl_Lvd", "??"}}},
        {".::  Certificado Digital  ::.",
         "Grp_Certificado",
         {{"Validade:", "Lbl_Validity", "??"},
          {"Logado:", "Lbl_Logged", "??"},
          {"Travado:", "Lbl_Locked", "??"},
          {"Código:", "Lbl_Code", "??"}}},
        {".:: Ativações ::.", "Grp_Ativacoes", {{"Preço TGA:", "Lbl_PriceTga", "??"}, {"Medidor:", "Lbl_Meter", "??"}}},
        {".::  Medidor Tanque  ::.",
         "Grp_MedidorTanque",
         {{"End Servidor:", "Lbl_TankAddr", "??"}, {"Porta:", "Lbl_TankPort", "??"}, {"SM:", "Lbl_TankSm", "??"}},
         true},
        {".::  Servidor MQTT  ::.",
         "Grp_ServidorMqtt",
         {{"End Servidor:", "Lbl_MqttAddr", "??"}, {"Porta:", "Lbl_MqttPort", "??"}, {"SM:", "Lbl_MqttSm", "??"}},
         true},
    };
    return groups;
}

const QList<InfoGroup>& orvanelGroups()
{
    // An immediately invoked lambda builds the list once. The order is Automação, Energia, ICOM 1
    // to 6, Calendário, then Certificado.
    static const QList<InfoGroup> groups = [] {
        QList<InfoGroup> g{
            {".::  Automação  ::.",
             "Grp_OAutomacao",
             {{"Versão info:", "Lbl_OVersionInfo", "??"},
              {"Versão:", "Lbl_OVersion", "??"},
              {"Data versão:", "Lbl_OVersionDate", "??"},
              {"MAC:", "Lbl_OMac", "??"},
              {"DHCP:", "Lbl_ODhcp", "??"},
              {"IP:", "Lbl_OIp", "??"},
              {"Núm. Cartão SD:", "Lbl_OSdCard", "??"},
              {"CNPJ Cliente:", "Lbl_OCustomer", "??"}}},
            {".::  Energia  ::.",
             "Grp_OEnergia",
             {{"Bateria chumbo:", "Lbl_OLead", "??"},
              {"Bateria Li-ion:", "Lbl_OLiIon", "??"},
              {"Rede CA:", "Lbl_OMains", "??"},
              {"Polaridade bat. Chumbo:", "Lbl_OPolarity", "??"},
              {"Tipo de fonte:", "Lbl_OSupplyType", "??"},
              {"Nº de Série da Fonte:", "Lbl_OSupplySerial", "??"}}},
        };
        static const char* titles[] = {".::  ICOM 1 ::.", ".::  ICOM 2 ::.", ".::  ICOM 3 ::.",
                                       ".::  ICOM 4 ::.", ".::  ICOM 5 ::.", ".::  ICOM 6 ::."};
        static const char* names[6][4] = {{"Grp_OIcom1", "Lbl_OIcom1Hw", "Lbl_OIcom1Fw", "Lbl_OIcom1Serial"},
                                          {"Grp_OIcom2", "Lbl_OIcom2Hw", "Lbl_OIcom2Fw", "Lbl_OIcom2Serial"},
                                          {"Grp_OIcom3", "Lbl_OIcom3Hw", "Lbl_OIcom3Fw", "Lbl_OIcom3Serial"},
                                          {"Grp_OIcom4", "Lbl_OIcom4Hw", "Lbl_OIcom4Fw", "Lbl_OIcom4Serial"},
                                          {"Grp_OIcom5", "Lbl_OIcom5Hw", "Lbl_OIcom5Fw", "Lbl_OIcom5Serial"},
                                          {"Grp_OIcom6", "Lbl_OIcom6Hw", "Lbl_OIcom6Fw", "Lbl_OIcom6Serial"}};
        // Every ICOM group gets the same three rows; only its title and label names differ.
        for (int i = 0; i < 6; ++i)
            g.append({titles[i],
                      names[i][0],
                      {{"Versão hardware:", names[i][1], "??"},
                       {"Versão firmware:", names[i][2], "??"},
                       {"Número série:", names[i][3], "??"}}});
        g.append(
            {".:: Calendário Placa ::.",
             "Grp_OCalendario",
             {{"Data:", "Lbl_ODate", "??"}, {"Hora:", "Lbl_OTime", "??"}, {"Dia da semana:", "Lbl_OWeekday", "??"}}});
        g.append({".:: Certificado digital ::.",
                  "Grp_OCertificado",
                  {{"Logado:", "Lbl_OLogged", "??"},
                   {"Parceiro:", "Lbl_OPartner", "??"},
                   {"Travado:", "Lbl_OLocked", "??"}}});
        return g;
    }();
    return groups;
}

InfoSheet initialSheet(const QList<InfoGroup>& groups)
{
    InfoSheet s;
    // Each label starts with its row's initial text and otherwise default fields. A duplicate name
    // would be replaced by the later row.
    for (const InfoGroup& g : groups) {
        for (const InfoRow& r : g.rows) {
            LabelText l;
            l.text = QString::fromUtf8(r.initial);
            s.insert(QString::fromLatin1(r.name), l);
        }
    }
    return s;
}

void applyIdentification(InfoSheet& s, const Identification& id, const QString& netBios)
{
    // fw is compared against the firmware gates below; a field past a gate is ignored on older
    // firmware even if the reply holds it.
    const int fw = id.firmwareNumber;
    putFull(s, "Lbl_Boot", id.bootVersion, 5);
    // The date is appended only when it has eight characters. The revision character is appended
    // only from kFirmwareRevision on, and only when it is nonzero.
    if (id.firmwareText.size() == 5) {
        QString f = id.firmwareText;
        if (id.firmwareDate.size() == 8)
            f += QStringLiteral("  ") + id.firmwareDate;
        if (fw >= fw::kFirmwareRevision && id.firmwareRevision)
            f += QLatin1Char(' ') + charText(id.firmwareRevision);
        put(s, "Lbl_Firmware", f);
    }
    putFull(s, "Lbl_Made", id.manufactured, 8);
    putFull(s, "Lbl_Serial", id.serialNumber, 10);
    if (id.emulatedProtocolChar)
        put(s, "Lbl_ProtEmul", DeviceInfo::emulatedProtocolText(id.emulatedProtocolChar));
    // Unlike the other rows, the type is always overwritten with a fixed text.
    put(s, "Lbl_Type", QStringLiteral("QUILLONEX"));
    static const char* icoms[] = {"Lbl_Icom1", "Lbl_Icom2", "Lbl_Icom3"};
    for (int i = 0; i < 3; ++i) {
        // Below kExtendedIdentification, portTypeText receives 0 for every connector, whatever the
        // reply held.
        const char c = fw >= fw::kExtendedIdentification ? id.portTypes[static_cast<std::size_t>(i)] : 0;
        put(s, icoms[i], DeviceInfo::portTypeText(c));
    }
    if (fw >= fw::kFirmwareRevision && id.flashMemory)
        put(s, "Lbl_Flash", charText(id.flashMemory));

    if (!id.ip.isEmpty())
        put(s, "Lbl_Ip", id.ip);
    putFull(s, "Lbl_Mac", id.mac, 17);
    // The DHCP row is written only when an emulated protocol character was received, not on any
    // test of the dhcp field itself.
    if (id.emulatedProtocolChar)
        put(s, "Lbl_Dhcp", id.dhcp ? QStringLiteral("Sim(IP dinâmico)") : QStringLiteral("Não(IP estático)"));
    if (!netBios.isEmpty())
        put(s, "Lbl_NetBios", netBios.left(7));
    if (fw >= fw::kVantorellWindow)
        putFull(s, "Lbl_Ports", id.availablePorts, 2);

    // A presence of 'F' means no battery: the state shows "NA" and the voltage row is hidden.
    // visible is set on every pass, so a later reply with a battery shows the row again.
    if (id.batteryState) {
        const bool absent = id.batteryPresence == 'F';
        put(s, "Lbl_Battery", absent ? QStringLiteral("NA") : DeviceInfo::batteryText(id.batteryState));
        putFull(s, "Lbl_BatteryVolt", id.batteryVoltage, 5, QStringLiteral(" Vcc"));
        s[QStringLiteral("Lbl_BatteryVolt")].visible = !absent;
    }
    if (id.mainsState)
        put(s, "Lbl_Mains", DeviceInfo::mainsText(id.mainsState));
    putFull(s, "Lbl_MainsVolt", id.mainsVoltage, 3, QStringLiteral(" Vca"));
    // Below kExtendedIdentification the supply is always "NA". Otherwise the supply character is
    // uppercased after "Tipo "; a zero character leaves the label unchanged.
    if (fw < fw::kExtendedIdentification)
        put(s, "Lbl_Supply", QStringLiteral("NA"));
    else if (id.powerSupply)
        put(s, "Lbl_Supply", QStringLiteral("Tipo ") + charText(id.powerSupply).toUpper());
    if (fw >= fw::kBatteryPresence && id.batteryPresence) {
        const QString t = DeviceInfo::batteryPresenceText(id.batteryPresence);
        // Presence 'i' is drawn in red; every other nonzero presence is drawn in black.
        if (id.batteryPresence == 'i')
            putColoured(s, "Lbl_PowerStatus", t, kRed);
        else
            putColoured(s, "Lbl_PowerStatus", t, rgb::kBlack);
    }
    putFull(s, "Lbl_Lvd", id.lvd, 8);

    // Validity and login both follow certificateValid: an invalid certificate shows "NA" and "Não"
    // in red.
    if (id.certificateValid)
        putColoured(s, "Lbl_Validity", id.certificateDate, rgb::kBlack);
    else
        putColoured(s, "Lbl_Validity", QStringLiteral("NA"), kRed);
    if (id.certificateValid)
        putColoured(s, "Lbl_Logged", QStringLiteral("Sim"), kBlue);
    else
        putColoured(s, "Lbl_Logged", QStringLiteral("Não"), kRed);
    // When the lock state is unknown, both the lock and code rows get fixed placeholder texts.
    if (!id.lockKnown) {
        putColoured(s, "Lbl_Locked", QStringLiteral("????"), rgb::kBlack);
        put(s, "Lbl_Code", QStringLiteral("p/ [v6.06 25/09/15]"));
    } else {
        if (id.locked)
            putColoured(s, "Lbl_Locked", QStringLiteral("Sim"), kRed);
        else
            putColoured(s, "Lbl_Locked", QStringLiteral("Não"), rgb::kBlack);
        put(s, "Lbl_Code", id.lockedCode);
    }

    if (fw >= fw::kActivations) {
        // Only 'P' or 'N' for the price, and only 'V' or 'N' for the meter, change their labels.
        // Any other character keeps the previous text.
        if (id.activationPrice == 'N' || id.activationPrice == 'P')
            put(s, "Lbl_PriceTga",
                id.activationPrice == 'P' ? QStringLiteral("Ativado") : QStringLiteral("Desativado"));
        if (id.activationMeter == 'N' || id.activationMeter == 'V')
            put(s, "Lbl_Meter", id.activationMeter == 'V' ? QStringLiteral("Ativado") : QStringLiteral("Desativado"));
    }
    if (fw >= fw::kDelmaravicUrl) {
        // Server addresses must be exactly 15 characters and ports exactly 5, otherwise the old
        // text stays.
        putFull(s, "Lbl_TankAddr", id.tankServerAddress, 15);
        putFull(s, "Lbl_TankPort", id.tankServerPort, 5);
        if (id.tankServerState)
            put(s, "Lbl_TankSm", charText(id.tankServerState));
        putFull(s, "Lbl_MqttAddr", id.mqttAddress, 15);
        putFull(s, "Lbl_MqttPort", id.mqttPort, 5);
        if (id.mqttState)
            put(s, "Lbl_MqttSm", charText(id.mqttState));
    }
}

void applyClock(InfoSheet& s, const DeviceClock& c)
{
    // The 12-character check covers date, time and weekday together; the weekday is also kept when
    // it is empty.
    if (c.raw.size() < 12)
        return; // a short reply leaves the calendar as it was
    put(s, "Lbl_Date", c.date);
    put(s, "Lbl_Time", c.time);
    if (!c.weekday.isEmpty())
        put(s, "Lbl_Weekday", c.weekday);
}

void applyWirelessServer(InfoSheet& s, const ServerStatus& w)
{
    // With no status text the whole wireless group is left untouched.
    if (w.stateText.isEmpty())
        return;
    // The status is written directly rather than through put, so its hint and colour are set along
    // with the text.
    LabelText& state = s[QStringLiteral("Lbl_WStatus")];
    state.text = w.stateText;
    state.hint = w.stateHint;
    state.rgb = w.stateRgb;
    state.coloured = true;
    if (!w.networkIdText.isEmpty())
        put(s, "Lbl_WNetId", w.networkIdText);
    if (!w.frequencyText.isEmpty())
        put(s, "Lbl_WFreq", w.frequencyText);
    if (!w.autoFrequencyText.isEmpty())
        put(s, "Lbl_WAutoFreq", w.autoFrequencyText);
    if (!w.attemptsText.isEmpty())
        put(s, "Lbl_WAttempts", w.attemptsText);
    if (!w.versionText.isEmpty())
        put(s, "Lbl_WFirmware", w.versionText);
    // The frequency hints are set on every call that has a status, even when both frequency texts
    // were empty.
    s[QStringLiteral("Lbl_WFreq")].hint = ServerStatus::frequencyHint();
    s[QStringLiteral("Lbl_WAutoFreq")].hint = ServerStatus::frequencyHint();
}

void applyOrvanel(InfoSheet& s, const OrvanelInfo& o)
{
    // An invalid record changes nothing; otherwise putIf keeps the previous text for each empty
    // field.
    if (!o.valid)
        return;
    const auto putIf = [&s](const char* name, const QString& t) {
        if (!t.isEmpty())
            put(s, name, t);
    };
    putIf("Lbl_OVersionInfo", o.versionInfo);
    putIf("Lbl_OVersion", o.version);
    putIf("Lbl_OVersionDate", o.versionDate);
    putIf("Lbl_OLead", o.leadBattery);
    putIf("Lbl_OLiIon", o.liIonBattery);
    putIf("Lbl_OMains", o.mains);
    putIf("Lbl_OPolarity", o.polarity);
    putIf("Lbl_OSdCard", o.sdCard);
    putIf("Lbl_OCustomer", o.customerId);
    putIf("Lbl_OMac", o.mac);
    putIf("Lbl_OIp", o.ip);
    putIf("Lbl_ODhcp", o.dhcp);
    putIf("Lbl_OSupplyType", o.supplyType);
    putIf("Lbl_OSupplySerial", o.supplySerial);
    for (int i = 0; i < 6; ++i) {
        const OrvanelInfo::Icom& g = o.icoms[static_cast<std::size_t>(i)];
        // For i = 2 this builds "Lbl_OIcom3Hw", "Lbl_OIcom3Fw" and "Lbl_OIcom3Serial", matching
        // the names in orvanelGroups. Each temporary QByteArray lives until the end of its
        // statement, so constData stays valid during the call.
        const QByteArray base = "Lbl_OIcom" + QByteArray::number(i + 1);
        putIf(QByteArray(base + "Hw").constData(), g.hardware);
        putIf(QByteArray(base + "Fw").constData(), g.firmware);
        putIf(QByteArray(base + "Serial").constData(), g.serial);
    }
    // A partner name is needed before either the partner or the login row changes.
    if (!o.partner.isEmpty()) {
        put(s, "Lbl_OPartner", o.partner);
        put(s, "Lbl_OLogged", o.loggedIn ? QStringLiteral("Sim") : QStringLiteral("Não"));
    }
    putIf("Lbl_OLocked", o.lockedText);
}

void applyOrvanelClock(InfoSheet& s, const DeviceClock& c)
{
    // The same 12-character threshold as applyClock guards the controller's calendar.
    if (c.raw.size() < 12)
        return;
    put(s, "Lbl_ODate", c.date);
    put(s, "Lbl_OTime", c.time);
    if (!c.weekday.isEmpty())
        put(s, "Lbl_OWeekday", c.weekday);
}

void clearOrvanelIcoms(InfoSheet& s)
{
    for (int i = 1; i <= 6; ++i) {
        for (const char* part : {"Hw", "Fw", "Serial"})
            put(s, (QByteArray("Lbl_OIcom") + QByteArray::number(i) + part).constData(), QStringLiteral("??"));
    }
}

} // namespace qln::info
