/*
 * Simulates a fuel station controller: pump positions with four nozzle slots each, per-nozzle
 * state, numbered fuelling and event records, identifier cards and login state. loadDefault builds
 * a fixed layout and calls syncNozzles, which gives every slotted nozzle a status and prices, then
 * seeds history through pastFuelling and addFuelling. advance drives time: each 100 ms step calls
 * stepNozzle, which moves a nozzle from lift to ready to fuelling to finished through
 * startFuelling and finishFuelling, the latter writing a record. Operator commands return one
 * result character and call syncNozzles after slot changes so nozzle state follows the position
 * table. All randomness comes from rng_ through chance and between, so results depend on the order
 * of calls.
 */
#include "sim/station.h"

#include "sim/wire.h"

#include <algorithm>

namespace qln::sim {

namespace {

// Multiplies by ten n times; n of zero or less gives 1.
std::int64_t pow10(int n)
{
    std::int64_t v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// Listed fuel codes get a fixed price; any other code gets 5000 plus 37 per code, e.g. fuel 4
// gives 5148.
int basePrice(int fuel)
{
    switch (fuel) {
    case 1: return 5899;
    case 2: return 6099;
    case 3: return 6499;
    case 10: return 5799;
    case 13: return 5999;
    case 19: return 3899;
    default: return 5000 + fuel * 37;
    }
}

} // namespace

// 'N' and any unknown character fall through to the default name.
const char* statusName(char c)
{
    switch (c) {
    case 'L': return "free";
    case 'P': return "ready";
    case 'A': return "fuelling";
    case 'C': return "finished";
    case 'E': return "waiting";
    case 'B': return "blocked";
    case 'F': return "failure";
    default: return "not configured";
    }
}

Station::Station(std::uint32_t seed) : rng_(seed)
{ }

// Compares a draw in 0..999999 with ppm, so 250000 is true about one time in four, 0 is never true
// and 1000000 or more is always true.
bool Station::chance(int ppm)
{
    return static_cast<int>(rng_() % 1000000u) < ppm;
}

// Both ends are inclusive; when hi <= lo it returns lo without consuming a draw, which keeps the
// random sequence unchanged.
int Station::between(int lo, int hi)
{
    if (hi <= lo)
        return lo;
    return lo + static_cast<int>(rng_() % static_cast<std::uint32_t>(hi - lo + 1));
}

// Each board holds 16 positions and each connector 4; e.g. board 2, connector 'A', address 1 gives
// 16. Any value out of range gives -1.
int Station::positionIndex(int icom, char connector, int address)
{
    if (icom < 1 || icom > 3 || connector < 'A' || connector > 'D' || address < 1 || address > 4)
        return -1;
    return (icom - 1) * 16 + (connector - 'A') * 4 + (address - 1);
}

// Inverse of positionIndex: p = 5 gives board 5/16 = 0 ('1'), connector (5/4)%4 = 1 ('B') and
// address 5%4 = 1 ('2'). p is not range checked.
QByteArray Station::positionAddress(int p)
{
    QByteArray a = "0";
    a += static_cast<char>('1' + p / 16);
    a += static_cast<char>('A' + (p / 4) % 4);
    a += static_cast<char>('1' + p % 4);
    return a;
}

// Linear scan over configured positions only; the first matching slot wins, and `slot` is written
// only when a match is found.
int Station::positionOf(int n, int* slot) const
{
    if (n < 1 || n > kNozzles)
        return -1;
    for (int p = 0; p < kPositions; ++p) {
        const Position& pos = positions[static_cast<std::size_t>(p)];
        if (!pos.configured)
            continue;
        for (int s = 0; s < 4; ++s) {
            if (pos.slots[static_cast<std::size_t>(s)].nozzle == n) {
                if (slot)
                    *slot = s;
                return p;
            }
        }
    }
    return -1;
}

// Null when the nozzle is in no configured position.
const Position* Station::positionFor(int n) const
{
    const int p = positionOf(n);
    return p < 0 ? nullptr : &positions[static_cast<std::size_t>(p)];
}

// Returns the highest number, not a count: with only nozzles 3 and 7 configured it returns 7.
int Station::nozzleCount() const
{
    for (int n = kNozzles; n >= 1; --n)
        if (configured(n))
            return n;
    return 0;
}

// Nozzles already configured keep their state; nozzles no longer in a slot drop to 'N' with their
// phase and volume cleared, but their totals and prices stay.
void Station::syncNozzles()
{
    for (int n = 1; n <= kNozzles; ++n) {
        Nozzle& z = nozzle(n);
        int slot = 0;
        const int p = positionOf(n, &slot);
        if (p < 0) {
            if (z.status != 'N') {
                z.status = 'N';
                z.phaseMs = 0;
                z.volumeMl = 0;
            }
            continue;
        }
        if (z.status == 'N') {
            z.status = 'L';
            z.phaseMs = 0;
        }
        // Prices are seeded only while the level-0 price is zero, from the slot's fuel: fuel 19
        // gives {3899, 3999, 3949}. A price set to zero later is re-seeded at the next sync.
        if (z.prices[0] == 0) {
            const int base =
                basePrice(positions[static_cast<std::size_t>(p)].slots[static_cast<std::size_t>(slot)].fuel);
            z.prices = {base, base + 100, base + 50};
        }
    }
}

// Widening multiplies; narrowing rounds half up: 12345 from 3 to 2 decimals gives (12345 + 5) / 10
// = 1235.
std::int64_t Station::scale(std::int64_t value, int fromDecimals, int toDecimals)
{
    if (toDecimals >= fromDecimals)
        return value * pow10(toDecimals - fromDecimals);
    const std::int64_t d = pow10(fromDecimals - toDecimals);
    return (value + d / 2) / d;
}

// 20000 ml at price 5899 with decPrice 3: d = 10000, (117980000 + 5000) / 10000 = 11798
// hundredths.
std::int64_t Station::amountFor(std::int64_t volumeMl, int price, int decPrice)
{
    // currency = ml / 1000 * price / 10^decPrice; in hundredths
    const std::int64_t d = 10 * pow10(decPrice);
    return (volumeMl * price + d / 2) / d;
}

// ---------------------------------------------------------------- default

void Station::loadDefault()
{
    // Both arrays are reset so sensor flags, totals and slots from an earlier state do not
    // survive.
    positions = {};
    nozzles = {};
    struct Def {
        const char* address;
        int protocol, hardware, decTotal, decVolume, decPrice;
        bool wireless;
        std::array<std::array<int, 3>, 4> slots; // nozzle, tank, fuel
    };
    // Each row gives address, protocol, hardware, the three decimal counts, the wireless flag and
    // four nozzle/tank/fuel slots; nozzle 0 marks an empty slot. The rows place nozzles 1 to 42 on
    // 15 positions.
    const Def defs[] = {
        {"01A1", 1, 1, 2, 3, 3, false, {{{1, 1, 1}, {2, 2, 2}, {3, 3, 19}, {0, 0, 0}}}},
        {"01A2", 1, 1, 2, 3, 3, false, {{{4, 1, 1}, {5, 2, 2}, {6, 3, 19}, {0, 0, 0}}}},
        {"01B1", 2, 2, 2, 2, 3, false, {{{7, 4, 10}, {8, 5, 13}, {0, 0, 0}, {0, 0, 0}}}},
        {"01B2", 2, 2, 2, 2, 3, false, {{{9, 4, 10}, {10, 5, 13}, {0, 0, 0}, {0, 0, 0}}}},
        {"01C1", 7, 2, 2, 3, 3, false, {{{11, 1, 1}, {12, 2, 2}, {13, 6, 3}, {0, 0, 0}}}},
        {"01C2", 7, 2, 2, 3, 3, false, {{{14, 1, 1}, {15, 2, 2}, {16, 6, 3}, {0, 0, 0}}}},
        {"02A1", 4, 2, 2, 3, 3, false, {{{17, 1, 1}, {18, 2, 2}, {19, 3, 19}, {20, 4, 10}}}},
        {"02A2", 4, 2, 2, 3, 3, false, {{{21, 1, 1}, {22, 2, 2}, {23, 3, 19}, {24, 4, 10}}}},
        {"02B1", 12, 1, 3, 3, 3, false, {{{25, 4, 10}, {26, 5, 13}, {0, 0, 0}, {0, 0, 0}}}},
        {"02B2", 12, 1, 3, 3, 3, false, {{{27, 4, 10}, {28, 5, 13}, {0, 0, 0}, {0, 0, 0}}}},
        {"03A1", 1, 1, 2, 3, 3, true, {{{29, 1, 1}, {30, 2, 2}, {31, 3, 19}, {0, 0, 0}}}},
        {"03A2", 1, 1, 2, 3, 3, true, {{{32, 1, 1}, {33, 2, 2}, {34, 3, 19}, {0, 0, 0}}}},
        {"03B1", 9, 1, 2, 3, 3, false, {{{35, 1, 1}, {36, 2, 2}, {37, 3, 19}, {38, 4, 10}}}},
        {"03C1", 41, 4, 2, 3, 3, false, {{{39, 4, 10}, {40, 5, 13}, {0, 0, 0}, {0, 0, 0}}}},
        {"03C2", 41, 4, 2, 3, 3, false, {{{41, 4, 10}, {42, 5, 13}, {0, 0, 0}, {0, 0, 0}}}},
    };
    for (const Def& d : defs) {
        // The address is read one character at a time: "01A1" gives board 1, connector 'A',
        // address 1, so index 0.
        const int p = positionIndex(d.address[1] - '0', d.address[2], d.address[3] - '0');
        Position& pos = positions[static_cast<std::size_t>(p)];
        pos.configured = true;
        pos.protocol = d.protocol;
        pos.hardware = d.hardware;
        pos.decTotal = d.decTotal;
        pos.decVolume = d.decVolume;
        pos.decPrice = d.decPrice;
        pos.wireless = d.wireless;
        for (int s = 0; s < 4; ++s)
            pos.slots[static_cast<std::size_t>(s)] = {d.slots[static_cast<std::size_t>(s)][0],
                                                      d.slots[static_cast<std::size_t>(s)][1],
                                                      d.slots[static_cast<std::size_t>(s)][2]};
    }
    // An identification sensor on the first position of board 2.
    Position& sensored = positions[16];
    sensored.sensor = true;
    sensored.sensorType = "15";
    sensored.sensorMode = 1;
    sensored.sensorTime = 20;
    // Must run before the totals loop: it is what turns the slotted nozzles from 'N' to free and
    // gives them prices, and the loop below skips 'N'.
    syncNozzles();
    for (int n = 1; n <= kNozzles; ++n) {
        Nozzle& z = nozzle(n);
        if (z.status == 'N')
            continue;
        z.volumeTotal = 100000 + between(0, 9000000);
        // Money total is 5.8 times the volume total: 1000000 gives 5800000.
        z.moneyTotal = z.volumeTotal * 58 / 10;
    }

    identifiers.clear();
    const struct {
        const char* card;
        const char* function;
        const char* code;
        const char* name;
    } ids[] = {
        {"00000000A1B2C301", "27", "00000101", "JOAO SILVA"},
        {"00000000A1B2C302", "27", "00000102", "MARIA SOUZA"},
        {"00000000A1B2C303", "28", "00000103", "PEDRO LIMA"},
        {"00000000A1B2C304", "29", "00000104", "ANA COSTA"},
        {"00000000D4E5F601", "23", "00004001", "TRANSPORTES RIO"},
        {"00000000D4E5F602", "25", "00004002", "FROTA NORTE"},
        {"00000000FF00AA01", "2D", "00000900", "GERENTE"},
    };
    // Identifiers take positions 1 upward in table order, all with the extended version "10".
    int position = 1;
    for (const auto& i : ids) {
        Identifier id;
        id.position = position++;
        id.card = i.card;
        id.function = i.function;
        id.version = "10";
        id.code = i.code;
        id.name = i.name;
        identifiers.push_back(id);
    }

    // Some history: the last twenty fuellings, the five newest still unread.
    fuellings.clear();
    writePointer = 0;
    readPointers.clear();
    const QDateTime t0 = now();
    // Twenty records 420 s apart, the oldest 8400 s before t0 and the newest 420 s before. Nozzles
    // are drawn from 1..42, all configured above, and attendants cycle through the first four
    // identifier cards.
    for (int i = 0; i < 20; ++i) {
        const int n = 1 + static_cast<int>(rng_() % 42u);
        addFuelling(pastFuelling(n, t0.addSecs(-(20 - i) * 420), identifiers[static_cast<std::size_t>(i % 4)].card));
    }
    // With writePointer at 20 after the loop, the common pointer lands on 15.
    readPointers[QByteArray()] = writePointer - 5; // the default of every channel

    events.clear();
    detailedEvents.clear();
    // Both event lists restart their numbering at 1.
    nextEvent = nextDetailedEvent = 1;
    addEvent("Power On", " 00 00 00 00");
    addEvent("MXR C", " 00 00 00 00");
    addEvent("MXR I", " 80 01 02 03");
    addEvent("logged", " 00 00 01 23");
    addEvent("MQTT  C", " 03 00 00 00", true);
    addEvent("MQTT   Pa", " 0A 00 00 00", true);
}

// ---------------------------------------------------------------- living

void Station::advance(std::int64_t ms)
{
    // When not living or for a non-positive ms, nothing happens and the carried remainder is left
    // as it was.
    if (!living || ms <= 0)
        return;
    carryMs_ += ms;
    // A long pause (a suspended host) is not replayed step by step.
    carryMs_ = std::min<std::int64_t>(carryMs_, 60000);
    // A call of 250 ms runs two steps and carries 50 ms. Each step visits configured nozzles in
    // number order, which fixes the order of random draws.
    while (carryMs_ >= kStepMs) {
        carryMs_ -= kStepMs;
        for (int n = 1; n <= kNozzles; ++n)
            if (nozzle(n).status != 'N')
                stepNozzle(n);
    }
}

// Staff are identifiers whose function ends in '7' to '9'; with none, an all-zero card is
// returned.
QByteArray Station::randomAttendant()
{
    std::vector<const Identifier*> staff;
    for (const Identifier& id : identifiers)
        if (id.function.size() == 2 && id.function[1] >= '7' && id.function[1] <= '9')
            staff.push_back(&id);
    if (staff.empty())
        return QByteArray(16, '0');
    return staff[rng_() % staff.size()]->card;
}

// One 100 ms step of a nozzle; 'E', 'B' and any other status stay unchanged.
void Station::stepNozzle(int n)
{
    Nozzle& z = nozzle(n);
    switch (z.status) {
    case 'L':
        // At liftPerStepPpm = 400 a free nozzle is lifted on average once per 2500 steps. The
        // ready phase lasts 1.5 to 4 s and level 0 is chosen 70% of the time.
        if (chance(liftPerStepPpm)) {
            z.status = 'P';
            z.phaseMs = between(1500, 4000);
            z.level = chance(700000) ? 0 : between(1, 2);
            z.attendant = randomAttendant();
            z.customer = QByteArray(16, '0');
            // The loop keeps overwriting, so the customer is the last identifier whose function
            // ends in '3' to '6', not a random one; with none it stays all zeros.
            if (chance(250000)) {
                for (const Identifier& id : identifiers)
                    if (id.function.size() == 2 && id.function[1] >= '3' && id.function[1] <= '6')
                        z.customer = id.card;
            }
            z.card = z.attendant;
            if (chance(50000) && cardReads.size() < 20) {
                // A card the memory does not know was shown at the nozzle.
                cardReads.push_back("0000"
                                    + QByteArray::number(0xA00000000ULL + rng_() % 0xFFFFFF, 16).toUpper().right(12));
            }
        }
        break;
    case 'P':
        z.phaseMs -= kStepMs;
        // When the ready phase runs out, failurePpm decides between a 5 to 15 s failure with an
        // event and a real fuelling.
        if (z.phaseMs <= 0) {
            if (chance(failurePpm)) {
                z.status = 'F';
                z.phaseMs = between(5000, 15000);
                addEvent("Falha Bomba", " 05 " + hex2(static_cast<unsigned>(n)) + " 00 00");
            } else {
                startFuelling(n);
            }
        }
        break;
    case 'A': {
        z.elapsedMs += kStepMs;
        // Volume grows by flow × 100 / 1000 per step, capped at the target: at 500 ml/s a 20000 ml
        // target takes 400 steps. A position that has gone falls back to 3 price decimals.
        z.volumeMl = std::min(z.targetMl, z.volumeMl + z.flowMlPerS * kStepMs / 1000);
        const Position* pos = positionFor(n);
        z.lastValue = amountFor(z.volumeMl, z.prices[static_cast<std::size_t>(z.level)], pos ? pos->decPrice : 3);
        if (z.volumeMl >= z.targetMl)
            finishFuelling(n);
        break;
    }
    // Both phases count down and then free the nozzle.
    case 'C':
    case 'F':
        z.phaseMs -= kStepMs;
        if (z.phaseMs <= 0)
            z.status = 'L';
        break;
    default: break;
    }
}

// Does nothing for a nozzle that is in no slot.
void Station::startFuelling(int n)
{
    Nozzle& z = nozzle(n);
    const Position* pos = positionFor(n);
    if (!pos)
        return;
    if (z.presetType == 0 && z.presetValue > 0) {
        // amount in 10^-decTotal; ml = amount / price
        const std::int64_t price = std::max(1, z.prices[static_cast<std::size_t>(z.level)]);
        // Amount preset: 5000 (50.00 with decTotal 2) at price 5899 with decPrice 3 gives 5000 ×
        // 10^6 / (5899 × 100) = 8476 ml.
        z.targetMl = z.presetValue * pow10(3 + pos->decPrice) / (price * pow10(pos->decTotal));
    } else if (z.presetType == 1 && z.presetValue > 0) {
        // Volume preset: 1000 with decVolume 2 scales to 10000 ml.
        z.targetMl = scale(z.presetValue, pos->decVolume, 3);
    } else {
        z.targetMl = between(5000, 60000);
    }
    // A stored preset also picks the price level, clamped into 0..2; without one the level drawn
    // at the lift stays.
    if (z.presetType >= 0)
        z.level = std::clamp(z.presetLevel, 0, 2);
    // A 10 ml floor keeps a tiny preset from giving a fuelling that never starts.
    z.targetMl = std::max<std::int64_t>(z.targetMl, 10);
    // The preset is consumed by this one fuelling.
    z.presetType = -1;
    z.presetValue = 0;
    z.flowMlPerS = between(250, 700);
    z.volumeMl = 0;
    z.elapsedMs = 0;
    z.lastValue = 0;
    z.status = 'A';
}

// If the nozzle is no longer in a slot, nothing is recorded and its status is left as it was.
void Station::finishFuelling(int n)
{
    Nozzle& z = nozzle(n);
    int slot = 0;
    const int p = positionOf(n, &slot);
    if (p < 0)
        return;
    const Position& pos = positions[static_cast<std::size_t>(p)];
    FuellingRecord r;
    r.nozzle = n;
    r.tank = pos.slots[static_cast<std::size_t>(slot)].tank;
    r.fuel = pos.slots[static_cast<std::size_t>(slot)].fuel;
    r.decTotal = pos.decTotal;
    r.decVolume = pos.decVolume;
    r.decPrice = pos.decPrice;
    r.price = z.prices[static_cast<std::size_t>(std::clamp(z.level, 0, 2))];
    // The amount is computed once in hundredths and then rescaled: 11798 with decTotal 3 becomes
    // 117980.
    const std::int64_t cents = amountFor(z.volumeMl, r.price, r.decPrice);
    r.volume = scale(z.volumeMl, 3, r.decVolume);
    r.amount = scale(cents, 2, r.decTotal);
    r.durationS = static_cast<int>(z.elapsedMs / 1000);
    r.when = now();
    r.totalBefore = z.volumeTotal;
    // Totals are in hundredths of a litre, so 8476 ml adds 847 and the remaining 6 ml are dropped.
    z.volumeTotal += z.volumeMl / 10;
    z.moneyTotal += cents;
    r.totalAfter = z.volumeTotal;
    r.attendant = z.attendant;
    r.customer = z.customer;
    r.level = z.level;
    // An odometer reading is only drawn when a customer card was set.
    if (z.customer != QByteArray(16, '0'))
        r.odometer = between(10000, 400000);
    addFuelling(r);
    // lastValue keeps the final amount for display while the finished phase of 3 to 6 s runs.
    z.lastValue = cents;
    z.volumeMl = 0;
    z.status = 'C';
    z.phaseMs = between(3000, 6000);
    ++fuellingsFinished;
}

// ---------------------------------------------------------------- commands

char Station::setMode(int n, int mode)
{
    // Unconfigured nozzles give '7' and unknown modes '9'; every known mode answers '0' even when
    // the status does not change.
    if (!configured(n))
        return '7';
    Nozzle& z = nozzle(n);
    switch (mode) {
    case 0x01: // free
        if (z.status == 'B' || z.status == 'F')
            z.status = 'L';
        else if (z.status == 'E')
            z.status = 'A';
        return '0';
    // A ready nozzle starts at once, without waiting for its ready phase to run out.
    case 0x02: // authorised
        if (z.status == 'B')
            z.status = 'L';
        else if (z.status == 'P')
            startFuelling(n);
        else if (z.status == 'E')
            z.status = 'A';
        return '0';
    case 0x03: // blocked
        // A running or paused fuelling is first closed into a record; the finished status and
        // phase that sets are then overwritten, so the nozzle stays blocked until mode 1 or 2.
        if (z.status == 'A' || z.status == 'E')
            finishFuelling(n);
        z.status = 'B';
        z.phaseMs = 0;
        return '0';
    case 0x04: // stop
        // Unlike blocking, stopping leaves the nozzle in its finished phase.
        if (z.status == 'A' || z.status == 'E')
            finishFuelling(n);
        return '0';
    case 0x05: // pause
        if (z.status == 'A')
            z.status = 'E';
        return '0';
    case 0x06:
    case 0x07: z.sensorOn = mode == 0x06; return '0';
    case 0x11:
    // Sets wireless for the nozzle's whole position; configured() above guarantees the index is
    // not -1.
    case 0x12: positions[static_cast<std::size_t>(positionOf(n))].wireless = mode == 0x11; return '0';
    default: return '9';
    }
}

char Station::setPrice(int n, int level, int price)
{
    // Checks run in order: unconfigured '7', level outside 0..2 or negative price 'C', running or
    // paused fuelling '8'.
    if (!configured(n))
        return '7';
    if (level < 0 || level > 2 || price < 0)
        return 'C';
    Nozzle& z = nozzle(n);
    if (z.status == 'A' || z.status == 'E')
        return '8';
    z.prices[static_cast<std::size_t>(level)] = price;
    addEvent("Troca Preco", " 01 " + hex2(static_cast<unsigned>(n)) + ' ' + hex2(static_cast<unsigned>(level)) + " 00");
    return '0';
}

char Station::setPreset(int n, int type, std::int64_t value, int level)
{
    // Refused with '8' while fuelling, finished or failed; the preset waits until the next
    // startFuelling.
    if (!configured(n))
        return '7';
    if ((type != 0 && type != 1) || value <= 0 || level < 0 || level > 2)
        return 'C';
    Nozzle& z = nozzle(n);
    if (z.status == 'A' || z.status == 'C' || z.status == 'F')
        return '8';
    z.presetType = type;
    z.presetValue = value;
    z.presetLevel = level;
    return '0';
}

char Station::invert(int a, int b)
{
    // Both numbers must be placed ('7') before equal numbers give 'C'.
    int sa = 0, sb = 0;
    const int pa = positionOf(a, &sa), pb = positionOf(b, &sb);
    if (pa < 0 || pb < 0)
        return '7';
    if (a == b)
        return 'C';
    for (int n : {a, b})
        if (nozzle(n).status == 'A' || nozzle(n).status == 'E')
            return '8';
    // With 3 in slot X and 7 in slot Y, slot X now reads 7 and nozzle(7) holds what nozzle(3)
    // held.
    positions[static_cast<std::size_t>(pa)].slots[static_cast<std::size_t>(sa)].nozzle = b;
    positions[static_cast<std::size_t>(pb)].slots[static_cast<std::size_t>(sb)].nozzle = a;
    // The hoses keep their totals and prices: the numbers move, not the hardware.
    std::swap(nozzle(a), nozzle(b));
    addEvent("Inversao Bicos", " 02 " + hex2(static_cast<unsigned>(a)) + ' ' + hex2(static_cast<unsigned>(b)) + " 00");
    return '0';
}

char Station::unconfigureNozzle(int n)
{
    // Empties the slot and resets the whole nozzle, totals and prices included; the position
    // itself stays configured even when all its slots are empty.
    int slot = 0;
    const int p = positionOf(n, &slot);
    if (p < 0)
        return '7';
    if (nozzle(n).status == 'A' || nozzle(n).status == 'E')
        return '8';
    positions[static_cast<std::size_t>(p)].slots[static_cast<std::size_t>(slot)] = {};
    nozzle(n) = Nozzle{};
    syncNozzles();
    return '0';
}

char Station::writePosition(int p, const Position& cfg)
{
    // All checks run before any change, so a refused write leaves the station as it was.
    if (p < 0 || p >= kPositions)
        return 'C';
    for (int s = 0; s < 4; ++s) {
        const int n = cfg.slots[static_cast<std::size_t>(s)].nozzle;
        if (n == 0)
            continue;
        if (n > kNozzles)
            return '7';
        const int other = positionOf(n);
        // A nozzle already on another position, or repeated earlier in cfg, gives '1' plus the
        // slot index: a clash in the third slot gives '3'.
        if (other >= 0 && other != p)
            return static_cast<char>('1' + s);
        for (int t = 0; t < s; ++t)
            if (cfg.slots[static_cast<std::size_t>(t)].nozzle == n)
                return static_cast<char>('1' + s);
    }
    Position& pos = positions[static_cast<std::size_t>(p)];
    // Nozzles dropped from this position must not be fuelling or paused.
    for (const Slot& old : pos.slots) {
        if (old.nozzle == 0)
            continue;
        const bool kept =
            std::any_of(cfg.slots.begin(), cfg.slots.end(), [&](const Slot& s) { return s.nozzle == old.nozzle; });
        if (!kept && (nozzle(old.nozzle).status == 'A' || nozzle(old.nozzle).status == 'E'))
            return '8';
    }
    // Wireless and sensor fields are left untouched and the link reads as answering. Dropped
    // nozzles keep their data but syncNozzles marks them 'N'.
    pos.configured = true;
    pos.protocol = cfg.protocol;
    pos.hardware = cfg.hardware;
    pos.decTotal = cfg.decTotal;
    pos.decVolume = cfg.decVolume;
    pos.decPrice = cfg.decPrice;
    pos.slots = cfg.slots;
    pos.link = 'R';
    syncNozzles();
    addEvent("Config Bomba",
             " 04 " + hex2(static_cast<unsigned>(p)) + ' ' + hex2(static_cast<unsigned>(cfg.protocol)) + " 00");
    return '0';
}

char Station::removePosition(int p)
{
    // Works on an unconfigured position too, still logging the event.
    if (p < 0 || p >= kPositions)
        return 'C';
    Position& pos = positions[static_cast<std::size_t>(p)];
    for (const Slot& s : pos.slots)
        if (s.nozzle != 0 && (nozzle(s.nozzle).status == 'A' || nozzle(s.nozzle).status == 'E'))
            return '8';
    // Every nozzle in the slots is reset before the position itself, sensor and wireless settings
    // included.
    for (const Slot& s : pos.slots)
        if (s.nozzle >= 1 && s.nozzle <= kNozzles)
            nozzle(s.nozzle) = Nozzle{};
    pos = Position{};
    syncNozzles();
    addEvent("Desconfig Bomba", " 15 " + hex2(static_cast<unsigned>(p)) + " 00 00");
    return '0';
}

void Station::clearConfiguration()
{
    // Unlike removePosition, no running fuelling can refuse this; totals and prices of every
    // nozzle are lost.
    positions = {};
    nozzles = {};
    syncNozzles();
    addEvent("Limpa Config", " 16 00 00 00");
}

void Station::certificateBlock(int offset, const QByteArray& block)
{
    // Offset 0 starts a new upload and discards earlier blocks; the same offset sent twice keeps
    // the last block.
    if (offset == 0)
        certificateBlocks.clear();
    certificateBlocks[offset] = block;
}

char Station::login()
{
    // For this family a login succeeds only after certificate text was received or while already
    // logged in; the flag is then cleared.
    if (family == Family::Orvanel) {
        if (!certificateText && !loggedIn)
            return 'D';
        certificateText = false;
        loggedIn = true;
        // The certificate date is set two years ahead in dd/MM/yy form.
        certificateDate = now().date().addYears(2).toString(QStringLiteral("dd/MM/yy")).toLatin1();
        addEvent("logged", " 00 00 01 23");
        return '0';
    }
    QByteArray body;
    // Blocks are joined from offsets 0, 16, ..., 240 and the join stops at the first gap, so any
    // missing block leaves the body short and the login fails.
    for (int off = 0; off < 256; off += 16) {
        const auto it = certificateBlocks.find(off);
        if (it == certificateBlocks.end())
            break;
        body += it->second;
    }
    // Blocks are dropped whatever the result, so each login needs a fresh upload.
    certificateBlocks.clear();
    const bool complete = body.size() == 256;
    const bool blank = body == QByteArray(256, 'U');
    if (!complete || blank)
        return 'D';
    // A non-empty accepted body restricts logins to it, and while locked only the locked body is
    // taken.
    if (!acceptedCertificate.isEmpty() && body != acceptedCertificate)
        return 'D';
    if (locked && !lockedCertificate.isEmpty() && body != lockedCertificate)
        return 'D';
    loggedIn = true;
    loggedInCertificate = body;
    certificateDate = now().date().addYears(2).toString(QStringLiteral("dd/MM/yy")).toLatin1();
    addEvent("logged", " 00 00 01 23");
    return '0';
}

char Station::logoff()
{
    // Logging off also releases any lock and its body.
    certificateBlocks.clear();
    certificateText = false;
    loggedIn = false;
    locked = false;
    lockedCertificate.clear();
    certificateDate = "00/00/00";
    addEvent("logoff", " 00 00 00 00");
    return '0';
}

char Station::lock(bool on)
{
    // Locking keeps the body of the last login out of all others' reach until unlock or logoff.
    if (!loggedIn)
        return 'D';
    locked = on;
    lockedCertificate = on ? loggedInCertificate : QByteArray();
    return '0';
}

void Station::setEmulatedProtocol(int p)
{
    // Clamps into 0..3 (7 becomes 3), clears bits 12 to 14 and sets at most one: 1 sets bit 14, 2
    // bit 12, 3 bit 13, 0 none.
    emulatedProtocol = std::clamp(p, 0, 3);
    features &= ~((1u << 12) | (1u << 13) | (1u << 14));
    if (emulatedProtocol == 1)
        features |= 1u << 14;
    else if (emulatedProtocol == 2)
        features |= 1u << 12;
    else if (emulatedProtocol == 3)
        features |= 1u << 13;
}

bool Station::applySetting(int code)
{
    // Each entry pairs a setting code with a clearing code for one feature bit: 0xCA sets bit 3
    // and 0xCB clears it. Bits 12 to 14 are changed only through setEmulatedProtocol.
    struct Bit {
        int on, off, bit;
    };
    // Feature switches: code that sets the bit, code that clears it.
    static const Bit bits[] = {
        {0xCC, 0xCD, 0}, {0xCA, 0xCB, 3}, {0xB9, 0xBA, 4},  {0xBC, 0xBD, 5},  {0xB7, 0xB8, 6},  {0xB5, 0xB6, 7},
        {0xB4, 0xB2, 8}, {0xAD, 0xAC, 9}, {0xAA, 0xAB, 10}, {0xA7, 0xA6, 11}, {0xB1, 0xB0, 15}, {0xC9, 0xC8, 17},
    };
    switch (code) {
    case 0xA0: setEmulatedProtocol(0); return true;
    case 0xA1: setEmulatedProtocol(1); return true;
    case 0xA2: setEmulatedProtocol(2); return true;
    case 0xA3: setEmulatedProtocol(3); return true;
    case 0xA9: // wireless pairing mode on
    case 0xA8: // wireless pairing mode off
    case 0x5A: // switch the equipment off
    case 0x5B: // restart
        // These codes are accepted without changing any state.
        return true;
    default: break;
    }
    for (const Bit& b : bits) {
        if (code == b.on) {
            features |= 1u << b.bit;
            return true;
        }
        if (code == b.off) {
            features &= ~(1u << b.bit);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- records

int Station::readPointer(const QByteArray& channel) const
{
    // The channel's own pointer is used first, then the common one under the empty key, then
    // writePointer, which means nothing unread.
    auto it = readPointers.find(channel);
    if (it == readPointers.end())
        it = readPointers.find(QByteArray());
    const int v = it == readPointers.end() ? writePointer : it->second;
    // Wraps into 0..9999 even for negative values: -3 gives 9997.
    return ((v % kRecordNumbers) + kRecordNumbers) % kRecordNumbers;
}

void Station::setReadPointer(const QByteArray& channel, int value)
{
    // 10000 is stored as 0.
    readPointers[channel] = ((value % kRecordNumbers) + kRecordNumbers) % kRecordNumbers;
}

const FuellingRecord* Station::pendingRecord(const QByteArray& channel) const
{
    // Equal pointers mean nothing unread; a pointer on a number with no stored record also gives
    // null.
    const int rp = readPointer(channel);
    if (rp == writePointer)
        return nullptr;
    const auto it = fuellings.find(rp);
    return it == fuellings.end() ? nullptr : &it->second;
}

int Station::advanceReadPointer(const QByteArray& channel)
{
    // The pointer only moves past a record that exists, and the channel always gets its own entry,
    // so a channel that used the common pointer keeps its own from then on.
    int rp = readPointer(channel);
    if (pendingRecord(channel))
        rp = (rp + 1) % kRecordNumbers;
    setReadPointer(channel, rp);
    return rp;
}

FuellingRecord Station::pastFuelling(int n, const QDateTime& when, const QByteArray& attendant)
{
    // A nozzle in no slot yields a record with tank and fuel 0 and the default decimal counts.
    int slot = 0;
    const int p = positionOf(n, &slot);
    FuellingRecord r;
    r.nozzle = n;
    if (p >= 0) {
        const Position& pos = positions[static_cast<std::size_t>(p)];
        r.tank = pos.slots[static_cast<std::size_t>(slot)].tank;
        r.fuel = pos.slots[static_cast<std::size_t>(slot)].fuel;
        r.decTotal = pos.decTotal;
        r.decVolume = pos.decVolume;
        r.decPrice = pos.decPrice;
    }
    Nozzle& z = nozzle(n);
    r.price = z.prices[0];
    const std::int64_t ml = between(5000, 60000);
    const std::int64_t cents = amountFor(ml, r.price, r.decPrice);
    r.volume = scale(ml, 3, r.decVolume);
    r.amount = scale(cents, 2, r.decTotal);
    // Duration assumes 500 ml/s: 30000 ml gives 61 s.
    r.durationS = static_cast<int>(ml / 500) + 1;
    r.when = when;
    r.totalBefore = z.volumeTotal;
    z.volumeTotal += ml / 10;
    z.moneyTotal += cents;
    r.totalAfter = z.volumeTotal;
    // An empty attendant keeps the all-zero default card.
    if (!attendant.isEmpty())
        r.attendant = attendant;
    return r;
}

int Station::unreadFuellings(const QByteArray& channel) const
{
    // Write 3 and read 9998 give (3 - 9998 + 10000) % 10000 = 5 unread.
    return (writePointer - readPointer(channel) + kRecordNumbers) % kRecordNumbers;
}

int Station::addFuellings(int count)
{
    const int first = writePointer;
    // The memory numbers records modulo 10000: the write pointer must not
    // come round to a read pointer, or the unread records would look read.
    int room = kRecordNumbers - 1 - unreadFuellings(QByteArray());
    for (const auto& [channel, pointer] : readPointers)
        room = std::min(room, kRecordNumbers - 1 - unreadFuellings(channel));
    count = std::clamp(count, 0, std::max(room, 0));
    // A channel that reads by the common pointer keeps it where it is.
    if (!readPointers.contains(QByteArray()))
        readPointers[QByteArray()] = writePointer;
    std::vector<int> nozzles;
    for (int n = 1; n <= kNozzles; ++n)
        if (configured(n))
            nozzles.push_back(n);
    // With nothing configured nozzle 1 is used, giving records with tank and fuel 0.
    if (nozzles.empty())
        nozzles.push_back(1);
    const QDateTime t = now();
    for (int i = 0; i < count; ++i) {
        const int n = nozzles[static_cast<std::size_t>(i) % nozzles.size()];
        // Records are one minute apart, the last one minute before now.
        addFuelling(pastFuelling(n, t.addSecs(-(count - i) * 60), {}));
    }
    return first;
}

FuellingRecord& Station::addFuelling(FuellingRecord r)
{
    // The record takes the current write number, which then wraps at 10000; a record with the same
    // number is overwritten, so the map never holds more than 10000.
    r.number = writePointer;
    writePointer = (writePointer + 1) % kRecordNumbers;
    FuellingRecord& stored = fuellings[r.number];
    stored = std::move(r);
    return stored;
}

void Station::addEvent(const QByteArray& name, const QByteArray& info, bool detailed)
{
    // Plain and detailed events keep separate lists and counters.
    auto& list = detailed ? detailedEvents : events;
    int& next = detailed ? nextDetailedEvent : nextEvent;
    list.push_back(EventRecord{next, now(), name.left(25), info});
    // Numbers run 1 to 999999 and then start again at 1, since 999999 % 999999 + 1 = 1.
    next = next % 999999 + 1;
    // Each list keeps at most 5000 events, dropping the oldest first.
    while (list.size() > 5000)
        list.pop_front();
}

// ---------------------------------------------------------------- identifiers

const Identifier* Station::identifierAt(int position) const
{
    // Linear search; null when no identifier holds the position.
    for (const Identifier& id : identifiers)
        if (id.position == position)
            return &id;
    return nullptr;
}

char Station::writeIdentifier(Identifier id)
{
    // A known card is replaced in place and keeps its position; a new card takes the lowest free
    // position, e.g. 3 when 1, 2 and 4 are taken, and the list is re-sorted by position.
    if (id.card.size() != 16 || id.function.size() != 2)
        return 'C';
    for (Identifier& old : identifiers) {
        if (old.card == id.card) {
            id.position = old.position;
            old = id;
            return '0';
        }
    }
    if (identifiers.size() >= 5000)
        return 'C';
    int position = 1;
    while (identifierAt(position))
        ++position;
    id.position = position;
    identifiers.push_back(id);
    std::sort(identifiers.begin(), identifiers.end(),
              [](const Identifier& a, const Identifier& b) { return a.position < b.position; });
    return '0';
}

char Station::deleteIdentifier(int position, const QByteArray& card)
{
    // 'B' when no identifier holds the position and 'A' when the card does not match; only the
    // first identifier at that position is checked.
    for (auto it = identifiers.begin(); it != identifiers.end(); ++it) {
        if (it->position != position)
            continue;
        if (it->card != card)
            return 'A';
        identifiers.erase(it);
        return '0';
    }
    return 'B';
}

} // namespace qln::sim
