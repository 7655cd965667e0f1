// The living station: fuellings run over simulated time, reproducibly by
// seed; operator commands act on it; the state file loads and round-trips.
#include "sim/station.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace qln::sim;
using qln::sim::test::fixedNow;
using qln::sim::test::kSmallStation;

namespace {

// Gives a loaded default station a higher lift rate so fuellings happen quickly; the seed alone
// decides its random choices.
Station living(std::uint32_t seed)
{
    Station st(seed);
    st.wallClock = fixedNow;
    st.loadDefault();
    st.liftPerStepPpm = 5000;
    return st;
}

// Fuellings are kept in key order, so the same records always give the same string, and two
// histories compare as plain bytes.
QByteArray history(const Station& st)
{
    QByteArray h;
    for (const auto& [n, r] : st.fuellings)
        h += QByteArray::number(n) + ':' + QByteArray::number(r.nozzle) + ':' + QByteArray::number(r.volume) + ';';
    return h;
}

} // namespace

TEST(Station, TheSameSeedGivesTheSameHistory)
{
    Station a = living(7), b = living(7), c = living(8);
    for (int i = 0; i < 600; ++i) { // ten minutes in uneven slices
        a.advance(1000);
        // b covers each second in two slices, so matching a shows the outcome does not depend on
        // how time is split; c differs only by seed.
        b.advance(333);
        b.advance(667);
        c.advance(1000);
    }
    EXPECT_GT(a.fuellingsFinished, 10);
    EXPECT_EQ(history(a), history(b));
    EXPECT_NE(history(a), history(c));
}

TEST(Station, AFuellingGoesThroughItsStatesAndLeavesARecord)
{
    Station st = living(3);
    st.liftPerStepPpm = 1000000; // every free nozzle is lifted at once
    // No fuelling fails, so the first finished one is a full run.
    st.failurePpm = 0;
    // The next record takes this number, which is why fuellings.at(before) finds it and its number
    // must equal before.
    const int before = st.writePointer;
    const std::int64_t total = st.nozzle(1).volumeTotal;
    QByteArray seen;
    // 3000 steps cap the wait; seen collects nozzle 1's status only when it changes, so a run
    // reads like "PA…".
    for (int i = 0; i < 3000 && st.fuellingsFinished == 0; ++i) {
        st.advance(Station::kStepMs);
        if (seen.isEmpty() || seen.back() != st.nozzle(1).status)
            seen += st.nozzle(1).status;
    }
    EXPECT_TRUE(seen.startsWith("PA")) << seen.toStdString();
    ASSERT_GT(st.fuellingsFinished, 0);
    const FuellingRecord& r = st.fuellings.at(before);
    EXPECT_EQ(r.number, before);
    EXPECT_GT(r.volume, 0);
    // The amount is recomputed as the code does it: volume rescaled from decVolume to three
    // decimals, then priced with its own decimals.
    EXPECT_EQ(r.amount, Station::amountFor(Station::scale(r.volume, r.decVolume, 3), r.price, r.decPrice));
    // Picks nozzle 1's first record from before onwards, falling back to r when nozzle 1 finished
    // nothing.
    const FuellingRecord& mine = [&]() -> const FuellingRecord& {
        for (const auto& [n, x] : st.fuellings)
            if (x.nozzle == 1 && n >= before)
                return x;
        return r;
    }();
    // Totals are checked only when such a record exists, since another nozzle may have finished
    // first.
    if (mine.nozzle == 1) {
        EXPECT_EQ(mine.totalBefore, total);
        EXPECT_EQ(st.nozzle(1).volumeTotal, mine.totalAfter);
    }
}

TEST(Station, CommandsStopBlockPauseAndPreset)
{
    Station st(1);
    st.wallClock = fixedNow;
    ASSERT_TRUE(st.loadJson(kSmallStation).isEmpty());
    // The JSON sets living to false; turning it on lets advance move fuellings, while a lift rate
    // of 0 leaves every lift to the test.
    st.living = true;
    st.liftPerStepPpm = 0;
    st.failurePpm = 0;

    // Authorising a lifted nozzle starts the fuelling; pause and go on.
    st.nozzle(2).status = 'P';
    // setMode and setPrice answer with a character code, '0' meaning accepted.
    EXPECT_EQ(st.setMode(2, 0x02), '0');
    EXPECT_EQ(st.nozzle(2).status, 'A');
    st.advance(2000);
    EXPECT_EQ(st.setMode(2, 0x05), '0');
    EXPECT_EQ(st.nozzle(2).status, 'E');
    const std::int64_t paused = st.nozzle(2).volumeMl;
    st.advance(2000);
    // A paused fuelling adds no volume over two seconds.
    EXPECT_EQ(st.nozzle(2).volumeMl, paused);
    EXPECT_EQ(st.setPrice(2, 0, 1000), '8') << "no price change while fuelling";
    EXPECT_EQ(st.setMode(2, 0x01), '0');
    EXPECT_EQ(st.nozzle(2).status, 'A');
    // Stop: the fuelling ends with a record.
    EXPECT_EQ(st.setMode(2, 0x04), '0');
    EXPECT_EQ(st.nozzle(2).status, 'C');
    ASSERT_EQ(st.fuellings.size(), 1u);
    EXPECT_EQ(st.fuellings.begin()->second.nozzle, 2);

    // A blocked nozzle is never lifted.
    st.liftPerStepPpm = 1000000;
    EXPECT_EQ(st.setMode(3, 0x03), '0');
    st.advance(10000);
    EXPECT_EQ(st.nozzle(3).status, 'B');

    // A preset of 2,000 litres ends the next fuelling at 2 litres.
    st.liftPerStepPpm = 0;
    // The preset is given only once nozzle 4 has reached 'L'.
    st.setMode(4, 0x04);
    st.advance(10000);
    ASSERT_EQ(st.nozzle(4).status, 'L');
    EXPECT_EQ(st.setPreset(4, 1, 2000, 0), '0');
    st.nozzle(4).status = 'P';
    st.setMode(4, 0x02);
    // Records made from here on start at this number, so lower_bound skips older ones and the loop
    // keeps the last one for nozzle 4.
    const int number = st.writePointer;
    st.advance(20000);
    const FuellingRecord* preset = nullptr;
    for (auto it = st.fuellings.lower_bound(number); it != st.fuellings.end(); ++it)
        if (it->second.nozzle == 4)
            preset = &it->second;
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->volume, 2000);
}

TEST(Station, StateFileErrorsAndRoundTrip)
{
    struct Case {
        const char* json;
        const char* error; // start of the error text
    };
    const Case bad[] = {
        {"[1]", "JSON: the state must be an object"},
        {"{", "JSON:"},
        {R"({"firmware": "x"})", "firmware must be"},
        {R"({"family": "abc"})", "family must be"},
        {R"({"positions": [{"address": "05A1"}]})", "position address"},
        {R"({"positions": [{"address": "01A1", "decimals": "2x3"}]})", "decimals of"},
        {R"({"positions": [{"address": "01A1", "nozzles": [{"slot": "A", "number": 1}, {"slot": "B", "number": 1}]}]})",
         "nozzle 1 is configured twice"},
        {R"({"identifiers": [{"card": "123"}]})", "identifier"},
        {R"({"device": {"ip": "1.2.3"}})", "device.ip"},
    };
    for (const Case& c : bad) {
        // A fresh Station for each case, so one bad load cannot affect the next.
        Station st;
        EXPECT_TRUE(st.loadJson(c.json).startsWith(QLatin1String(c.error)))
            << c.json << " -> " << st.loadJson(c.json).toStdString();
    }

    Station a(5);
    a.wallClock = fixedNow;
    a.loadDefault();
    a.setMode(5, 0x03);
    // The dump of a station with nozzle 5 blocked must reload into a station of another seed and
    // dump to the same bytes, keeping the 42 default nozzles and the 'B' status.
    const QByteArray dump = QJsonDocument(a.toJson()).toJson();
    Station b(9);
    b.wallClock = fixedNow;
    ASSERT_TRUE(b.loadJson(dump).isEmpty());
    EXPECT_EQ(QJsonDocument(b.toJson()).toJson(), dump);
    EXPECT_EQ(b.nozzleCount(), 42);
    EXPECT_EQ(b.nozzle(5).status, 'B');
}

TEST(Station, TheSimulatorMovesItsStationOnByItsClock)
{
    Options o;
    o.seed = 4;
    Simulator sim(o);
    qln::ManualClock clock;
    // With a ManualClock the station moves only when the test advances it, so a tick with no time
    // passed changes nothing.
    sim.setClock(&clock);
    Station& st = sim.station();
    st.wallClock = fixedNow;
    st.liftPerStepPpm = 20000;
    const int before = st.fuellingsFinished;
    sim.tick();
    EXPECT_EQ(st.fuellingsFinished, before) << "no time passed";
    for (int i = 0; i < 600; ++i) { // ten minutes, as the 100 ms timer would
        clock.advance(1000);
        sim.tick();
    }
    EXPECT_GT(st.fuellingsFinished, before + 5);
    // What the station did shows in the replies: new records wait unread.
    EXPECT_EQ(sim.exchange(qln::sim::test::request("02A2")).mid(6, 2), "02");
    EXPECT_GT(sim.exchange(qln::sim::test::request("02A2")).size(), 100);
}
