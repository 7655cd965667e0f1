// The device's request reader: frames in any read boundaries, bad frames
// counted and never passed on.
#include "sim/request_reader.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qln::sim;
using qln::sim::test::parenRequest;
using qln::sim::test::request;

namespace {

// The reader's two callbacks are set once here and push into this object's vectors, so reading
// frames and bad counts needs nothing else; the lambdas capture this, so a Collected is used where
// it was built and not copied.
struct Collected {
    RequestReader reader;
    std::vector<Request> frames;
    std::vector<QByteArray> bad;
    Collected()
    {
        reader.onFrame([this](const Request& r) { frames.push_back(r); });
        reader.onBadFrame([this](const QByteArray& why) { bad.push_back(why); });
    }
    // Keeps only the payloads, in arrival order, so one list comparison checks both the number of
    // frames and their order.
    QByteArrayList payloads() const
    {
        QByteArrayList out;
        for (const Request& r : frames)
            out << r.payload;
        return out;
    }
};

} // namespace

TEST(RequestReader, AngleFramesInAnyPieces)
{
    // Each entry of reads is passed to feed on its own, so a frame split over several entries
    // tests reassembly; bad is the expected number of onBadFrame calls.
    struct Case {
        const char* name;
        QByteArrayList reads;
        QByteArrayList payloads;
        int bad;
    };
    const Case cases[] = {
        {"identification example", {">?00021264"}, {"12"}, 0},
        {"one byte a read", {">", "?", "0", "0", "0", "2", "1", "2", "6", "4"}, {"12"}, 0},
        {"two frames in one read", {">?00021264>?00020162"}, {"12", "01"}, 0},
        {"frame across reads with the next one", {">?000212", "64>?0002", "0162"}, {"12", "01"}, 0},
        {"empty payload", {">?0000FF"}, {""}, 0},
        {"lower-case checksum", {">?000C235C10FE01AAbe"}, {"235C10FE01AA"}, 0},
        {"noise between frames is skipped", {"\r\nxyz>?00021264\n"}, {"12"}, 0},
        {"wrong checksum is dropped", {">?00021265>?00020162"}, {"01"}, 1},
        {"bad length digit, then a good frame", {">?00G2>?00021264"}, {"12"}, 1},
        {"marker other than '?' (a reply echoed back)", {">!00021246\r>?00021264"}, {"12"}, 1},
        {"length beyond any request", {">?FFFF"}, {}, 1},
        {"payload may hold any byte", {request("0D" + QByteArray("JOS\xC9 >?("))}, {"0DJOS\xC9 >?("}, 0},
    };
    // A fresh Collected per case keeps half-read bytes or counts from leaking into the next case.
    for (const Case& c : cases) {
        Collected got;
        for (const QByteArray& r : c.reads)
            got.reader.feed(r, 0);
        EXPECT_EQ(got.payloads(), c.payloads) << c.name;
        EXPECT_EQ(static_cast<int>(got.bad.size()), c.bad) << c.name;
    }
}

TEST(RequestReader, ParenthesisFrames)
{
    Collected got;
    // Both frames arrive in one read; the kind comes from the marker, '&' giving ParenCommand and
    // '?' giving ParenQuery.
    got.reader.feed(parenRequest('&', "Ci7F000001") + parenRequest('?', "P05A0200"), 0);
    ASSERT_EQ(got.frames.size(), 2u);
    EXPECT_EQ(got.frames[0].kind, Request::Kind::ParenCommand);
    EXPECT_EQ(got.frames[0].payload, "Ci7F000001");
    EXPECT_EQ(got.frames[1].kind, Request::Kind::ParenQuery);
    EXPECT_EQ(got.frames[1].payload, "P05A0200");

    Collected bad;
    bad.reader.feed("(&Ci7F00000100)", 0);            // wrong checksum
    bad.reader.feed("(&)(x)", 0);                     // no checksum, no marker
    bad.reader.feed("(?" + QByteArray(2000, 'A'), 0); // never closed
    EXPECT_TRUE(bad.frames.empty());
    // Four, not three: "(&)" and "(x)" are two separate bad frames, plus the wrong checksum and
    // the frame that is never closed.
    EXPECT_EQ(bad.bad.size(), 4u);
}

TEST(RequestReader, AFrameThatStopsHalfwayIsAbandoned)
{
    Collected got;
    // A length digit lost on the line makes the reader wait for a payload
    // that never comes; the pause ends that frame and the next one is read.
    got.reader.feed(">?0102", 1000);
    got.reader.feed("12", 1100);
    EXPECT_TRUE(got.reader.midFrame());
    // This time is more than kGapMs after the feed at 1100, so the pending frame is dropped as the
    // one bad frame, and the new bytes are read as a fresh frame.
    got.reader.feed(">?00021264", 1100 + RequestReader::kGapMs + 1);
    EXPECT_EQ(got.payloads(), QByteArrayList{"12"});
    EXPECT_EQ(got.bad.size(), 1u);
}
