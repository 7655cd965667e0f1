/*
 * Answers each parsed request the way the simulated device would, reading and changing the Station
 * held in st_. answer sends angle frames to handleAngle, which dispatches on the two-hex-digit
 * code, and parenthesis frames to handleParen. It then counts the request as handled under its
 * code or as unknown. Handlers check their arguments, call into the station and build reply
 * payloads with the field helpers; result builds the short success or failure reply. Wireless
 * tunnelling goes through wireless_, firmware erase through boot_, and code 0x1F returns a
 * streamed record file built by recordFile.
 */
#include "sim/responder.h"

#include "platform/text_codec.h"
#include "sim/wire.h"

#include <algorithm>
#include <vector>

namespace qln::sim {

namespace {

// Writes `text` into a reply payload at an absolute frame position (the
// payload starts at frame position 6).
void put(QByteArray& payload, int framePos, QByteArrayView text)
{
    // Frame positions are absolute, so position 9 lands at payload index 3. Short payloads are
    // padded with spaces first: with payload "12", putting five bytes at position 9 pads to eight
    // bytes and leaves index 2 a space, which keeps gaps between fields blank.
    const int at = framePos - 6;
    if (payload.size() < at + text.size())
        payload.append(at + text.size() - payload.size(), ' ');
    for (int i = 0; i < text.size(); ++i)
        payload[at + i] = text[i];
}

// The value is right-justified with zeros to at least decimals + 1 digits, so a digit always
// precedes the comma. money(4567, 2) gives "45,67", and money(5, 2) pads "5" to "005" and gives
// "0,05"; with zero decimals no comma is inserted.
QByteArray money(std::int64_t value, int decimals)
{
    // "45,67": the record files carry values already formatted.
    QByteArray d = QByteArray::number(value).rightJustified(decimals + 1, '0');
    if (decimals > 0)
        d.insert(d.size() - decimals, ',');
    return d;
}

QByteArray firmwareText(int fw)
{
    // The part before the dot is the firmware number's hundreds: 806 gives 8 before the dot and 6,
    // written by digits with width 2, after it.
    return hex2(static_cast<unsigned>(fw / 100)) + '.' + digits(fw % 100, 2);
}

bool isDigits(QByteArrayView t)
{
    // Empty text counts as not digits, so an empty price or value is refused.
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Codes of requests that change the station: refused without a login when
// the station requires a certificate.
bool isWrite(int code)
{
    // handleAngle checks this list before dispatch, so these codes answer 'D' while writes are not
    // allowed, whatever their arguments. Codes 0x29 and 0x33 also write, but they test
    // writesAllowed themselves and only for their writing forms.
    switch (code) {
    case 0x04:
    case 0x07:
    case 0x0A:
    case 0x0D:
    case 0x0E:
    case 0x13:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x19:
    case 0x1D:
    case 0x1E:
    case 0x20:
    case 0x24:
    case 0x31:
    case 0x32: return true;
    default: return false;
    }
}

} // namespace

QByteArray paddedIp(const std::array<int, 4>& ip)
{
    return digits(ip[0], 3) + '.' + digits(ip[1], 3) + '.' + digits(ip[2], 3) + '.' + digits(ip[3], 3);
}

Answer Responder::reply(const QByteArray& payload) const
{
    return Answer{Answer::Kind::Reply, angleReply(payload)};
}

// For example, result(0x07, 'C') gives the code through hex2 followed by "1C"; success gives the
// code followed by "00".
Answer Responder::result(int code, char r) const
{
    // Character 8 '0' on success, anything else on failure; character 9 the code.
    QByteArray p = hex2(static_cast<unsigned>(code));
    p += r == '0' ? '0' : '1';
    p += r;
    return reply(p);
}

Answer Responder::answer(const Request& request, const Peer& peer)
{
    // Parenthesis requests have no code, so they are never counted in handled. An angle request
    // whose first two characters are not hex gets an empty answer and is counted as unknown.
    Answer a = request.kind == Request::Kind::Angle ? handleAngle(request.payload, peer) : handleParen(request);
    const int code = request.kind == Request::Kind::Angle ? hexField(request.payload, 0, 2) : -1;
    // A None answer means nothing is sent back. unknown therefore counts every unanswered request,
    // including codes whose malformed arguments return {}.
    if (a.kind == Answer::Kind::None)
        ++unknown;
    else if (code >= 0)
        ++handled[code];
    return a;
}

// ---------------------------------------------------------------- dispatch

Answer Responder::handleAngle(const QByteArray& payload, const Peer& peer)
{
    const int code = hexField(payload, 0, 2);
    if (code < 0)
        return {};
    const QByteArray args = payload.mid(2);
    const bool orv = st_.family == Family::Orvanel;
    // The login test comes before any argument check, so a write code with bad arguments still
    // answers 'D' rather than 'C' while writes are refused.
    if (isWrite(code) && !st_.writesAllowed())
        return result(code, 'D');

    switch (code) {
    case 0x01: return reply(statusPayload());
    case 0x02: {
        // No argument gives the short layout, and "A1" or "A2" a wide layout; any other argument
        // leaves the request unanswered. Without a pending record for the peer's channel, the
        // reply is just "02".
        int layout = 0;
        if (args == "A1")
            layout = 1;
        else if (args == "A2")
            layout = 2;
        else if (!args.isEmpty())
            return {};
        const FuellingRecord* r = st_.pendingRecord(peer.channel);
        return reply(r ? fuellingPayload(*r, layout) : QByteArray("02"));
    }
    case 0x04: return handlePositionWrite(args);
    case 0x05: return handle0x05(args, peer);
    // The read pointer belongs to the peer's channel, so each console moves through the fuellings
    // on its own.
    case 0x06: return reply("06" + digits(st_.advanceReadPointer(peer.channel), 6));
    case 0x07: {
        // Two decimal nozzle digits, then a price of up to six digits. This always sets level 0,
        // while 0x32 names the level.
        const long long n = decField(args, 0, 2);
        const QByteArray price = args.mid(2);
        if (n < 0 || !isDigits(price) || price.size() > 6)
            return result(code, 'C');
        return result(code, st_.setPrice(static_cast<int>(n), 0, price.toInt()));
    }
    case 0x0A: return handleSetClock(args);
    case 0x0B: return reply(clockPayload());
    case 0x0C: {
        // Only the front card read is reported, stamped with the current station time rather than
        // the time of the read. 0x18 drops it so the next read comes forward; an empty queue gives
        // just "0C".
        QByteArray out = "0C";
        if (!st_.cardReads.empty())
            out += "00" + st_.now().toString(QStringLiteral("ddMMyyhhmmss")).toLatin1()
                   + fixed(st_.cardReads.front(), 16, '0');
        return reply(out);
    }
    case 0x0D: return handleIdentifierWrite(args);
    case 0x0E: {
        // A six-digit position followed by the 16-character card, so exactly 22 characters.
        const long long pos = decField(args, 0, 6);
        if (pos < 0 || args.size() != 22)
            return result(code, 'C');
        return result(code, st_.deleteIdentifier(static_cast<int>(pos), args.mid(6, 16)));
    }
    case 0x12: return reply(identificationPayload());
    case 0x13: {
        const long long n = decField(args, 0, 2);
        // The nozzle number is decimal but the mode is hexadecimal.
        const int mode = hexField(args, 2, 2);
        if (n < 0 || mode < 0 || args.size() != 4)
            return result(code, 'C');
        return result(code, st_.setMode(static_cast<int>(n), mode));
    }
    case 0x15: {
        const int icom = hexField(args, 0, 2);
        // Four characters: ICOM in hex, the connector character and the address digit. Any other
        // length maps to -1 and answers 'C' without touching the station.
        const int p = args.size() == 4 ? Station::positionIndex(icom, args[2], args[3] - '0') : -1;
        return result(code, p < 0 ? 'C' : st_.removePosition(p));
    }
    case 0x16: st_.clearConfiguration(); return result(code, '0');
    case 0x17:
        // Only the first two characters are matched for "5A", so any two characters after it turn
        // automatic recording on. "5C00" and "5B00" must match in full.
        if (args == "5C00") {
            st_.eraseIdentifiers();
            return result(code, '0');
        }
        if (args.size() == 4 && args.startsWith("5A")) {
            st_.autoRecording = true;
            return result(code, '0');
        }
        if (args == "5B00") {
            st_.autoRecording = false;
            return result(code, '0');
        }
        return result(code, 'C');
    case 0x18:
        if (!st_.cardReads.empty())
            st_.cardReads.pop_front();
        return result(code, '0');
    case 0x19: {
        const long long a = decField(args, 0, 2), b = decField(args, 2, 2);
        if (a < 0 || b < 0 || args.size() != 4)
            return result(code, 'C');
        return result(code, st_.invert(static_cast<int>(a), static_cast<int>(b)));
    }
    case 0x1A: {
        // Unlike the write codes, bad arguments here give no answer at all rather than 'C'. The
        // second character is read as a single ICOM digit, so only ICOM 0 to 9 can be asked.
        if (args.size() != 4 || args[0] != '0')
            return {};
        const int p = Station::positionIndex(args[1] - '0', args[2], args[3] - '0');
        if (p < 0)
            return {};
        return reply(positionPayload(p));
    }
    case 0x1B: return handle0x1B(hexField(args, 0, 2));
    case 0x1C: return handle0x1C(args);
    case 0x1D: return handleSensor(args, true);
    case 0x1E: return handleSensor(args, false);
    case 0x1F: {
        const int kind = hexField(args, 0, 2);
        int count = 0;
        // Two characters ask for the whole file with count 0, and six add a four-digit count. Only
        // the event files, kinds 3 and 6, use the count.
        if (args.size() == 6)
            count = static_cast<int>(decField(args, 2, 4));
        else if (args.size() != 2)
            return {};
        if (kind < 1 || kind > 6 || count < 0)
            return {};
        // A Stream answer carries the whole record file in place of an angle reply.
        return Answer{Answer::Kind::Stream, recordFile(kind, count)};
    }
    case 0x20: {
        const long long n = decField(args, 0, 3);
        if (n < 0 || args.size() != 3)
            return result(code, 'C');
        return result(code, st_.unconfigureNozzle(static_cast<int>(n)));
    }
    case 0x21:
        // 0x5B logs in, 0x5D logs off, and 0x5A and 0x5C lock and unlock. Any other sub-code,
        // including a non-hex one, answers 'E'.
        switch (hexField(args, 0, 2)) {
        case 0x5B: return result(code, st_.login());
        case 0x5D: return result(code, st_.logoff());
        case 0x5A: return result(code, st_.lock(true));
        case 0x5C: return result(code, st_.lock(false));
        default: return result(code, 'E');
        }
    case 0x22: {
        const int offset = hexField(args, 0, 2);
        // The offset must be a multiple of 16, followed by 16 bytes as 32 hex characters, 34
        // characters in all. A single bad hex byte refuses the whole block before anything is
        // stored.
        if (offset < 0 || offset % 16 != 0 || args.size() != 34)
            return result(code, 'C');
        QByteArray block;
        for (int i = 0; i < 16; ++i) {
            const int b = hexField(args, 2 + 2 * i, 2);
            if (b < 0)
                return result(code, 'C');
            block += static_cast<char>(b);
        }
        st_.certificateBlock(offset, block);
        return result(code, '0');
    }
    case 0x23: return handle0x23(args);
    case 0x24:
        if (args.size() != 16)
            return result(code, 'C');
        // Sixteen F characters clear the master card; any other sixteen characters are stored as
        // given, case included.
        st_.masterCard = args == "FFFFFFFFFFFFFFFF" ? QByteArray() : args;
        return result(code, '0');
    case 0x25: return reply(wirelessPayload());
    case 0x27: {
        QByteArray out = "2704";
        // The identifier's fields follow "2704", each ended by ';'. An unknown position, or
        // arguments not starting with "04", leave just "2704".
        const long long pos = args.startsWith("04") ? decField(args, 2, 6) : -1;
        if (const Identifier* id = pos >= 0 ? st_.identifierAt(static_cast<int>(pos)) : nullptr) {
            for (const QByteArray& f : {digits(id->position, 6), id->card, id->function, id->version, id->control,
                                        id->code, fixed(id->name, 30), id->discount, id->fuelControl})
                out += f + ';';
        }
        return reply(out);
    }
    case 0x28: return reply(viewPayload());
    case 0x29:
        if (args == "0000")
            return reply(cpiPayload(false));
        if (args == "0100")
            return reply(cpiPayload(true));
        if (args.size() == 8) {
            // CPI settings of one position: index, pump number, nozzle order.
            const long long p = decField(args, 0, 2);
            const long long pump = decField(args, 2, 2);
            const QByteArray order = args.mid(4, 4);
            bool orderOk = true;
            for (char c : order)
                orderOk = orderOk && c >= '1' && c <= '4';
            if (p < 0 || p >= Station::kPositions || pump < 1 || pump > 48 || !orderOk)
                return result(code, 'C');
            // 0x29 is not in isWrite because its listing forms need no login, so the setting form
            // checks writes here.
            if (!st_.writesAllowed())
                return result(code, 'D');
            st_.pamPump[static_cast<std::size_t>(p)] = static_cast<int>(pump);
            st_.pamNozzles[static_cast<std::size_t>(p)] = order;
            return result(code, '0');
        }
        return {};
    case 0x31: {
        const long long n = decField(args, 0, 2);
        if (n < 0 || args.size() < 5)
            return result(code, 'C');
        // The layout is nozzle (2 digits), value, then one type digit and one level digit.
        // "05150012" gives nozzle 5, value "1500" (15.00), type 1 and level 2.
        const QByteArray value = args.mid(2, args.size() - 4);
        const int type = args[args.size() - 2] - '0';
        const int level = args[args.size() - 1] - '0';
        if (!isDigits(value) || value.size() > 8)
            return result(code, 'C');
        int slot = 0;
        const int p = st_.positionOf(static_cast<int>(n), &slot);
        // '7' is the refusal for a nozzle that sits on no position.
        if (p < 0)
            return result(code, '7');
        const Position& pos = st_.positions[static_cast<std::size_t>(p)];
        // The value carries two decimals; the pump works in its own.
        const std::int64_t v = Station::scale(value.toLongLong(), 2, type == 1 ? pos.decVolume : pos.decTotal);
        return result(code, st_.setPreset(static_cast<int>(n), type, v, level));
    }
    case 0x32: {
        const long long n = decField(args, 0, 2);
        // Nozzle (2 digits), one level character, then up to six price digits. The level is the
        // character minus '0', and setPrice judges its range.
        const int level = args.size() > 2 ? args[2] - '0' : -1;
        const QByteArray price = args.mid(3);
        if (n < 0 || !isDigits(price) || price.size() > 6)
            return result(code, 'C');
        return result(code, st_.setPrice(static_cast<int>(n), level, price.toInt()));
    }
    case 0x33: {
        const char what = args.isEmpty() ? '\0' : args[0];
        // One selector character, then the text. Surrounding double quotes are removed and stored
        // texts are cut to 254 characters. '2' always replies in quotes, and '4' replies "334A"
        // when no text is stored.
        QByteArray text = args.mid(1);
        if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
            text = text.mid(1, text.size() - 2);
        switch (what) {
        case '1':
        case '3':
            if (!st_.writesAllowed())
                return result(code, 'D');
            (what == '1' ? st_.serverUrl : st_.cloudServerText) = text.left(254);
            return result(code, '0');
        case '2': return reply("332\"" + st_.serverUrl + '"');
        case '4':
            return reply(st_.cloudServerText.isEmpty() ? QByteArray("334A") : "334\"" + st_.cloudServerText + '"');
        default: return result(code, 'C');
        }
    }
    case 0x35:
        if (args.isEmpty())
            return result(code, 'C');
        // Any non-empty argument sets the flag; its content is not kept.
        st_.certificateText = true;
        return result(code, '0');
    case 0x36:
        // A concentrator has no Orvanel record: it says so (the terminal may ask).
        if (!orv)
            return result(code, 'E');
        return reply(orvanelPayload());
    default:
        // A code the device does not know is refused, never left unanswered:
        // the console shows "Erro Comando inválido" instead of reconnecting.
        return result(code, 'E');
    }
}

Answer Responder::handleSetClock(const QByteArray& args)
{
    // Year (from 2000), month, day, weekday (1 Sunday), hours, minutes,
    // seconds: two digits each.
    constexpr int kCode = 0x0A;
    if (args.size() != 14 || !isDigits(args))
        return result(kCode, 'C');
    const auto two = [&](int i) { return static_cast<int>(decField(args, 2 * i, 2)); };
    // "24031502103045" gives 2024-03-15, weekday 2 and 10:30:45. QDate and QTime reject impossible
    // days and times; the weekday is only range-checked and is not used further.
    const QDate day(2000 + two(0), two(1), two(2));
    const QTime time(two(4), two(5), two(6));
    if (!day.isValid() || !time.isValid() || two(3) < 1 || two(3) > 7)
        return result(kCode, 'C');
    st_.setClock(QDateTime(day, time));
    return result(kCode, '0');
}

Answer Responder::handleParen(const Request& r)
{
    const QByteArray& p = r.payload;
    if (r.kind == Request::Kind::ParenCommand) {
        // "Ci" + the four bytes of the new address: the address is taken at
        // once and reported by the next identification (static from now on).
        if (p.size() == 10 && p.startsWith("Ci")) {
            // The address is stored only after all four bytes parse, so a non-hex byte answers P1
            // and leaves the previous address in place.
            std::array<int, 4> ip{};
            for (int i = 0; i < 4; ++i) {
                ip[static_cast<std::size_t>(i)] = hexField(p, 2 + 2 * i, 2);
                if (ip[static_cast<std::size_t>(i)] < 0)
                    return Answer{Answer::Kind::Reply, parenReply("P1")};
            }
            st_.info.ip = ip;
            st_.info.dhcp = false;
            ipChanged = true;
            return Answer{Answer::Kind::Reply, parenReply("P0")};
        }
        return {};
    }
    // Diagnostics commands. 'P', position + 4 (hex), 'A', '0', the new
    // logical address, "00": moves the identification sensor of a position
    // to another address of the same connector.
    if (!p.startsWith('P'))
        return {};
    // In "P08A0300", raw is 8, so the source is position 4 and the target address is 3; the sensor
    // moves to position 6, the third address of the same group of four. A target equal to the
    // current address answers P0 and changes nothing.
    const int raw = hexField(p, 1, 2);
    const int target = p.size() == 8 && p.mid(3, 2) == "A0" && p.mid(6, 2) == "00" ? p[5] - '0' : -1;
    const int from = raw - 4;
    if (raw < 0 || from < 0 || from >= Station::kPositions || target < 1 || target > 4)
        return Answer{Answer::Kind::Reply, parenReply("P1")};
    const int to = (from / 4) * 4 + (target - 1);
    Position& src = st_.positions[static_cast<std::size_t>(from)];
    Position& dst = st_.positions[static_cast<std::size_t>(to)];
    // The move is refused when the source has no sensor or the target already has one, so two
    // sensors never share an address.
    if (!src.sensor || (to != from && dst.sensor))
        return Answer{Answer::Kind::Reply, parenReply("P1")};
    if (to != from) {
        dst.sensor = true;
        dst.sensorType = src.sensorType;
        dst.sensorMode = src.sensorMode;
        dst.sensorTime = src.sensorTime;
        // A target with no pump configuration becomes a sensor-only position, its protocol read
        // from the sensor type's hex text.
        if (!dst.configured) {
            dst.configured = true;
            dst.protocol = hexField(src.sensorType, 0, 2);
        }
        src.sensor = false;
    }
    return Answer{Answer::Kind::Reply, parenReply("P0")};
}

// ---------------------------------------------------------------- replies

QByteArray Responder::identificationPayload() const
{
    const DeviceInfo& i = st_.info;
    const int fw = st_.firmware;
    // Each field sits at a fixed frame position. Fields from later firmware are written only when
    // the firmware reaches their level, so older firmware gives a shorter payload.
    QByteArray p = "12";
    put(p, 9, fixed(i.bootVersion, 5));
    put(p, 16, firmwareText(fw));
    put(p, 22, fixed(i.firmwareDate, 8));
    put(p, 31, QByteArray(1, i.battery));
    put(p, 33, fixed(i.batteryVolts, 5));
    put(p, 39, QByteArray(1, i.mains));
    put(p, 42, fixed(i.mainsVolts, 3));
    put(p, 46, fixed(i.serial, 10));
    put(p, 57, fixed(i.madeOn, 8));
    put(p, 66, fixed(i.lvd, 8));
    put(p, 75, fixed(i.mac, 17));
    // The address is written with three digits a group, so that every field
    // after it keeps its position.
    put(p, 93, paddedIp(i.ip) + ';');
    // The certificate date is shown only while logged in; otherwise the zero date is sent.
    put(p, 109, fixed(st_.loggedIn ? st_.certificateDate : QByteArray("00/00/00"), 8));
    put(p, 118, QByteArray(1, i.dhcp ? 'D' : 'S'));
    static const char protocols[] = {'D', 'M', 'c', 'P'};
    // emulatedProtocol is clamped into 0..3, so it always indexes the four-entry table.
    put(p, 119, QByteArray(1, protocols[std::clamp(st_.emulatedProtocol, 0, 3)]));
    put(p, 120, QByteArray(1, st_.emulatedProtocol == 3 ? 'P' : '-'));
    // Lock state and code appear from 603; supply and port types from 604; battery presence from
    // 800; feature bits 6 and 8 from 802; the tank and MQTT server blocks from 803; available
    // ports from 806; revision and flash from 808.
    if (fw >= 603) {
        put(p, 121, QByteArray(1, st_.locked ? 'T' : 'N'));
        put(p, 122, fixed(st_.lockCode, 8, '0'));
    }
    const char familyChar = st_.family == Family::Orvanel ? 'O' : 'Q';
    if (fw >= 604) {
        put(p, 130, ";");
        put(p, 131, QByteArray(1, i.supplyType));
        put(p, 132, fixed(i.portTypes, 3, '0'));
    }
    // The family character is written at 135 for every firmware, so below 603 the positions from
    // 121 to 134 are filled with spaces.
    put(p, 135, QByteArray(1, familyChar));
    if (fw >= 800)
        put(p, 136, QByteArray(1, i.batteryPresence));
    if (fw >= 802) {
        put(p, 137, QByteArray(1, (st_.features & (1u << 6)) ? 'P' : 'N'));
        put(p, 138, QByteArray(1, (st_.features & (1u << 8)) ? 'V' : 'N'));
    }
    if (fw >= 803) {
        put(p, 139,
            ";" + paddedIp(st_.tankServer.ip) + ";" + digits(st_.tankServer.port, 5) + ";"
                + QByteArray(1, st_.tankServer.state) + ";;" + paddedIp(st_.mqttServer.ip) + ";"
                + digits(st_.mqttServer.port, 5) + ";" + QByteArray(1, st_.mqttServer.state));
    }
    if (fw >= 806)
        put(p, 188, "; " + fixed(i.availablePorts, 2, '0'));
    if (fw >= 808)
        put(p, 192, " " + QByteArray(1, i.revision) + QByteArray(1, i.flash));
    return p;
}

QByteArray Responder::clockPayload() const
{
    const QDateTime t = st_.now();
    QByteArray p = "0B";
    // Mirrors the clock-setting layout: date, then '0' and the weekday digit, then time. Qt
    // numbers Monday 1 to Sunday 7, so Sunday gives 7 % 7 + 1 = '1' and Saturday gives 6 + 1 =
    // '7'.
    p += t.toString(QStringLiteral("yyMMdd")).toLatin1();
    p += '0';
    p += static_cast<char>('0' + t.date().dayOfWeek() % 7 + 1); // '1' Sunday .. '7' Saturday
    p += t.toString(QStringLiteral("hhmmss")).toLatin1();
    return p;
}

QByteArray Responder::statusPayload() const
{
    QByteArray p = "01";
    // One status per nozzle number from 1 to nozzleCount, in order, without checking whether each
    // nozzle is configured.
    const int n = st_.nozzleCount();
    for (int i = 1; i <= n; ++i)
        p += st_.nozzle(i).status;
    return p;
}

QByteArray Responder::fuellingPayload(const FuellingRecord& r, int layout) const
{
    // Layout 0 is the short form. Layouts 1 and 2 add their digit after "02", widen amount and
    // volume to 8 digits and price to 6, and add seconds and the integrity digits. Layout 2 also
    // adds fifteen zero characters and the level before the integrity.
    const bool wide = layout != 0;
    QByteArray p = "02";
    if (wide)
        p += layout == 1 ? '1' : '2';
    p += digits(r.number, 6);
    p += digits(r.nozzle, 2);
    p += digits(r.tank, 2) + digits(r.fuel, 2);
    p += digits(r.amount, wide ? 8 : 6);
    p += digits(r.volume, wide ? 8 : 6);
    p += digits(r.price, wide ? 6 : 4);
    p += QByteArray::number(r.decTotal) + QByteArray::number(r.decVolume) + QByteArray::number(r.decPrice);
    p += digits(r.durationS, 4);
    p += r.when.toString(QStringLiteral("ddMMyyhhmm")).toLatin1();
    if (wide)
        p += r.when.toString(QStringLiteral("ss")).toLatin1();
    p += digits(r.totalBefore, 10);
    p += digits(r.totalAfter, 10);
    p += fixed(r.attendant, 16, '0');
    p += fixed(r.customer, 16, '0');
    p += digits(r.odometer, 8);
    if (layout == 2)
        p += "00000"
             "00000"
             "00000"
             + digits(r.level, 1);
    if (wide)
        p += digits(r.integrity, 2);
    return p;
}

QByteArray Responder::positionPayload(int p) const
{
    const Position& pos = st_.positions[static_cast<std::size_t>(p)];
    QByteArray out = "1A";
    // An unconfigured address still answers, with zero protocol and hardware, zero decimals and
    // four empty slots.
    if (!pos.configured) {
        out += "0000" + Station::positionAddress(p) + "000";
        for (int s = 0; s < 4; ++s)
            out += static_cast<char>('A' + s) + QByteArray("0000000");
        out += "-000120";
        return out;
    }
    out += hex2(static_cast<unsigned>(pos.protocol)) + hex2(static_cast<unsigned>(pos.hardware));
    out += Station::positionAddress(p);
    out += QByteArray::number(pos.decTotal) + QByteArray::number(pos.decVolume) + QByteArray::number(pos.decPrice);
    for (int s = 0; s < 4; ++s) {
        const Slot& slot = pos.slots[static_cast<std::size_t>(s)];
        out += static_cast<char>('A' + s);
        out += digits(slot.nozzle, 3) + digits(slot.tank, 2) + digits(slot.fuel, 2);
    }
    // A position with a sensor ends with 'R', type, mode and time; without one it ends the same
    // way as an unconfigured address.
    if (pos.sensor)
        out += 'R' + fixed(pos.sensorType, 2, '0') + hex2(static_cast<unsigned>(pos.sensorMode))
               + digits(pos.sensorTime, 2);
    else
        out += "-000120";
    return out;
}

QByteArray Responder::viewPayload() const
{
    QByteArray p = "28";
    int records = 0;
    // At most 48 configured nozzles are listed, each as number, last value and card. Unconfigured
    // numbers are skipped, not padded.
    for (int n = 1; n <= Station::kNozzles && records < 48; ++n) {
        if (!st_.configured(n))
            continue;
        const Nozzle& z = st_.nozzle(n);
        p += digits(n, 2) + digits(z.lastValue, 6) + fixed(z.card, 16, '0');
        ++records;
    }
    return p;
}

QByteArray Responder::diagnosticsPayload() const
{
    QByteArray p = "1B5A";
    for (const Position& pos : st_.positions) {
        if (!pos.configured) {
            p += "-0000";
            continue;
        }
        char link = pos.link;
        // On a wireless position the link letters 'R' and 'F' become 'r' and 'f'; other link
        // letters stay as they are.
        if (pos.wireless && (link == 'R' || link == 'F'))
            link = static_cast<char>(link - 'A' + 'a');
        const int first = pos.slots[0].nozzle;
        // The status comes from the nozzle in slot A only. A position whose slot A is empty or out
        // of range reports '0'.
        const char status = first >= 1 && first <= Station::kNozzles ? st_.nozzle(first).status : '0';
        p += link;
        p += status;
        p += '0';
        p += hex2(static_cast<unsigned>(pos.protocol));
    }
    return p;
}

QByteArray Responder::sensorPayload() const
{
    QByteArray p = "1B5E";
    for (const Position& pos : st_.positions) {
        if (!pos.sensor) {
            p += "-0000";
            continue;
        }
        bool on = false;
        // The entry is 'R' when any slot's nozzle has its sensor on, or when the position has no
        // nozzles at all; otherwise it is '!'.
        for (const Slot& s : pos.slots)
            if (s.nozzle >= 1 && s.nozzle <= Station::kNozzles && st_.nozzle(s.nozzle).sensorOn)
                on = true;
        const bool nozzles =
            std::any_of(pos.slots.begin(), pos.slots.end(), [](const Slot& s) { return s.nozzle != 0; });
        p += (on || !nozzles) ? 'R' : '!';
        p += "00";
        p += fixed(pos.sensorType, 2, '0');
    }
    return p;
}

QByteArray Responder::nozzleMapPayload(int part) const
{
    // Parts 0, 1 and 2 come as sub-codes 0x5B to 0x5D. Each covers sixteen positions with four
    // two-digit nozzle numbers per position, and unconfigured positions appear as zeros.
    QByteArray p = "1B" + hex2(static_cast<unsigned>(0x5B + part));
    for (int i = 0; i < 16; ++i) {
        const Position& pos = st_.positions[static_cast<std::size_t>(part * 16 + i)];
        for (const Slot& s : pos.slots)
            p += digits(pos.configured ? s.nozzle : 0, 2);
    }
    return p;
}

QByteArray Responder::wirelessPayload() const
{
    QByteArray p = "25";
    for (const Position& pos : st_.positions) {
        if (!pos.configured || !pos.wireless) {
            p += "-00";
            continue;
        }
        // Only the last hex digit of quality and signal is sent, so 0x1A goes out as 'A'.
        p += pos.link == 'F' ? 'f' : 'r';
        p += hex2(static_cast<unsigned>(pos.quality)).right(1);
        p += hex2(static_cast<unsigned>(pos.signal)).right(1);
    }
    return p;
}

QByteArray Responder::cpiPayload(bool nozzleMap) const
{
    QByteArray p = nozzleMap ? "290100" : "290000";
    int pump = 0;
    // Pumps are numbered in position order over configured positions, up to 48. A pamPump setting
    // replaces the running number, but the counter still advances. Each entry has four characters:
    // either the nozzle order (default "1234") or pump number and position index, so position 0 as
    // the first pump gives "0100". The list is then padded to 48 entries.
    for (int k = 0; k < Station::kPositions; ++k) {
        const Position& pos = st_.positions[static_cast<std::size_t>(k)];
        if (!pos.configured || pump >= 48)
            continue;
        ++pump;
        const int number = st_.pamPump[static_cast<std::size_t>(k)] ? st_.pamPump[static_cast<std::size_t>(k)] : pump;
        const QByteArray& order = st_.pamNozzles[static_cast<std::size_t>(k)];
        p += nozzleMap ? (order.isEmpty() ? QByteArray("1234") : order) : digits(number, 2) + digits(k, 2);
    }
    while (p.size() < 6 + 192)
        p += nozzleMap ? "0000" : "0099";
    return p;
}

QByteArray Responder::cloudStatePayload() const
{
    // Eight characters, four feature bits each in the low nibble, the last
    // character the lowest bits.
    QByteArray p = "050010";
    // Features 0x12 give "00000012" after the header. Each nibble is added to '0', so nibbles
    // above 9 give characters past '9'.
    for (int k = 7; k >= 0; --k)
        p += static_cast<char>('0' + ((st_.features >> (4 * k)) & 0x0F));
    return p;
}

QByteArray Responder::orvanelPayload() const
{
    const DeviceInfo& i = st_.info;
    // Apart from firmware, firmware date, MAC, address, DHCP flag, login and lock, every field is
    // fixed text. The address is written without the three-digit padding of paddedIp.
    QList<QByteArray> f;
    f << "V1.0" << firmwareText(st_.firmware) << fixed(i.firmwareDate, 8) << "12.8V"
      << "3.9V"
      << "220V"
      << "pN"
      << "SD00123456"
      << "12345678000199" << fixed(i.mac, 17)
      << QByteArray::number(i.ip[0]) + '.' + QByteArray::number(i.ip[1]) + '.' + QByteArray::number(i.ip[2]) + '.'
             + QByteArray::number(i.ip[3])
      << (i.dhcp ? "IPD" : "IPF") << "Tipo A"
      << "PS000123";
    // Three board blocks indexed 1 to 3, which differ only in the last digit of their serial text.
    for (int b = 1; b <= 3; ++b)
        f << "i" + QByteArray::number(b) << "HW1.2"
          << "FW3.4"
          << "SN00000" + QByteArray::number(b);
    // A ';' follows every field, the last one included.
    f << "fim" << (st_.loggedIn ? QByteArray("DELMARAVIC") : QByteArray("-")) << (st_.locked ? "S" : "N");
    QByteArray p = "36;";
    for (const QByteArray& field : f)
        p += field + ';';
    return p;
}

Answer Responder::handle0x05(const QByteArray& args, const Peer& peer)
{
    // The arguments are the nozzle (2 decimal digits) and a sub-code (2 hex digits); the reply
    // echoes both after "05".
    const long long n = decField(args, 0, 2);
    const int sub = hexField(args, 2, 2);
    if (n < 0 || sub < 0 || args.size() != 4)
        return result(0x05, 'C');
    QByteArray p = "05" + args;
    // Nozzle 00 with sub-codes 06 and 10 reads station-wide values: the peer channel's read
    // pointer with the write pointer, or the cloud feature state.
    if (sub == 0x06 && n == 0) {
        p += digits(st_.readPointer(peer.channel), 6) + digits(st_.writePointer, 6);
        return reply(p);
    }
    if (sub == 0x10 && n == 0)
        return reply(cloudStatePayload());
    // An unconfigured nozzle still answers, with the values of a default-constructed Nozzle.
    const bool known = st_.configured(static_cast<int>(n));
    const Nozzle blank;
    const Nozzle& z = known ? st_.nozzle(static_cast<int>(n)) : blank;
    switch (sub) {
    case 0x03:
    case 0x07: p += digits(z.prices[0], sub == 0x07 ? 6 : 4); return reply(p);
    case 0x04:
        // The price width depends on the firmware: six digits above 608, four otherwise.
        p += digits(z.volumeTotal, 10) + digits(z.moneyTotal, 10) + digits(z.prices[0], st_.firmware > 608 ? 6 : 4);
        return reply(p);
    case 0x08:
        p += digits(z.volumeTotal, 10) + digits(z.moneyTotal, 10);
        for (int level = 0; level < 3; ++level)
            p += digits(z.prices[static_cast<std::size_t>(level)], 6);
        return reply(p);
    default: return result(0x05, 'C');
    }
}

Answer Responder::handle0x1B(int sub)
{
    switch (sub) {
    case 0x5A: return reply(diagnosticsPayload());
    case 0x5B:
    case 0x5C:
    case 0x5D: return reply(nozzleMapPayload(sub - 0x5B));
    case 0x5E: return reply(sensorPayload());
    case 0x5F: return fromWirelessServer(wireless_.plainList()); // the concentrator lists the network
    // Unknown or non-hex sub-codes give no answer.
    default: return {};
    }
}

Answer Responder::handle0x1C(const QByteArray& args)
{
    const int sub = hexField(args, 0, 2);
    if (sub < 0)
        return {};
    if (sub == 0xBE) { // erase before a firmware transfer: the boot monitor starts empty
        boot_.erase();
        return reply("1CED");
    }
    if (sub == 0xAD) {
        // The wireless probe: also the "terminal without pump board" switch.
        st_.applySetting(sub);
        return result(0x1C, '0');
    }
    // Every sub-code below needs writes allowed; 0xBE and 0xAD above are answered without that
    // check.
    if (!st_.writesAllowed())
        return result(0x1C, 'D');
    switch (sub) {
    case 0xD0: st_.info.dhcp = false; return result(0x1C, '0');
    case 0xD3: {
        const QByteArray channel = args.mid(2, 2);
        const long long value = decField(args, 4, 6);
        // The layout is "D3", a two-character hex channel and six decimal digits, so "D30A000123"
        // sets channel "0A" to record 123. The value must be below kRecordNumbers. The channel is
        // upper-cased, so "0a" and "0A" name the same pointer.
        if (args.size() != 10 || hexField(channel, 0, 2) < 0 || value < 0 || value >= Station::kRecordNumbers)
            return result(0x1C, 'C');
        st_.setReadPointer(channel.toUpper(), static_cast<int>(value));
        return result(0x1C, '0');
    }
    case 0xE0: // every read pointer to the write pointer: only new fuellings from now on
        // (a channel never moved follows the write pointer by itself)
        for (auto& entry : st_.readPointers)
            entry.second = st_.writePointer;
        return result(0x1C, '0');
    // Any other sub-code goes to applySetting, and one it rejects answers 'E'.
    default: return result(0x1C, st_.applySetting(sub) ? '0' : 'E');
    }
}

Answer Responder::handle0x23(const QByteArray& args)
{
    const int sub = hexField(args, 0, 2);
    if (sub == 0x5C) {
        QByteArray bytes;
        // Hex pairs are decoded from after the sub-code. A trailing odd character is ignored, and
        // any non-hex pair drops the request unanswered.
        for (int i = 2; i + 1 < args.size(); i += 2) {
            const int b = hexField(args, i, 2);
            if (b < 0)
                return {};
            bytes += static_cast<char>(b);
        }
        return handleWireless(bytes);
    }
    if (sub == 0x5D || sub == 0x5F) {
        if (!st_.writesAllowed())
            return result(0x23, 'D');
        if (args.size() != 17 || args.mid(2, 3) != "000")
            return result(0x23, 'C');
        ServerAddress& s = sub == 0x5D ? st_.tankServer : st_.mqttServer;
        for (int i = 0; i < 4; ++i)
            s.ip[static_cast<std::size_t>(i)] = hexField(args, 5 + 2 * i, 2);
        const int lo = hexField(args, 13, 2), hi = hexField(args, 15, 2);
        // The address bytes are stored before they are checked, so any bad field resets the whole
        // entry to its defaults rather than leaving it half written.
        if (std::any_of(s.ip.begin(), s.ip.end(), [](int v) { return v < 0; }) || lo < 0 || hi < 0) {
            s = ServerAddress{};
            return result(0x23, 'C');
        }
        s.port = lo | (hi << 8);
        // This state is what identification reports for the server from firmware 803 on.
        s.state = '1';
        return result(0x23, '0');
    }
    return {};
}

QByteArray Responder::tunnelPayload(int kind, int command, QByteArrayView data)
{
    return WirelessServer::tunnelPayload(kind, command, data);
}

Answer Responder::fromWirelessServer(const WirelessServer::Payloads& payloads) const
{
    if (payloads.empty())
        return {};
    // The first payload is the immediate reply and the rest go out as followUps, in order. An
    // empty list means no answer.
    Answer a = reply(payloads.front());
    for (std::size_t i = 1; i < payloads.size(); ++i)
        a.followUps << angleReply(payloads[i]);
    return a;
}

Answer Responder::handleWireless(const QByteArray& b)
{
    Answer a = fromWirelessServer(wireless_.answer(b));
    // Only this path sets lateMs, taken from the wireless server's last answer.
    a.lateMs = wireless_.lastAnswerLateMs();
    return a;
}

Answer Responder::handleIdentifierWrite(const QByteArray& t)
{
    Identifier id;
    // There are two forms. The first has 18 characters of card and function, with fixed version
    // and code. The second is a ';'-separated record of 73 or 82 characters with at least seven
    // fields, the eighth optional. Any other length answers 'C'.
    if (t.size() == 18) {
        id.card = t.left(16);
        id.function = t.mid(16, 2);
        id.version = "FF";
        id.code = "00000000";
    } else if (t.size() == 73 || t.size() == 82) {
        const QList<QByteArray> f = t.split(';');
        if (f.size() < 7 || f[0].size() != 16 || f[1].size() != 2)
            return result(0x0D, 'C');
        id.card = f[0];
        id.function = f[1];
        id.version = f[2];
        id.control = f[3];
        id.code = f[4];
        id.name = f[5].trimmed();
        id.discount = f[6];
        if (f.size() > 7)
            id.fuelControl = f[7];
    } else {
        return result(0x0D, 'C');
    }
    // In either form, the function must be two hex characters.
    if (hexField(id.function, 0, 2) < 0)
        return result(0x0D, 'C');
    // refuseCard is compared without regard to case and answers 'D' before the station is touched.
    if (!st_.refuseCard.isEmpty() && id.card.toUpper() == st_.refuseCard.toUpper())
        return result(0x0D, 'D');
    return result(0x0D, st_.writeIdentifier(id));
}

Answer Responder::handlePositionWrite(const QByteArray& a)
{
    // protocol(2 hex) hardware(2 hex) ICOM(2 hex) connector address decimals(3) then slots of 8
    const int protocol = hexField(a, 0, 2), hardware = hexField(a, 2, 2), icom = hexField(a, 4, 2);
    // "010200A1232A0010102" gives protocol 01, hardware 02, ICOM 00, connector 'A', address 1 and
    // decimals 2, 3 and 2, then slot A with nozzle 1, tank 01 and fuel 02. The size check allows
    // zero to four slots of eight characters each.
    if (protocol < 0 || hardware < 0 || icom < 0 || a.size() < 11 || (a.size() - 11) % 8 != 0 || a.size() > 11 + 32)
        return result(0x04, 'C');
    const int p = Station::positionIndex(icom, a[6], a[7] - '0');
    // decField only confirms the three decimal digits; each digit is then taken on its own.
    const long long dec = decField(a, 8, 3);
    if (p < 0 || dec < 0)
        return result(0x04, 'C');
    Position cfg;
    cfg.protocol = protocol;
    cfg.hardware = hardware;
    cfg.decTotal = a[8] - '0';
    cfg.decVolume = a[9] - '0';
    cfg.decPrice = a[10] - '0';
    // Slots not named keep the defaults of a new Position, and a repeated slot letter overwrites
    // the earlier one.
    for (int at = 11; at < a.size(); at += 8) {
        const int s = a[at] - 'A';
        const long long n = decField(a, at + 1, 3), tank = decField(a, at + 4, 2), fuel = decField(a, at + 6, 2);
        if (s < 0 || s > 3 || n < 0 || tank < 0 || fuel < 0)
            return result(0x04, 'C');
        cfg.slots[static_cast<std::size_t>(s)] = {static_cast<int>(n), static_cast<int>(tank), static_cast<int>(fuel)};
    }
    return result(0x04, st_.writePosition(p, cfg));
}

Answer Responder::handleSensor(const QByteArray& a, bool add)
{
    const int code = add ? 0x1D : 0x1E;
    const int icom = hexField(a, 0, 2);
    // Adding takes ten characters: the address, type and mode in hex, and time in two decimal
    // digits. Removing takes only the four address characters.
    if (icom < 0 || a.size() != (add ? 10 : 4))
        return result(code, 'C');
    const int p = Station::positionIndex(icom, a[2], a[3] - '0');
    if (p < 0)
        return result(code, 'C');
    Position& pos = st_.positions[static_cast<std::size_t>(p)];
    if (!add) {
        pos.sensor = false;
        const bool empty = std::all_of(pos.slots.begin(), pos.slots.end(), [](const Slot& s) { return s.nozzle == 0; });
        if (empty)
            pos = Position{}; // an identifier-only address goes away with its sensor
        return result(code, '0');
    }
    const int type = hexField(a, 4, 2), mode = hexField(a, 6, 2);
    const long long time = decField(a, 8, 2);
    if (type < 0 || mode < 0 || time < 0)
        return result(code, 'C');
    if (!pos.configured) {
        pos.configured = true;
        pos.protocol = type; // the sensor type is the reader's protocol code
    }
    pos.sensor = true;
    // The type is also kept as upper-cased text, which the replies and record files print.
    pos.sensorType = a.mid(4, 2).toUpper();
    pos.sensorMode = mode;
    pos.sensorTime = static_cast<int>(time);
    return result(code, '0');
}

// ---------------------------------------------------------------- record files

QByteArray Responder::fuellingLine(const FuellingRecord& r) const
{
    QList<QByteArray> f;
    // Amounts, volumes and prices use money with their own decimals. The totals use two decimals
    // padded to eleven characters, so 123456 becomes "00001234,56".
    f << digits(r.number, 6) << digits(r.nozzle, 2) << digits(r.fuel, 2) << digits(r.tank, 2)
      << money(r.amount, r.decTotal) << money(r.volume, r.decVolume) << money(r.price, r.decPrice)
      << digits(r.durationS, 4) << r.when.toString(QStringLiteral("dd/MM/yy")).toLatin1()
      << r.when.toString(QStringLiteral("hh:mm")).toLatin1() << money(r.totalBefore, 2).rightJustified(11, '0')
      << money(r.totalAfter, 2).rightJustified(11, '0') << fixed(r.attendant, 16, '0') << fixed(r.customer, 16, '0')
      << digits(r.odometer, 8) << "00000"
      << "00000"
      << "00000" << QByteArray::number(r.level);
    QByteArray line;
    for (const QByteArray& x : f)
        line += x + ';';
    return line + "\r\n";
}

QByteArray Responder::recordFile(int kind, int count) const
{
    QByteArray out;
    // Writes every field followed by ';' and ends the line with CR LF.
    auto line = [&out](const QList<QByteArray>& fields) {
        for (const QByteArray& f : fields)
            out += f + ';';
        out += "\r\n";
    };
    // One timestamp, taken when the file is built, serves every configuration line.
    const QByteArray stamp = st_.now().toString(QStringLiteral("dd/MM/yy hh:mm")).toLatin1();
    switch (kind) {
    case 0x01: // configuration: one line per nozzle slot
        line({"DD/MM/AA HH:MM", "Nozzle", "Protocol", "ICom", "Position", "Slot", "Mode", "Hardware", "Tank", "Fuel",
              "Price", "DecTotal", "DecVolume", "TgaType", "TgaMode", "TgaTime"});
        for (int p = 0; p < Station::kPositions; ++p) {
            const Position& pos = st_.positions[static_cast<std::size_t>(p)];
            if (!pos.configured)
                continue;
            const QByteArray addr = Station::positionAddress(p);
            for (int s = 0; s < 4; ++s) {
                const Slot& slot = pos.slots[static_cast<std::size_t>(s)];
                if (slot.nozzle < 1 || slot.nozzle > Station::kNozzles)
                    continue;
                // The price is written with four digits and its decimal comma.
                const int dp = std::clamp(pos.decPrice, 0, 3);
                // With two price decimals, 599 becomes "0599" and then "05,99"; with zero decimals
                // the four digits stay as they are.
                QByteArray price = digits(st_.nozzle(slot.nozzle).prices[0], 4);
                if (dp > 0)
                    price.insert(4 - dp, ',');
                // The mode is "40" for a wireless position. A position without a sensor reports
                // type "00", mode 01 and time 20.
                line({stamp, digits(slot.nozzle, 2), hex2(static_cast<unsigned>(pos.protocol)), addr.mid(1, 1),
                      addr.mid(2, 2), QByteArray::number(s + 1), pos.wireless ? "40" : "00",
                      hex2(static_cast<unsigned>(pos.hardware)), digits(slot.tank, 2), digits(slot.fuel, 2), price,
                      QByteArray::number(pos.decTotal), QByteArray::number(pos.decVolume),
                      pos.sensor ? fixed(pos.sensorType, 2, '0') : QByteArray("00"),
                      digits(pos.sensor ? pos.sensorMode : 1, 2), digits(pos.sensor ? pos.sensorTime : 20, 2)});
            }
        }
        break;
    case 0x02: { // fuellings, oldest first
        out +=
            toWire(QStringLiteral("Registro;Bico;Comb;Tanq;Total;Volume;Preço;Tempo;Data;Hora;Enc Inicial;Enc Final;"
                                  "ID Frentista;ID Cliente;Odômetro;Auth/Info 1;Res./Info 2;Brand/Info 3;Nível;\r\n"));
        // When fuellings are generated, the prebuilt text replaces the station's own records.
        if (generated_.fuellings > 0) {
            out += generatedFuellings_;
            break;
        }
        std::vector<const FuellingRecord*> list;
        for (const auto& [n, r] : st_.fuellings)
            list.push_back(&r);
        // Record numbers wrap at 10000: the oldest is the one right after the write pointer.
        const int wp = st_.writePointer;
        // The sort key is the distance past the write pointer, modulo the record count. With 10000
        // numbers and write pointer 9998, record 9999 has key 1 and record 2 has key 4, so 9999
        // comes first.
        std::sort(list.begin(), list.end(), [wp](const FuellingRecord* a, const FuellingRecord* b) {
            return (a->number - wp + Station::kRecordNumbers) % Station::kRecordNumbers
                   < (b->number - wp + Station::kRecordNumbers) % Station::kRecordNumbers;
        });
        for (const FuellingRecord* r : list)
            out += fuellingLine(*r);
        break;
    }
    case 0x03:
    case 0x06: { // events, or the detailed events of the cloud link; `count` newest
        out += toWire(QStringLiteral("Registro;Versão;Data;Hora;Evento;Info;\r\n"));
        if (kind == 0x03 && generated_.events > 0) {
            out += generatedEvents(count);
            break;
        }
        const auto& list = kind == 0x03 ? st_.events : st_.detailedEvents;
        // A count of 0, or one at least the list size, gives every event; otherwise only the
        // newest count events are listed.
        const std::size_t first = count > 0 && static_cast<std::size_t>(count) < list.size()
                                      ? list.size() - static_cast<std::size_t>(count)
                                      : 0;
        for (std::size_t i = first; i < list.size(); ++i) {
            const EventRecord& e = list[i];
            line({digits(e.number, 6), "01", e.when.toString(QStringLiteral("dd/MM/yy")).toLatin1(),
                  e.when.toString(QStringLiteral("hh:mm:ss")).toLatin1(), e.name, e.info});
        }
        break;
    }
    case 0x04: // identifiers
        out += toWire(QStringLiteral("Posição;ID Cartão;Função;Versão;Controle;Código;Nome;Desconto;Comb. Ctrl.;\r\n"));
        if (generated_.identifiers > 0) {
            out += generatedIdentifiers_;
            break;
        }
        for (const Identifier& id : st_.identifiers)
            line({digits(id.position, 6), id.card, id.function, id.version, id.control, id.code, id.name, id.discount,
                  id.fuelControl});
        break;
    case 0x05: // nozzle codes: no heading, the last field without ';'
        for (int p = 0; p < Station::kPositions; ++p) {
            const Position& pos = st_.positions[static_cast<std::size_t>(p)];
            if (!pos.configured)
                continue;
            const QByteArray addr = Station::positionAddress(p);
            for (int s = 0; s < 4; ++s) {
                const int n = pos.slots[static_cast<std::size_t>(s)].nozzle;
                if (n < 1 || n > Station::kNozzles)
                    continue;
                // Each line is the nozzle, then the three address characters after the first one,
                // with the slot letter joined to the last of them.
                out += digits(n, 2) + ';' + addr.mid(1, 1) + ';' + addr.mid(2, 1) + ';' + addr.mid(3, 1)
                       + static_cast<char>('A' + s) + "\r\n";
            }
        }
        break;
    default: break;
    }
    // Every file, whatever its kind, ends with this line.
    out += "#EndOfFile\r\n";
    return out;
}

} // namespace qln::sim
