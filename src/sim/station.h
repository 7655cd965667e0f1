#pragma once
// The simulated station: 48 pump positions on three interface boards, 99
// nozzles, prices and totals, the identifier memory, the fuelling and event
// records with their read pointers, and the device's own settings. It lives
// in simulated time: `advance()` moves it on in fixed 100 ms steps drawn from
// a seeded generator, so a seed always gives the same station history.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace qln::sim {

enum class Family { Quillon, Orvanel };

struct Slot {
    int nozzle = 0; // 0 = empty slot
    int tank = 0;
    int fuel = 0;
};

struct Position {
    bool configured = false;
    int protocol = 0;
    int hardware = 1;
    int decTotal = 2, decVolume = 3, decPrice = 3;
    std::array<Slot, 4> slots{};
    bool wireless = false;
    bool sensor = false;
    QByteArray sensorType = "15";
    int sensorMode = 1;
    int sensorTime = 20;
    // Link state reported by the diagnostics: 'R' answering, 'F' failing,
    // '!' not enabled. Reported in lower case for a wireless position.
    char link = 'R';
    int signal = 12;  // 0..15
    int quality = 13; // 0..15
};

struct Nozzle {
    // 'N' not configured, 'L' free, 'P' ready, 'A' fuelling, 'C' finished,
    // 'E' waiting (paused), 'B' blocked, 'F' failure.
    char status = 'N';
    std::array<int, 3> prices{0, 0, 0}; // unit price digits, price decimals of the position
    std::int64_t volumeTotal = 0;       // hundredths of a litre
    std::int64_t moneyTotal = 0;        // hundredths of the currency
    bool sensorOn = true;
    QByteArray card = QByteArray(16, '0'); // last identifier seen at the nozzle
    std::int64_t lastValue = 0;            // value of the last or running fuelling, hundredths

    // preset for the next fuelling: type 0 amount, 1 volume; value in field digits
    int presetType = -1;
    std::int64_t presetValue = 0;
    int presetLevel = 0;

    // the running phase
    std::int64_t phaseMs = 0;
    std::int64_t volumeMl = 0;
    std::int64_t targetMl = 0;
    std::int64_t flowMlPerS = 0;
    std::int64_t elapsedMs = 0;
    int level = 0;
    QByteArray attendant = QByteArray(16, '0');
    QByteArray customer = QByteArray(16, '0');
};

struct FuellingRecord {
    int number = 0;
    int nozzle = 0;
    int tank = 0;
    int fuel = 0;
    std::int64_t amount = 0; // total, in 10^-decTotal
    std::int64_t volume = 0; // in 10^-decVolume
    int price = 0;           // in 10^-decPrice
    int decTotal = 2, decVolume = 3, decPrice = 3;
    int durationS = 0;
    QDateTime when;
    std::int64_t totalBefore = 0, totalAfter = 0; // hundredths of a litre
    QByteArray attendant = QByteArray(16, '0');
    QByteArray customer = QByteArray(16, '0');
    int odometer = 0;
    int level = 0;
    int integrity = 0;
};

struct EventRecord {
    int number = 0;
    QDateTime when;
    QByteArray name; // at most 25 characters
    QByteArray info; // " CC B0 B1 B2"
};

struct Identifier {
    int position = 0;
    QByteArray card;            // 16 characters
    QByteArray function = "27"; // permission + type
    QByteArray version = "FF";  // "FF" short record, "10" extended
    QByteArray control = "FFFF";
    QByteArray code; // 8 digits
    QByteArray name; // up to 30 characters, Windows-1252
    QByteArray discount = "00,00";
    QByteArray fuelControl = "00000000";
};

struct ServerAddress {
    std::array<int, 4> ip{0, 0, 0, 0};
    int port = 0;
    char state = '0';
};

// The device's identity and settings reported by the identification reply.
struct DeviceInfo {
    QByteArray bootVersion = "01.07";
    QByteArray firmwareDate = "12/03/24";
    QByteArray serial = "QL23004711";
    QByteArray madeOn = "10/01/23";
    QByteArray lvd = "10,80Vcc";
    QByteArray mac = "00:50:C2:8A:11:3F";
    std::array<int, 4> ip{192, 168, 1, 100};
    bool dhcp = true;
    char battery = '0'; // '0' normal
    QByteArray batteryVolts = "13.62";
    char mains = '2'; // '2' normal
    QByteArray mainsVolts = "221";
    char supplyType = 'a';
    QByteArray portTypes = "955"; // ICOM 1..3
    char batteryPresence = 'D';
    char priceByCard = 'N';
    char meter = 'N';
    QByteArray availablePorts = "03";
    char revision = 'B';
    char flash = 'S';
};

class Station {
public:
    static constexpr int kPositions = 48;
    static constexpr int kNozzles = 99;
    static constexpr int kStepMs = 100;
    static constexpr int kRecordNumbers = 10000;

    explicit Station(std::uint32_t seed = 1);

    // A realistic station: three boards, 42 nozzles, prices, identifiers, a
    // few fuellings and events already in memory.
    void loadDefault();
    // Loads a station described in JSON (see README.md); returns an error
    // text, empty on success. Fields left out keep their defaults.
    QString loadJson(const QByteArray& json);
    QJsonObject toJson() const;

    // --- time ---
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };
    // The station's own clock: the wall clock moved by what the console set.
    QDateTime now() const { return wallClock().addMSecs(clockOffsetMs); }
    // Sets the station's clock (request 0x0A); the offset is kept, so the
    // clock goes on running from there.
    void setClock(const QDateTime& t) { clockOffsetMs = wallClock().msecsTo(t); }
    std::int64_t clockOffsetMs = 0;
    // Moves the station on by `ms` of simulated time (whole 100 ms steps;
    // the remainder is kept for the next call).
    void advance(std::int64_t ms);
    bool living = true;
    // Chance per 100 ms that a free nozzle is lifted, in millionths.
    int liftPerStepPpm = 400;
    // Chance that a lifted nozzle fails instead of fuelling, in millionths.
    int failurePpm = 5000;

    // --- configuration ---
    std::array<Position, kPositions> positions{};
    std::array<Nozzle, kNozzles> nozzles{};
    Family family = Family::Quillon;
    int firmware = 808;
    DeviceInfo info;

    static int positionIndex(int icom, char connector, int address);
    // "0" + board + connector + address, e.g. position 5 = "01B2".
    static QByteArray positionAddress(int p);

    // The position and slot of nozzle `n`, or -1.
    int positionOf(int n, int* slot = nullptr) const;
    bool configured(int n) const { return positionOf(n) >= 0; }
    // Highest configured nozzle number (the length of the status reply).
    int nozzleCount() const;
    Nozzle& nozzle(int n) { return nozzles[static_cast<std::size_t>(n - 1)]; }
    const Nozzle& nozzle(int n) const { return nozzles[static_cast<std::size_t>(n - 1)]; }
    // Re-reads which nozzles are configured: new ones become free, removed
    // ones 'N'. Called after every configuration change.
    void syncNozzles();

    // --- operator commands; each returns the result code character ---
    char setMode(int n, int mode); // 0x13 sub-codes
    char setPrice(int n, int level, int price);
    char setPreset(int n, int type, std::int64_t value, int level);
    char invert(int a, int b);
    char unconfigureNozzle(int n);
    char writePosition(int p, const Position& cfg); // keeps sensor settings
    char removePosition(int p);
    void clearConfiguration();

    // --- access ---
    bool requireCertificate = true;
    bool loggedIn = true;
    QByteArray certificateDate = "31/12/30"; // "00/00/00" = none
    bool locked = false;
    QByteArray lockCode = "20240815";
    std::map<int, QByteArray> certificateBlocks; // offset -> 16 bytes
    bool certificateText = false;
    // The certificate body (256 bytes) the station takes; empty: any.
    QByteArray acceptedCertificate;
    QByteArray loggedInCertificate; // the body of the last login
    QByteArray lockedCertificate;   // the body a lock keeps out all others
    // Fault: every write is refused ("Erro Certificado inválido"), logged in
    // or not.
    bool refuseWrites = false;
    // Fault: writes of this identifier card (16 characters) are refused
    // ("Erro Certificado inválido"), every time.
    QByteArray refuseCard;
    bool writesAllowed() const { return !refuseWrites && (!requireCertificate || loggedIn); }
    // A new upload starts at block 0; a login needs the 16 blocks of one
    // upload, not the logoff's 'U's, and the accepted or locked body.
    void certificateBlock(int offset, const QByteArray& block);
    char login();
    char logoff();
    char lock(bool on);

    // --- settings ---
    int emulatedProtocol = 0; // 0 off, 1 Delmaravic, 2 CBC, 3 CPI
    // CPI settings per position: the pump number (0 = numbered in order) and
    // the order of its four nozzles.
    std::array<int, kPositions> pamPump{};
    std::array<QByteArray, kPositions> pamNozzles{};
    std::uint32_t features = 0;
    QByteArray serverUrl;       // Delmaravic server
    QByteArray cloudServerText; // Vantorell server text
    ServerAddress tankServer;
    ServerAddress mqttServer;
    int networkId = 0xC0;
    // Applies a 0x1C setting code; false when the code is not a setting.
    bool applySetting(int code);
    void setEmulatedProtocol(int p);

    // --- records ---
    std::map<int, FuellingRecord> fuellings; // by record number
    int writePointer = 0;                    // number of the next record
    std::map<QByteArray, int> readPointers;  // by channel ("01", "05", ...)
    int readPointer(const QByteArray& channel) const;
    void setReadPointer(const QByteArray& channel, int value);
    // The unread record for `channel`, if any.
    const FuellingRecord* pendingRecord(const QByteArray& channel) const;
    // Moves the read pointer past the pending record; returns the new pointer.
    int advanceReadPointer(const QByteArray& channel);
    FuellingRecord& addFuelling(FuellingRecord r); // numbers it
    // Puts `count` finished fuellings into the memory at once, as if made
    // while nobody read them, each on the next record number, on the
    // configured nozzles in turn; returns the number of the first. The
    // memory never holds more than 9999 unread records: the rest is left
    // out.
    int addFuellings(int count);
    // Records not yet read on `channel`.
    int unreadFuellings(const QByteArray& channel) const;

    std::deque<EventRecord> events;
    std::deque<EventRecord> detailedEvents;
    int nextEvent = 1;
    int nextDetailedEvent = 1;
    void addEvent(const QByteArray& name, const QByteArray& info, bool detailed = false);

    std::vector<Identifier> identifiers;
    const Identifier* identifierAt(int position) const;
    char writeIdentifier(Identifier id); // by card: update or add
    char deleteIdentifier(int position, const QByteArray& card);
    void eraseIdentifiers() { identifiers.clear(); }
    QByteArray masterCard;
    bool autoRecording = false;

    std::deque<QByteArray> cardReads; // unknown cards waiting for 0x0C

    // --- counters for tests ---
    int fuellingsFinished = 0;

    // Amount of a fuelling in hundredths from millilitres and a unit price.
    static std::int64_t amountFor(std::int64_t volumeMl, int price, int decPrice);
    static std::int64_t scale(std::int64_t value, int fromDecimals, int toDecimals);

private:
    bool chance(int ppm);
    int between(int lo, int hi);
    void stepNozzle(int n);
    void startFuelling(int n);
    void finishFuelling(int n);
    // A fuelling of nozzle `n` made at `when`, of a random volume at the
    // nozzle's first price, moving its totals.
    FuellingRecord pastFuelling(int n, const QDateTime& when, const QByteArray& attendant);
    const Position* positionFor(int n) const;
    QByteArray randomAttendant();

    std::mt19937 rng_;
    std::int64_t carryMs_ = 0;
};

// Name of a nozzle status character, for logs.
const char* statusName(char c);

} // namespace qln::sim
