// The station as JSON: the format of `qlnsim --state FILE` (README.md).
#include "sim/station.h"

#include "platform/text_codec.h"
#include "sim/wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace qln::sim {

namespace {

// Writes the four numbers with no range check; parseIp reads this text back only when each number
// is 0..255.
QString ipText(const std::array<int, 4>& ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

bool parseIp(const QString& text, std::array<int, 4>& ip)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::array<int, 4> v{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[static_cast<std::size_t>(i)] = parts[i].toInt(&ok);
        if (!ok || v[static_cast<std::size_t>(i)] < 0 || v[static_cast<std::size_t>(i)] > 255)
            return false;
    }
    ip = v;
    return true;
}

// The state byte is written as a one-character string, which readServer turns back into its first
// character.
QJsonObject serverJson(const ServerAddress& s)
{
    return QJsonObject{{QStringLiteral("address"), ipText(s.ip)},
                       {QStringLiteral("port"), s.port},
                       {QStringLiteral("state"), QString(QLatin1Char(s.state))}};
}

// Returns an error text or an empty string. Absent keys keep the current field, so an absent or
// empty server object changes nothing. A bad address returns before port and state are touched.
// The port is masked to 16 bits, so 70000 becomes 4464.
QString readServer(const QJsonObject& o, ServerAddress& s)
{
    if (o.contains(QStringLiteral("address")) && !parseIp(o.value(QStringLiteral("address")).toString(), s.ip))
        return QStringLiteral("bad server address");
    s.port = o.value(QStringLiteral("port")).toInt(s.port) & 0xFFFF;
    const QString st = o.value(QStringLiteral("state")).toString();
    if (!st.isEmpty())
        s.state = st.at(0).toLatin1();
    return {};
}

// Anything that is not a string, including a missing key, null or a number, yields `fallback`;
// this is how absent keys keep the current value.
QByteArray latin(const QJsonValue& v, const QByteArray& fallback)
{
    return v.isString() ? toWire(v.toString()) : fallback;
}

} // namespace

// Applies a partial state over the current one and returns an empty string on success or the first
// error message. Keys that are absent, or of the wrong JSON type, keep the present value, so a
// state file may list only what it changes. Fields applied before a failing key stay changed.
QString Station::loadJson(const QByteArray& json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // A null document means the parse failed, and `err.offset` gives the byte position of the
    // failure in `json`.
    if (doc.isNull())
        return QStringLiteral("JSON: %1 at offset %2").arg(err.errorString()).arg(err.offset);
    if (!doc.isObject())
        return QStringLiteral("JSON: the state must be an object");
    const QJsonObject root = doc.object();

    if (root.contains(QStringLiteral("firmware"))) {
        // A non-numeric value becomes -1 and fails the same range check as an out-of-range number,
        // so 808 passes and "abc" is rejected.
        const int fw = root.value(QStringLiteral("firmware")).toInt(-1);
        if (fw < 100 || fw > 25599)
            return QStringLiteral("firmware must be a number like 808");
        firmware = fw;
    }
    if (root.contains(QStringLiteral("family"))) {
        // Lowered first, so "ORV" and "Qui" are accepted too.
        const QString f = root.value(QStringLiteral("family")).toString().toLower();
        if (f != QLatin1String("qui") && f != QLatin1String("orv"))
            return QStringLiteral("family must be \"qui\" or \"orv\"");
        family = f == QLatin1String("orv") ? Family::Orvanel : Family::Quillon;
    }
    // The current value is the default, so a missing or wrongly typed key leaves the field
    // unchanged.
    living = root.value(QStringLiteral("living")).toBool(living);
    liftPerStepPpm = root.value(QStringLiteral("liftPpm")).toInt(liftPerStepPpm);
    failurePpm = root.value(QStringLiteral("failurePpm")).toInt(failurePpm);

    const QJsonObject dev = root.value(QStringLiteral("device")).toObject();
    // fixed cuts or pads each device field to its exact width, so a 12-byte serial keeps its first
    // 10 bytes.
    info.serial = fixed(latin(dev.value(QStringLiteral("serial")), info.serial), 10);
    info.mac = fixed(latin(dev.value(QStringLiteral("mac")), info.mac), 17);
    info.bootVersion = fixed(latin(dev.value(QStringLiteral("bootVersion")), info.bootVersion), 5);
    info.firmwareDate = fixed(latin(dev.value(QStringLiteral("firmwareDate")), info.firmwareDate), 8);
    // Parsed only when the key is present; a malformed address returns an error and leaves info.ip
    // unchanged.
    if (dev.contains(QStringLiteral("ip")) && !parseIp(dev.value(QStringLiteral("ip")).toString(), info.ip))
        return QStringLiteral("device.ip must be a dotted address");
    info.dhcp = dev.value(QStringLiteral("dhcp")).toBool(info.dhcp);

    const QJsonObject cert = root.value(QStringLiteral("certificate")).toObject();
    requireCertificate = cert.value(QStringLiteral("required")).toBool(requireCertificate);
    // "installed" sets the login flag and resets the date to one of two preset values. The "date"
    // key is applied after this, so an explicit date overrides the preset.
    if (cert.contains(QStringLiteral("installed"))) {
        loggedIn = cert.value(QStringLiteral("installed")).toBool();
        certificateDate = loggedIn ? QByteArray("31/12/30") : QByteArray("00/00/00");
    }
    certificateDate = fixed(latin(cert.value(QStringLiteral("date")), certificateDate), 8);
    locked = cert.value(QStringLiteral("locked")).toBool(locked);
    // Padded on the right with '0' to 8 bytes, so "123" becomes "12300000".
    lockCode = fixed(latin(cert.value(QStringLiteral("code")), lockCode), 8, '0');
    // An empty string or a non-string value clears the accepted certificate without error.
    // Otherwise the text must be exactly 512 characters that decode to 256 bytes. Both sizes are
    // checked because fromHex skips characters that are not hex digits.
    if (cert.contains(QStringLiteral("accepts"))) {
        const QByteArray hex = latin(cert.value(QStringLiteral("accepts")), QByteArray());
        acceptedCertificate = QByteArray::fromHex(hex);
        if (!hex.isEmpty() && (acceptedCertificate.size() != 256 || hex.size() != 512))
            return QStringLiteral("certificate.accepts must be 256 bytes in hexadecimal");
    }

    // Goes through setEmulatedProtocol rather than assigning the field. A non-numeric value
    // arrives as 0.
    if (root.contains(QStringLiteral("emulatedProtocol")))
        setEmulatedProtocol(root.value(QStringLiteral("emulatedProtocol")).toInt());
    if (root.contains(QStringLiteral("features")))
        features = static_cast<std::uint32_t>(root.value(QStringLiteral("features")).toInt()) & 0x3FFFFu;

    const QJsonObject servers = root.value(QStringLiteral("servers")).toObject();
    serverUrl = latin(servers.value(QStringLiteral("url")), serverUrl);
    cloudServerText = latin(servers.value(QStringLiteral("cloud")), cloudServerText);
    // The tank server is read first, so an error there returns before the mqtt server is read.
    if (QString e = readServer(servers.value(QStringLiteral("tank")).toObject(), tankServer); !e.isEmpty())
        return e;
    if (QString e = readServer(servers.value(QStringLiteral("mqtt")).toObject(), mqttServer); !e.isEmpty())
        return e;

    // When the key is present, all positions and nozzles are reset first, so even an empty list
    // clears them. When it is absent, they are kept.
    if (root.contains(QStringLiteral("positions"))) {
        positions = {};
        nozzles = {};
        const QJsonArray list = root.value(QStringLiteral("positions")).toArray();
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            const QByteArray a = o.value(QStringLiteral("address")).toString().toLatin1();
            // Needs four characters starting with '0'. "01A1" passes 1, 'A' and 1 to
            // positionIndex, and a negative result rejects the entry.
            const int p = a.size() == 4 && a[0] == '0' ? positionIndex(a[1] - '0', a[2], a[3] - '0') : -1;
            if (p < 0)
                return QStringLiteral("position address \"%1\" is not like \"01A1\"").arg(QString::fromLatin1(a));
            Position& pos = positions[static_cast<std::size_t>(p)];
            pos.configured = true;
            // Protocol and hardware default to 1 and are masked to one byte, so 257 becomes 1.
            pos.protocol = o.value(QStringLiteral("protocol")).toInt(1) & 0xFF;
            pos.hardware = o.value(QStringLiteral("hardware")).toInt(1) & 0xFF;
            // Defaults to "233". decField rejects anything other than three digits, and each digit
            // is then stored on its own: "233" gives total 2, volume 3 and price 3.
            const QByteArray dec = o.value(QStringLiteral("decimals")).toString(QStringLiteral("233")).toLatin1();
            if (dec.size() != 3 || decField(dec, 0, 3) < 0)
                return QStringLiteral("decimals of %1 must be three digits like \"233\"").arg(QString::fromLatin1(a));
            pos.decTotal = dec[0] - '0';
            pos.decVolume = dec[1] - '0';
            pos.decPrice = dec[2] - '0';
            pos.wireless = o.value(QStringLiteral("wireless")).toBool(false);
            // A missing or empty link both give 'R'; only the first character is kept.
            const QString link = o.value(QStringLiteral("link")).toString(QStringLiteral("R"));
            pos.link = link.isEmpty() ? 'R' : link.at(0).toLatin1();
            // The defaults come from the freshly reset Position. Values are masked to 4 bits, so
            // 17 becomes 1.
            pos.signal = o.value(QStringLiteral("signal")).toInt(pos.signal) & 0x0F;
            pos.quality = o.value(QStringLiteral("quality")).toInt(pos.quality) & 0x0F;
            const QJsonObject sensor = o.value(QStringLiteral("sensor")).toObject();
            // Any non-empty sensor object enables the sensor; a missing object or {} disables it.
            pos.sensor = !sensor.isEmpty();
            if (pos.sensor) {
                pos.sensorType =
                    fixed(sensor.value(QStringLiteral("type")).toString(QStringLiteral("15")).toLatin1(), 2, '0');
                pos.sensorMode = sensor.value(QStringLiteral("mode")).toInt(1);
                pos.sensorTime = sensor.value(QStringLiteral("time")).toInt(20);
            }
            const QJsonArray zs = o.value(QStringLiteral("nozzles")).toArray();
            // At most the first four nozzle entries are read; further entries are ignored without
            // error.
            for (int i = 0; i < zs.size() && i < 4; ++i) {
                const QJsonObject z = zs[i].toObject();
                const QString slotText = z.value(QStringLiteral("slot")).toString();
                // With no slot text, the entry's index in the list is used. Otherwise the first
                // letter maps 'A'..'D' to 0..3, so lowercase "c" gives 34 and is rejected.
                const int s = slotText.isEmpty() ? i : slotText.at(0).toLatin1() - 'A';
                const int n = z.value(QStringLiteral("number")).toInt(0);
                if (s < 0 || s > 3 || n < 1 || n > kNozzles)
                    return QStringLiteral("nozzle entry %1 of %2 needs a slot A-D and a number 1-99")
                        .arg(i)
                        .arg(QString::fromLatin1(a));
                // The load is rejected at the second appearance of the same nozzle number.
                if (positionOf(n) >= 0)
                    return QStringLiteral("nozzle %1 is configured twice").arg(n);
                // The slot holds the nozzle number, tank and fuel; tank and fuel default to 1.
                pos.slots[static_cast<std::size_t>(s)] = {n, z.value(QStringLiteral("tank")).toInt(1),
                                                          z.value(QStringLiteral("fuel")).toInt(1)};
                Nozzle& nz = nozzle(n);
                const QJsonArray prices = z.value(QStringLiteral("prices")).toArray();
                // Up to three price levels are read. Levels missing from the array keep the
                // nozzle's current price, and a non-numeric entry becomes 0.
                for (int l = 0; l < 3 && l < prices.size(); ++l)
                    nz.prices[static_cast<std::size_t>(l)] = prices[l].toInt();
                // JSON numbers are doubles, so totals are truncated to whole numbers (12.9 becomes
                // 12). Above 2^53 they are no longer exact.
                nz.volumeTotal = static_cast<std::int64_t>(z.value(QStringLiteral("volumeTotal")).toDouble(0));
                nz.moneyTotal = static_cast<std::int64_t>(z.value(QStringLiteral("moneyTotal")).toDouble(0));
                // The status must be one of L, B, F or E; an empty or other value, such as "X",
                // becomes 'L'.
                const QString st = z.value(QStringLiteral("status")).toString(QStringLiteral("L"));
                nz.status = st.isEmpty() ? 'L' : st.at(0).toLatin1();
                if (QByteArray("LBFE").indexOf(nz.status) < 0)
                    nz.status = 'L';
            }
        }
        // Runs once, after the whole list is applied, so it sees the complete layout.
        syncNozzles();
    }

    // When present, the key replaces the whole identifier list. Each entry goes through
    // writeIdentifier, and any result other than '0' stops the load.
    if (root.contains(QStringLiteral("identifiers"))) {
        identifiers.clear();
        for (const QJsonValue& v : root.value(QStringLiteral("identifiers")).toArray()) {
            const QJsonObject o = v.toObject();
            Identifier id;
            id.card = latin(o.value(QStringLiteral("card")), {});
            id.function = latin(o.value(QStringLiteral("function")), "27");
            id.version = latin(o.value(QStringLiteral("version")), "10");
            // The code is cut or space-padded to 8, trimmed, then left-padded with '0'. So "123"
            // becomes "00000123", "123456789" becomes "12345678" and "" becomes "00000000".
            id.code = fixed(latin(o.value(QStringLiteral("code")), "0"), 8, ' ').trimmed().rightJustified(8, '0');
            // Names longer than 30 bytes are cut.
            id.name = latin(o.value(QStringLiteral("name")), {}).left(30);
            id.discount = latin(o.value(QStringLiteral("discount")), "00,00");
            id.fuelControl = latin(o.value(QStringLiteral("fuelControl")), "00000000");
            if (writeIdentifier(id) != '0')
                return QStringLiteral("identifier \"%1\" needs a 16-character card and a 2-character function")
                    .arg(QString::fromLatin1(id.card));
        }
    }

    const QJsonObject recs = root.value(QStringLiteral("records")).toObject();
    // Clearing also empties both event lists and restarts their numbering at 1.
    if (recs.value(QStringLiteral("clear")).toBool(false)) {
        fuellings.clear();
        events.clear();
        detailedEvents.clear();
        // An empty memory: every pointer at record 0, so that the next
        // fuelling is unread.
        readPointers.clear();
        writePointer = 0;
        readPointers[QByteArray()] = 0;
        nextEvent = nextDetailedEvent = 1;
    }
    // This runs after "clear", so both keys together clear the memory first and then move it. The
    // single read pointer is set equal to the write pointer, so nothing is unread.
    if (recs.contains(QStringLiteral("writePointer"))) {
        // Moving the write pointer: the memory starts empty at that number.
        fuellings.clear();
        writePointer = recs.value(QStringLiteral("writePointer")).toInt() % kRecordNumbers;
        readPointers.clear();
        readPointers[QByteArray()] = writePointer;
    }
    // Applied last, through setReadPointer, so it acts on the pointers set just above.
    if (recs.contains(QStringLiteral("readPointer")))
        setReadPointer(QByteArray(), recs.value(QStringLiteral("readPointer")).toInt());
    return {};
}

// Builds a state that loadJson can read back. Per-position signal and quality are not written, and
// "records" holds only the default read pointer, so a reload keeps whatever write pointer is
// current.
QJsonObject Station::toJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("firmware"), firmware);
    root.insert(QStringLiteral("family"), family == Family::Orvanel ? QStringLiteral("orv") : QStringLiteral("qui"));
    root.insert(QStringLiteral("living"), living);
    root.insert(QStringLiteral("liftPpm"), liftPerStepPpm);
    root.insert(QStringLiteral("failurePpm"), failurePpm);
    root.insert(QStringLiteral("device"), QJsonObject{{QStringLiteral("serial"), fromWire(info.serial)},
                                                      {QStringLiteral("mac"), fromWire(info.mac)},
                                                      {QStringLiteral("ip"), ipText(info.ip)},
                                                      {QStringLiteral("dhcp"), info.dhcp},
                                                      {QStringLiteral("bootVersion"), fromWire(info.bootVersion)},
                                                      {QStringLiteral("firmwareDate"), fromWire(info.firmwareDate)}});
    root.insert(QStringLiteral("certificate"),
                QJsonObject{{QStringLiteral("required"), requireCertificate},
                            {QStringLiteral("installed"), loggedIn},
                            {QStringLiteral("date"), fromWire(certificateDate)},
                            {QStringLiteral("locked"), locked},
                            {QStringLiteral("code"), fromWire(lockCode)},
                            {QStringLiteral("accepts"), QString::fromLatin1(acceptedCertificate.toHex().toUpper())}});
    root.insert(QStringLiteral("emulatedProtocol"), emulatedProtocol);
    root.insert(QStringLiteral("features"), static_cast<int>(features));
    root.insert(QStringLiteral("servers"), QJsonObject{{QStringLiteral("url"), fromWire(serverUrl)},
                                                       {QStringLiteral("cloud"), fromWire(cloudServerText)},
                                                       {QStringLiteral("tank"), serverJson(tankServer)},
                                                       {QStringLiteral("mqtt"), serverJson(mqttServer)}});
    QJsonArray list;
    // Only configured positions are listed, in index order, with their text address from
    // positionAddress.
    for (int p = 0; p < kPositions; ++p) {
        const Position& pos = positions[static_cast<std::size_t>(p)];
        if (!pos.configured)
            continue;
        QJsonObject o{{QStringLiteral("address"), QString::fromLatin1(positionAddress(p))},
                      {QStringLiteral("protocol"), pos.protocol},
                      {QStringLiteral("hardware"), pos.hardware},
                      {QStringLiteral("decimals"),
                       QStringLiteral("%1%2%3").arg(pos.decTotal).arg(pos.decVolume).arg(pos.decPrice)},
                      {QStringLiteral("wireless"), pos.wireless},
                      {QStringLiteral("link"), QString(QLatin1Char(pos.link))}};
        if (pos.sensor)
            o.insert(QStringLiteral("sensor"),
                     QJsonObject{{QStringLiteral("type"), QString::fromLatin1(pos.sensorType)},
                                 {QStringLiteral("mode"), pos.sensorMode},
                                 {QStringLiteral("time"), pos.sensorTime}});
        QJsonArray zs;
        for (int s = 0; s < 4; ++s) {
            const Slot& slot = pos.slots[static_cast<std::size_t>(s)];
            // Slots without a nozzle number in 1..kNozzles are skipped. Filled slots carry their
            // letter, so a reload puts each nozzle back in the same slot.
            if (slot.nozzle < 1 || slot.nozzle > kNozzles)
                continue;
            const Nozzle& z = nozzle(slot.nozzle);
            zs.append(QJsonObject{{QStringLiteral("slot"), QString(QLatin1Char(static_cast<char>('A' + s)))},
                                  {QStringLiteral("number"), slot.nozzle},
                                  {QStringLiteral("tank"), slot.tank},
                                  {QStringLiteral("fuel"), slot.fuel},
                                  {QStringLiteral("prices"), QJsonArray{z.prices[0], z.prices[1], z.prices[2]}},
                                  {QStringLiteral("volumeTotal"), static_cast<double>(z.volumeTotal)},
                                  {QStringLiteral("moneyTotal"), static_cast<double>(z.moneyTotal)},
                                  {QStringLiteral("status"),
                                   QString(QLatin1Char(QByteArray("LBFE").contains(z.status) ? z.status : 'L'))}});
        }
        o.insert(QStringLiteral("nozzles"), zs);
        list.append(o);
    }
    root.insert(QStringLiteral("positions"), list);
    QJsonArray ids;
    for (const Identifier& id : identifiers)
        ids.append(QJsonObject{{QStringLiteral("card"), fromWire(id.card)},
                               {QStringLiteral("function"), fromWire(id.function)},
                               {QStringLiteral("version"), fromWire(id.version)},
                               {QStringLiteral("code"), fromWire(id.code)},
                               {QStringLiteral("name"), fromWire(id.name)},
                               {QStringLiteral("discount"), fromWire(id.discount)},
                               {QStringLiteral("fuelControl"), fromWire(id.fuelControl)}});
    root.insert(QStringLiteral("identifiers"), ids);
    // Keyed by the empty byte array, which is the same key loadJson uses for its read pointer.
    root.insert(QStringLiteral("records"), QJsonObject{{QStringLiteral("readPointer"), readPointer(QByteArray())}});
    return root;
}

} // namespace qln::sim
