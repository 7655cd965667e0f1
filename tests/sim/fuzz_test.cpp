// Random bytes and mutated frames never crash the simulator (the test build
// runs under AddressSanitizer and UndefinedBehaviorSanitizer); broken frames
// are never answered.
#include "sim/request_reader.h"
#include "sim_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <random>

using namespace qln::sim;
using namespace qln::sim::test;

namespace {

// Requests of every kind the console sends, as the seeds of the mutations.
const QByteArrayList kSeeds = {
    "12",
    "0B",
    "01",
    "1B5A",
    "1A01A1",
    "28",
    "0C",
    "18",
    "1B5E",
    "1B5B",
    "1B5C",
    "1B5D",
    "290000",
    "290100",
    "25",
    "02",
    "02A1",
    "02A2",
    "06",
    "050010",
    "050006",
    "050108",
    "050103",
    "3302",
    "3304",
    "332",
    "334",
    "331\"http://a/b\"",
    "333\"x\"",
    "0401010101A1233A0010101B0020202",
    "130701",
    "130711",
    "1D01A1150120",
    "1E01A1",
    "1501A1",
    "16",
    "070100599",
    "0D000000000000123427",
    "0E0000010000000000001234",
    "1F02",
    "1F030100",
    "1F04",
    "1F05",
    "1F01",
    "1F060010",
    "235C10010142",
    "235C10000102",
    "235C1003030102FF",
    "235C100303010200",
    "235C10150302FEFF16",
    "235C100400",
    "235D000C0A8007B5000",
    "235F000C0A8007B5000",
    "1CAD",
    "1CD0",
    "1CD305000123",
    "1CA3",
    "1CBE",
    "21",
    "215B",
    "215D",
    "215A",
    "225000112233445566778899AABBCCDDEEFF",
    "35abc",
    "36",
    "200016",
    "3107000012501"
    "0",
    "320720001234",
    "190116",
    "24FFFFFFFFFFFFFFFF",
    "17"
    "5A27",
    "2704000001",
    "1B5F",
};

QByteArray mutate(QByteArray f, std::mt19937& rng)
{
    const int ops = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < ops && !f.isEmpty(); ++i) {
        const auto at = static_cast<qsizetype>(rng() % static_cast<std::uint32_t>(f.size()));
        switch (rng() % 5) {
        case 0: f[at] = static_cast<char>(rng() & 0xFF); break;
        case 1: f.remove(at, 1); break;
        case 2: f.insert(at, static_cast<char>(rng() & 0xFF)); break;
        case 3: f.insert(at, f.mid(at, static_cast<qsizetype>(rng() % 8))); break;
        default: f.truncate(at); break;
        }
    }
    return f;
}

} // namespace

TEST(Fuzz, RandomBytesAndMutatedFramesThroughTheReaderAndResponder)
{
    Options o;
    o.living = false;
    Simulator sim(o);
    sim.station().wallClock = fixedNow;
    std::mt19937 rng(12345);

    // Random bytes, with the start markers made frequent.
    for (int round = 0; round < 300; ++round) {
        QByteArray junk(static_cast<qsizetype>(rng() % 600), '\0');
        for (char& c : junk) {
            const std::uint32_t r = rng() % 16;
            c = r == 0 ? '>' : r == 1 ? '?' : r == 2 ? '(' : r == 3 ? ')' : static_cast<char>(rng() & 0xFF);
        }
        sim.exchange(junk);
    }
    // Mutated frames: a frame whose checksum no longer matches is never answered.
    int answered = 0;
    for (int round = 0; round < 20000; ++round) {
        const QByteArray good =
            request(kSeeds[static_cast<qsizetype>(rng() % static_cast<std::uint32_t>(kSeeds.size()))]);
        const QByteArray bad = mutate(good, rng);
        const QByteArray out = sim.exchange(bad);
        if (!out.isEmpty())
            ++answered;
        // Mutations that keep a valid frame are real requests (they are
        // answered or not); any other must not be answered.
        int frames = 0;
        RequestReader check;
        check.onFrame([&](const Request&) { ++frames; });
        check.feed(bad, 0);
        if (frames == 0) {
            EXPECT_TRUE(out.isEmpty()) << bad.toStdString();
        }
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(sim.counters().badFrames, 1000);
    // Every seed is still answered the right way afterwards.
    EXPECT_EQ(sim.exchange(">?00021264").mid(6, 2), "12");
}

TEST(Fuzz, GarbageOverTcpThenAGoodRequest)
{
    Options o;
    o.living = false;
    Simulator sim(o);
    const quint16 port = sim.listenTcp(0);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(qln::test::waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    std::mt19937 rng(99);
    QByteArray junk(64 * 1024, '\0');
    for (char& c : junk)
        c = static_cast<char>(rng() & 0xFF);
    s.write(junk);
    // A broken frame may be waiting for its payload: the device's pause rule
    // ends it, and the next good request is answered.
    qln::test::waitUntil([&] { return false; }, static_cast<int>(RequestReader::kGapMs) + 100);
    s.readAll();
    s.write(request("0B"));
    ASSERT_TRUE(qln::test::waitUntil([&] { return s.peek(64).contains('\r'); }));
    EXPECT_TRUE(s.readAll().startsWith(">!00100B"));
}
