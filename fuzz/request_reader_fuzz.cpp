// The simulator's request reader, fed the bytes of an input in reads of any
// size with pauses between them.
//
// Input: [options] [read sizes] then the bytes a console sends.
//   options bit 0  now and then a pause longer than the inter-character
//                  time-out (the frame in progress is abandoned)
//
// When no pause was that long, the same bytes in one read must give the same
// requests and the same number of bad frames: the reader cuts frames byte by
// byte, whatever the read boundaries.

#include "fuzz_support.h"

#include "sim/request_reader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

using namespace qln::sim;

namespace {

struct Outcome {
    std::vector<Request> frames;
    int bad = 0;
    bool abandoned = false; // a pause ended a frame in progress
};

Outcome run(QByteArrayView bytes, qln::fuzz::Reads reads, bool longPauses)
{
    Outcome out;
    RequestReader reader;
    reader.onFrame([&out](const Request& r) {
        if (r.kind == Request::Kind::Angle)
            QLN_FUZZ_CHECK(r.payload.size() <= RequestReader::kMaxAnglePayload);
        else
            QLN_FUZZ_CHECK(r.payload.size() <= RequestReader::kMaxParenBody - 2 && !r.payload.contains(')'));
        out.frames.push_back(r);
    });
    reader.onBadFrame([&out](const QByteArray& why) {
        QLN_FUZZ_CHECK(!why.isEmpty());
        ++out.bad;
    });

    std::int64_t now = 1000;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const std::int64_t pause = reads.pause(RequestReader::kGapMs, longPauses ? 8 : 0);
        if (pause > RequestReader::kGapMs && reader.midFrame())
            out.abandoned = true;
        now += pause;
        const auto n = static_cast<qsizetype>(reads.next(static_cast<std::size_t>(bytes.size() - at)));
        reader.feed(bytes.sliced(at, n), now);
        at += n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QByteArrayView bytes(data + 2, static_cast<qsizetype>(size - 2));
    const Outcome pieces = run(bytes, qln::fuzz::Reads(data[1]), data[0] & 1);
    if (pieces.abandoned)
        return 0;
    const Outcome whole = run(bytes, qln::fuzz::Reads(0), false);
    QLN_FUZZ_CHECK(pieces.bad == whole.bad);
    QLN_FUZZ_CHECK(pieces.frames.size() == whole.frames.size());
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        QLN_FUZZ_CHECK(pieces.frames[i].kind == whole.frames[i].kind);
        QLN_FUZZ_CHECK(pieces.frames[i].payload == whole.frames[i].payload);
    }
    return 0;
}
