#pragma once
// The device's own request parser: cuts the bytes a console sends into
// request frames, byte by byte, whatever the read boundaries.
//
// Angle frame:       '>' '?' LLLL payload CC      (no line end)
// Parenthesis frame: '(' '&' or '?' payload CC ')'
//
// LLLL is the payload length in hexadecimal, CC the additive checksum of
// every byte after the start marker up to the checksum, both in either case.
// A frame that fails (bad length digit, bad checksum, too long, a gap in the
// middle of a frame) is counted and never answered.

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace qln::sim {

struct Request {
    enum class Kind { Angle, ParenCommand, ParenQuery };
    Kind kind = Kind::Angle;
    QByteArray payload;
};

class RequestReader {
public:
    // The console's TX area holds 5000 bytes: no longer request exists.
    static constexpr int kMaxAnglePayload = 4994;
    static constexpr int kMaxParenBody = 1024;
    // A frame whose bytes stop for this long is abandoned (a device's
    // inter-character time-out), so a corrupted length cannot swallow the
    // frames that follow.
    static constexpr std::int64_t kGapMs = 500;

    using FrameFn = std::function<void(const Request&)>;
    using BadFn = std::function<void(const QByteArray& why)>;

    void onFrame(FrameFn f) { frame_ = std::move(f); }
    void onBadFrame(BadFn f) { bad_ = std::move(f); }

    // Feeds received bytes; `nowMs` is any monotonic millisecond count.
    void feed(QByteArrayView bytes, std::int64_t nowMs);
    void reset();

    bool midFrame() const { return state_ != State::Idle; }

private:
    enum class State { Idle, AngleMarker, Length, Payload, Sum, ParenMarker, ParenBody };
    void start(char c);
    void fail(const char* why);
    void step(char c);

    State state_ = State::Idle;
    QByteArray length_;
    int expected_ = 0;
    QByteArray payload_;
    QByteArray sum_;
    std::uint8_t running_ = 0;
    Request::Kind kind_ = Request::Kind::Angle;
    std::int64_t lastByteMs_ = 0;
    FrameFn frame_;
    BadFn bad_;
};

} // namespace qln::sim
