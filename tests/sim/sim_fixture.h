/*
 * Supplies the pieces the simulator tests share: frame builders that compute their own checksums,
 * a fixed clock and a small JSON station that SimFixture loads into a new Simulator. Tests derive
 * from SimFixture, call make again to pick another firmware or family, and send payloads through
 * ask, which wraps them with request.
 */
#pragma once
// A simulator with a small, fixed station (16 nozzles on four positions of
// board 1), a fixed wall clock and no activity of its own, so that replies
// can be compared with literal frames.

#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>

#include <memory>

namespace qln::sim::test {

// A request frame built here, apart from the console's frame builder.
inline QByteArray request(const QByteArray& payload)
{
    // For payload "12" this gives "?0002" + "12", whose bytes sum to 356; the low byte 0x64 yields
    // ">?00021264".
    QByteArray f = "?" + QByteArray::number(payload.size(), 16).toUpper().rightJustified(4, '0') + payload;
    // The sum covers the '?' marker, the length digits and the payload but not the leading '>',
    // and only its low byte is kept.
    unsigned sum = 0;
    for (char c : f)
        sum += static_cast<unsigned char>(c);
    return ">" + f + QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0');
}

inline QByteArray parenRequest(char marker, const QByteArray& payload)
{
    // Here the sum covers the marker and the payload, not the parentheses, and goes in as two
    // upper-case hex digits before the ')'.
    unsigned sum = static_cast<unsigned char>(marker);
    for (char c : payload)
        sum += static_cast<unsigned char>(c);
    return QByteArray("(") + marker + payload + QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0')
           + ")";
}

// Friday 3 May 2024, 14:25:36.
inline QDateTime fixedNow()
{
    // Installed as the station's wallClock, so anything read from the clock is the same on every
    // run.
    return QDateTime(QDate(2024, 5, 3), QTime(14, 25, 36));
}

// Positions 01A1 and 01A2 use protocol 1, 01B1 and 01B2 protocol 2; only the first position's
// nozzles carry prices and only nozzle 1 starts with totals.
constexpr const char* kSmallStation = R"({
  "firmware": 808,
  "living": false,
  "device": {"serial": "QL23004711", "mac": "00:50:C2:8A:11:3F", "ip": "192.168.1.100", "dhcp": true},
  "certificate": {"required": true, "installed": true, "date": "31/12/30"},
  "positions": [
    {"address": "01A1", "protocol": 1, "hardware": 1, "decimals": "233", "nozzles": [
      {"slot": "A", "number": 1, "tank": 1, "fuel": 1, "prices": [5899, 5999, 5949], "volumeTotal": 1234567, "moneyTotal": 7283945},
      {"slot": "B", "number": 2, "tank": 2, "fuel": 2, "prices": [6099, 6199, 6149]},
      {"slot": "C", "number": 3, "tank": 3, "fuel": 19, "prices": [3899, 3999, 3949]},
      {"slot": "D", "number": 4, "tank": 4, "fuel": 10, "prices": [5799, 5899, 5849]}]},
    {"address": "01A2", "protocol": 1, "hardware": 1, "decimals": "233", "nozzles": [
      {"slot": "A", "number": 5, "tank": 1, "fuel": 1}, {"slot": "B", "number": 6, "tank": 2, "fuel": 2},
      {"slot": "C", "number": 7, "tank": 3, "fuel": 19}, {"slot": "D", "number": 8, "tank": 4, "fuel": 10}]},
    {"address": "01B1", "protocol": 2, "hardware": 2, "decimals": "223", "sensor": {"type": "15", "mode": 1, "time": 30},
     "nozzles": [
      {"slot": "A", "number": 9, "tank": 1, "fuel": 1}, {"slot": "B", "number": 10, "tank": 2, "fuel": 2},
      {"slot": "C", "number": 11, "tank": 3, "fuel": 19}, {"slot": "D", "number": 12, "tank": 4, "fuel": 10}]},
    {"address": "01B2", "protocol": 2, "hardware": 2, "decimals": "223", "wireless": true, "signal": 12, "quality": 13,
     "nozzles": [
      {"slot": "A", "number": 13, "tank": 1, "fuel": 1}, {"slot": "B", "number": 14, "tank": 2, "fuel": 2},
      {"slot": "C", "number": 15, "tank": 3, "fuel": 19}, {"slot": "D", "number": 16, "tank": 4, "fuel": 10}]}
  ],
  "identifiers": [
    {"card": "00000000A1B2C301", "function": "27", "version": "10", "code": "00000101", "name": "JOAO SILVA"}
  ],
  "records": {"clear": true}
})";

struct SimFixture : ::testing::Test {
    Options options;
    std::unique_ptr<Simulator> sim;

    SimFixture() { make(); }
    void make(int firmware = 808, Family family = Family::Quillon)
    {
        options.living = false;
        options.firmware = firmware;
        options.family = family;
        // The options are filled in before the Simulator is built from them; a second make
        // replaces the old simulator.
        sim = std::make_unique<Simulator>(options);
        Station& st = sim->station();
        st.wallClock = fixedNow;
        const QString error = st.loadJson(kSmallStation);
        // loadJson returns an empty string on success and the error text otherwise.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Assigned after loading so the arguments, not the JSON's firmware field, decide what the
        // station holds.
        st.firmware = firmware;
        st.family = family;
    }
    Station& station() { return sim->station(); }
    // The bytes the device writes for one request.
    QByteArray ask(const QByteArray& payload, const Peer& peer = {}) { return sim->exchange(request(payload), peer); }
};

} // namespace qln::sim::test
