/*
 * Simulates the wireless network server behind the concentrator's tunnel. answer() checks the
 * server address byte, counts the command and hands it by command code to a handler, which reads
 * or changes the device list and returns the reply payloads in the order they leave. network()
 * builds the device list from the Station's wireless positions on first use, unless loadDefault
 * ran earlier. Each listing nudges every device's signal force and quality by a random step.
 * Server messages are wrapped by tunnelPayload, while the new-network-id command returns the
 * concentrator's own result payload instead. Firmware blocks collect in the public firmware
 * receiver, which can also inject refusal, silence and lateness faults.
 */
#include "sim/wireless_server.h"

#include "sim/station.h"
#include "sim/wire.h"

#include <algorithm>

namespace qln::sim {

namespace {

// Kind byte of a server message: records pushed after a listing, answers to a request, and bare
// acknowledgements.
constexpr int kKindPushed = 0x20;
constexpr int kKindAnswer = 0x21;
constexpr int kKindAck = 0x06;
// Highest child offset freeAddressUnder tries: children of a parent take base+1 through base+25 of
// the parent's high byte.
constexpr int kChildren = 25;

// Byte i of d as unsigned, or 0 when i is out of range, so short messages read as if zero-filled;
// for example at("\x10", 3) is 0.
std::uint8_t at(QByteArrayView d, qsizetype i)
{
    return i >= 0 && i < d.size() ? static_cast<std::uint8_t>(d[i]) : std::uint8_t{0};
}

// The concentrator's own result payload for the tunnel command 0x23.
QByteArray concentratorResult(char r)
{
    // "23", then '0' for success or '1' otherwise, then the result character itself: 'D' gives
    // "231D" and '0' gives "2300".
    QByteArray p = "23";
    p += r == '0' ? '0' : '1';
    p += r;
    return p;
}

// Five fixed bytes followed by the low 24 bits of tail, high byte first, so macOf(0x030201) ends
// 03 02 01.
std::array<std::uint8_t, 8> macOf(std::uint32_t tail)
{
    // Locally administered addresses: no maker's prefix.
    return {0x02,
            0x5A,
            0x3C,
            0x11,
            0xE0,
            static_cast<std::uint8_t>(tail >> 16),
            static_cast<std::uint8_t>(tail >> 8),
            static_cast<std::uint8_t>(tail)};
}

} // namespace

WirelessServer::WirelessServer(Station& station, std::uint32_t seed) : st_(station), rng_(seed)
{ }

// Every lookup and listing goes through here, so the default network is built from the station's
// state at the first command; calling loadDefault again rebuilds it and discards changes.
std::vector<WirelessDevice>& WirelessServer::network()
{
    if (!loaded_)
        loadDefault();
    return devices_;
}

void WirelessServer::loadDefault()
{
    // Set first so that later network() calls keep this list, together with whatever commands
    // change in it.
    loaded_ = true;
    devices_.clear();
    // The board that serves the station's wireless positions: its pump is
    // the positions' channel and its wireless slots their addresses.
    WirelessDevice board;
    board.socket = 0;
    board.kind = 0x01; // a pump board: none of the repeater or client bits
    board.address = 0x0001;
    board.parent = 0x0000;
    board.mac = macOf(0x030201);
    board.version = 0x17;
    board.detector = 0x12;
    board.force = 13;
    board.quality = 11;
    // The first configured wireless position fixes the board's pump (positions 0..3 are pump 1,
    // 4..7 pump 2), and only positions of that same group set nozzle slots: positions 5 and 6 give
    // pump 2 with slots 1 and 2, while a position 9 is skipped; with no wireless position the pump
    // stays 0.
    for (int p = 0; p < Station::kPositions; ++p) {
        if (!st_.positions[static_cast<std::size_t>(p)].configured
            || !st_.positions[static_cast<std::size_t>(p)].wireless)
            continue;
        if (board.pump == 0)
            board.pump = static_cast<std::uint8_t>(p / 4 + 1);
        if (p / 4 + 1 == board.pump) {
            board.nozzleFlags[static_cast<std::size_t>(p % 4)] = 1;
            board.nozzleVersions[static_cast<std::size_t>(p % 4)] = 0x21;
        }
    }
    devices_.push_back(board);

    WirelessDevice repeater;
    repeater.socket = 2;
    repeater.kind = 0x04;
    repeater.address = 0x0100;
    repeater.mac = macOf(0x0A0001);
    repeater.version = 0x18;
    repeater.force = 14;
    repeater.quality = 14;
    devices_.push_back(repeater);

    // Copies the repeater's kind and version, then becomes its child.
    WirelessDevice far = repeater;
    far.socket = 3;
    far.address = 0x0900;
    far.parent = 0x0100;
    far.mac = macOf(0x0A0002);
    far.force = 8;
    far.quality = 9;
    devices_.push_back(far);

    // A second pump board under the first repeater, with pump 10 and no nozzle flags.
    WirelessDevice second;
    second.socket = 5;
    second.kind = 0x01;
    second.address = 0x0101;
    second.parent = 0x0100;
    second.mac = macOf(0x030202);
    second.version = 0x16;
    second.pump = 10;
    second.force = 6;
    second.quality = 7;
    devices_.push_back(second);

    WirelessDevice terminal;
    terminal.socket = 6;
    terminal.kind = 0x10;
    terminal.address = 0x0102;
    terminal.parent = 0x0100;
    terminal.mac = macOf(0x050001);
    terminal.version = 0x13;
    terminal.force = 10;
    terminal.quality = 12;
    devices_.push_back(terminal);
}

QByteArray WirelessServer::tunnelPayload(int kind, int command, QByteArrayView data)
{
    // Bytes are source, kind, command, a one-byte data length, the data, then sum8 of everything
    // before; an ack for command 0x02 is 11 06 02 00 plus checksum 0x19, giving "1B5F1106020019".
    QByteArray msg;
    msg += static_cast<char>(0x11); // the server answers as source 0x11
    msg += static_cast<char>(kind);
    msg += static_cast<char>(command);
    msg += static_cast<char>(data.size());
    msg += data;
    msg += static_cast<char>(sum8(msg));
    return "1B5F" + hexBytes(msg);
}

// Returns a pointer into devices_, valid only until a device is erased or the list is rebuilt.
WirelessDevice* WirelessServer::deviceAt(std::uint16_t address)
{
    for (WirelessDevice& d : network()) {
        if (d.address == address)
            return &d;
    }
    return nullptr;
}

WirelessDevice* WirelessServer::deviceInSocket(int socket)
{
    for (WirelessDevice& d : network()) {
        if (d.socket == socket)
            return &d;
    }
    return nullptr;
}

// Eight bytes: device count, network state, channel, a fixed byte, the station's network id,
// channel option, server version, then a zero.
QByteArray WirelessServer::headerData() const
{
    QByteArray h;
    h += static_cast<char>(devices_.size());
    h += static_cast<char>(networkState);
    h += static_cast<char>(channel);
    h += static_cast<char>(0xDA);
    h += static_cast<char>(st_.networkId);
    h += static_cast<char>(channelOption);
    h += static_cast<char>(version);
    h += '\0';
    return h;
}

QByteArray WirelessServer::recordData(const WirelessDevice& d) const
{
    QByteArray r;
    r += static_cast<char>(d.socket);
    r += static_cast<char>(d.kind);
    // Force in the high nibble and quality in the low: 14 and 14 give 0xEE.
    r += static_cast<char>((d.force << 4) | d.quality);
    r += static_cast<char>(d.address >> 8);
    r += static_cast<char>(d.address & 0xFF);
    r += static_cast<char>(d.parent >> 8);
    r += static_cast<char>(d.parent & 0xFF);
    for (std::uint8_t b : d.mac)
        r += static_cast<char>(b);
    r += static_cast<char>(d.version);
    r += static_cast<char>(d.pump);
    for (std::uint8_t f : d.nozzleFlags)
        r += static_cast<char>(f);
    r += static_cast<char>(4); // four nozzle version bytes
    for (std::uint8_t v : d.nozzleVersions)
        r += static_cast<char>(v);
    r += static_cast<char>(3); // a trailing block of three: the detector's version first
    r += static_cast<char>(d.detector);
    r += QByteArray(3, '\0');
    r += static_cast<char>(d.lock);
    return r; // 32 bytes; the lock state is byte 31
}

// Each value moves by -1, 0 or +1 and stays within 2..15; a fixed seed makes the drift sequence
// repeat from run to run.
void WirelessServer::drift()
{
    std::uniform_int_distribution<int> step(-1, 1);
    for (WirelessDevice& d : network()) {
        d.force = std::clamp(d.force + step(rng_), 2, 15);
        d.quality = std::clamp(d.quality + step(rng_), 2, 15);
    }
}

// Children share the parent's high byte: under 0x0100 the candidates are 0x0101..0x0119, and with
// 0x0101 and 0x0102 taken the result is 0x0103; 0 means all 25 are in use.
std::uint16_t WirelessServer::freeAddressUnder(std::uint16_t parent) const
{
    const std::uint16_t base = parent & 0xFF00;
    for (int k = 1; k <= kChildren; ++k) {
        const auto a = static_cast<std::uint16_t>(base + k);
        if (std::none_of(devices_.begin(), devices_.end(), [a](const WirelessDevice& d) { return d.address == a; }))
            return a;
    }
    return 0;
}

WirelessServer::Payloads WirelessServer::plainList()
{
    // Fills devices_ before drift and before the header reads its size.
    network();
    drift();
    Payloads out{tunnelPayload(kKindAnswer, 0x03, headerData())};
    for (const WirelessDevice& d : devices_)
        out.push_back(tunnelPayload(kKindPushed, 0x03, recordData(d)));
    return out;
}

WirelessServer::Payloads WirelessServer::answer(QByteArrayView b)
{
    // Cleared first so that only a boot step reports lateness; every other command, rejected ones
    // included, reports 0.
    lastLateMs_ = 0;
    if (b.size() < 3 || at(b, 0) != 0x10)
        return {};
    const int command = at(b, 1);
    // Data is everything after the length byte, whatever that byte says.
    const QByteArrayView data = b.sliced(3);
    // Counted before dispatch, so commands without an answer count too; messages for another
    // server address do not.
    ++commands;
    network();
    switch (command) {
    case 0x00: { // identify
        // Each nibble of the version as one digit: 0x25 gives "MXR_V2.5".
        QByteArray id = "MXR_V";
        id += hex2(version >> 4).right(1);
        id += '.';
        id += hex2(version & 0x0F).right(1);
        return {tunnelPayload(kKindAnswer, 0x00, id)};
    }
    case 0x01: { // new network id: the concentrator answers
        if (data.isEmpty())
            return {concentratorResult('C')};
        if (!st_.writesAllowed())
            return {concentratorResult('D')};
        const int id = at(data, 0);
        // For example, 0x05 is stored as 0xC5, while 0x31 is stored as it is.
        st_.networkId = id < 0x10 ? 0xC0 | id : id; // a bare digit names "DACx"
        return {concentratorResult('0')};
    }
    case 0x02: { // operating channel by hand, or 0xFF automatic
        // A missing byte reads as 0 and so falls in neither branch; out-of-range channels change
        // nothing but are still acknowledged.
        const int c = at(data, 0);
        if (c == 0xFF) {
            channelOption = 0xFF;
        } else if (c >= 11 && c <= 26) {
            channel = c;
            channelOption = c;
        }
        return {tunnelPayload(kKindAck, 0x02, {})};
    }
    case 0x03: return list(data);
    case 0x04: return configureBoard(data);
    case 0x14: return moveOrLock(data);
    case 0x15: return frequencySettings(data);
    case 0xFF: return forward(data);
    // Lateness is read from the receiver, so a fault set there delays every boot step's answer.
    case 0xB1: lastLateMs_ = firmware.lateMs; return bootTransfer(data);
    default: // acknowledgements and firmware blocks: nothing to say
        return {};
    }
}

WirelessServer::Payloads WirelessServer::bootTransfer(QByteArrayView data)
{
    FirmwareReceiver& f = firmware;
    if (data.size() < 2)
        return {};
    const int step = at(data, 0);
    // The answer echoes the step with 0x0F when accepted and 0x0E when refused.
    const auto answer = [step](bool ok) {
        const char body[] = {static_cast<char>(step), static_cast<char>(ok ? 0x0F : 0x0E)};
        return Payloads{tunnelPayload(kKindAnswer, 0xB1, QByteArrayView(body, 2))};
    };
    switch (step) {
    case 0x02: // start: the image memory is emptied
        // Only the image is emptied: the block count and the once-only fault flags carry on across
        // restarts, so fault numbers keep counting from the first transfer.
        f.started = true;
        f.ended = false;
        f.targetType = at(data, 1);
        f.records.clear();
        return answer(true);
    case 0x01: { // type, tag (4), data (32) [, check byte]
        // Counted before any check, so refused, short and resent blocks all advance the numbering
        // that the faults use.
        ++f.blocks;
        if (!f.started || data.size() < 2 + 36)
            return answer(false);
        // The record is 36 bytes from offset 2 (a 4-byte tag and 32 data bytes); an optional check
        // byte at 38 is the sum over those 36 bytes only.
        const QByteArrayView record = data.sliced(2, 36);
        if (data.size() >= 2 + 37) {
            ++f.withCheckByte;
            if (sum8(record) != at(data, 38)) {
                ++f.badChecks;
                return answer(false);
            }
        }
        // With refuseBlock 3 and refuseAlways, blocks 3, 4 and so on are refused; without
        // refuseAlways, block 3 alone is refused, and its resend, counted as block 4, is accepted.
        if (f.refuseAlways && f.refuseBlock > 0 && f.blocks >= f.refuseBlock)
            return answer(false);
        if (f.refuseBlock == f.blocks && !f.refusedOnce) {
            f.refusedOnce = true;
            return answer(false);
        }
        // A block sent again (its answer was lost) replaces itself.
        const qsizetype n = f.records.size();
        // Only the most recent record is compared by tag, so a resend replaces the last record and
        // nothing older.
        if (n >= 36 && QByteArrayView(f.records).sliced(n - 36, 4) == record.first(4))
            f.records.truncate(n - 36);
        f.records += record;
        // The block is stored but gets no answer, so the sender's retry arrives as a resend and
        // replaces it.
        if (f.silentBlock == f.blocks && !f.silentOnce) {
            f.silentOnce = true;
            return {};
        }
        return answer(true);
    }
    case 0x04:
        // The end is accepted only after a start, and onEnded runs only then.
        f.ended = f.started;
        if (f.ended && f.onEnded)
            f.onEnded();
        return answer(f.started);
    default: return {};
    }
}

WirelessServer::Payloads WirelessServer::list(QByteArrayView data)
{
    // A two-byte request whose second byte is 0xB5 clears the white list and is only acknowledged.
    if (data.size() == 2 && at(data, 1) == 0xB5) {
        whiteListCleared = true;
        return {tunnelPayload(kKindAck, 0x03, {})};
    }
    // The one-byte form (servers before 1.7) is answered with the header and
    // the records pushed after it.
    if (data.size() == 1)
        return plainList();
    if (data.size() < 3)
        return {};
    // In the three-byte form, a third byte of 0xFF asks for the header with a drift step; any
    // other value is a socket index, read without drift.
    if (at(data, 2) == 0xFF) {
        drift();
        return {tunnelPayload(kKindAnswer, 0x03, headerData())};
    }
    const int socket = at(data, 2);
    if (const WirelessDevice* d = deviceInSocket(socket))
        return {tunnelPayload(kKindPushed, 0x03, recordData(*d))};
    // An unknown socket is answered with the socket and a zero: socket 9 gives data 09 00.
    const char empty[] = {static_cast<char>(socket), 0};
    return {tunnelPayload(kKindPushed, 0x03, QByteArrayView(empty, sizeof empty))};
}

WirelessServer::Payloads WirelessServer::configureBoard(QByteArrayView data)
{
    // index, pump (255 forgets it), enabled flags of the four addresses, four
    // zero bytes, the hardware code.
    if (data.size() >= 11) {
        // Acts only on a pump board in the given socket; short data or any other socket changes
        // nothing, yet the same one-byte zero answer is sent. Pump 255 clears the pump and all
        // four flags, and any nonzero flag byte is stored as 1.
        if (WirelessDevice* d = deviceInSocket(at(data, 0)); d && d->kind == 0x01) {
            const int pump = at(data, 1);
            d->pump = static_cast<std::uint8_t>(pump == 255 ? 0 : pump);
            for (int n = 0; n < 4; ++n)
                d->nozzleFlags[static_cast<std::size_t>(n)] = pump == 255 ? 0 : (at(data, 2 + n) ? 1 : 0);
        }
    }
    return {tunnelPayload(kKindAnswer, 0x04, QByteArrayView("\0", 1))};
}

WirelessServer::Payloads WirelessServer::moveOrLock(QByteArrayView data)
{
    // The lock form carries the address high byte first and a lock value capped at 2 (7 is stored
    // as 2); the soft-reset form is only counted, and every form is acknowledged.
    if (data.size() >= 6 && at(data, 0) == 0x05 && at(data, 1) == 0xF3 && at(data, 2) == 0xAF) {
        const auto address = static_cast<std::uint16_t>((at(data, 3) << 8) | at(data, 4));
        if (WirelessDevice* d = deviceAt(address))
            d->lock = std::min<std::uint8_t>(at(data, 5), 2);
    } else if (data.size() >= 10 && at(data, 0) == 0x09 && at(data, 1) == 0xF3 && at(data, 2) == 0xB0) {
        ++softResets;
    }
    return {tunnelPayload(kKindAck, 0x14, {})};
}

WirelessServer::Payloads WirelessServer::frequencySettings(QByteArrayView data)
{
    // 0x16 reads the settings, with the defaults giving FE 01 00 03; 0x17 with 0x10 and a fifth
    // byte sets attempts, while 0x17 with four bytes sets the auto mode; other forms are
    // acknowledged without change.
    if (data.size() < 3 || at(data, 0) != 0xFE || at(data, 1) != 0xFF)
        return {};
    if (at(data, 2) == 0x16) {
        const char f[] = {static_cast<char>(0xFE), static_cast<char>(autoMode), 0, static_cast<char>(attempts)};
        return {tunnelPayload(kKindAnswer, 0x15, QByteArrayView(f, sizeof f))};
    }
    if (at(data, 2) == 0x17 && data.size() == 5 && at(data, 3) == 0x10)
        attempts = at(data, 4);
    else if (at(data, 2) == 0x17 && data.size() == 4)
        autoMode = at(data, 3);
    return {tunnelPayload(kKindAck, 0x15, {})};
}

WirelessServer::Payloads WirelessServer::forward(QByteArrayView data)
{
    if (data.size() == 16 && at(data, 1) == 0xEF && at(data, 2) == 0x50 && at(data, 3) == 0x02) {
        // A new parent: the device takes the first free address under it.
        const auto address = static_cast<std::uint16_t>(at(data, 4) | (at(data, 5) << 8));
        const auto parent = static_cast<std::uint16_t>(at(data, 6) | (at(data, 7) << 8));
        if (WirelessDevice* d = deviceAt(address)) {
            d->parent = parent;
            if (d->kind != 0x04) {
                if (const std::uint16_t a = freeAddressUnder(parent))
                    d->address = a;
            }
        }
    } else if (data.size() == 5 && at(data, 1) == 0xED && at(data, 2) == 0x43 && at(data, 3) == 0x04) {
        // Moved (or expelled) to another network: it leaves this one.
        const int socket = at(data, 0);
        // Removes every device in that socket, which invalidates pointers taken earlier from
        // deviceAt or deviceInSocket.
        devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                      [socket](const WirelessDevice& d) { return d.socket == socket; }),
                       devices_.end());
    }
    return {tunnelPayload(kKindAck, 0xFF, {})};
}

} // namespace qln::sim
