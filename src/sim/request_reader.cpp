/*
 * Turns the console's bytes into Request frames with a state machine that takes one byte at a
 * time. feed checks the gap since the previous byte and hands each byte to step, which moves
 * through the states. On a verified frame step calls the frame callback; on an error it goes
 * through fail, which calls the bad-frame callback. start decides from a single byte whether a new
 * frame begins, so a byte that breaks one frame can open the next. The length, payload and
 * checksum buffers and the running sum are shared state that reset clears.
 */
#include "sim/request_reader.h"

#include "sim/wire.h"

namespace qln::sim {

void RequestReader::reset()
{
    state_ = State::Idle;
    length_.clear();
    payload_.clear();
    sum_.clear();
    expected_ = 0;
    running_ = 0;
}

void RequestReader::fail(const char* why)
{
    reset();
    if (bad_)
        bad_(QByteArray(why));
}

void RequestReader::start(char c)
{
    reset();
    if (c == '>')
        state_ = State::AngleMarker;
    else if (c == '(')
        state_ = State::ParenMarker;
}

void RequestReader::feed(QByteArrayView bytes, std::int64_t nowMs)
{
    if (bytes.isEmpty())
        return;
    // The gap is measured from the previous fed chunk and is only checked mid-frame, so idle
    // silence never counts as an error.
    if (state_ != State::Idle && nowMs - lastByteMs_ > kGapMs)
        fail("incomplete frame (gap)");
    lastByteMs_ = nowMs;
    for (char c : bytes)
        step(c);
}

void RequestReader::step(char c)
{
    const auto u = static_cast<std::uint8_t>(c);
    switch (state_) {
    case State::Idle:
        start(c); // anything else between frames is line noise
        return;
    case State::AngleMarker:
        if (c == '?') {
            // The running sum starts with '?' and leaves out the '>' marker, as the checksum
            // covers only what follows the marker.
            running_ = u;
            state_ = State::Length;
        } else {
            fail("angle frame without '?'");
            // Restarting on the same byte means a '>' or '(' that interrupts a broken frame still
            // begins the next one.
            start(c);
        }
        return;
    case State::Length:
        if (hexValue(c) < 0) {
            fail("bad length digit");
            start(c);
            return;
        }
        running_ = static_cast<std::uint8_t>(running_ + u);
        length_ += c;
        if (length_.size() == 4) {
            // Four hex digits, such as "0003", give 3 payload bytes. "0000" skips straight to the
            // checksum.
            expected_ = hexField(length_, 0, 4);
            if (expected_ > kMaxAnglePayload) {
                fail("length beyond any request");
                // The offending byte is a hex digit, so it is not offered to start.
                return;
            }
            state_ = expected_ == 0 ? State::Sum : State::Payload;
        }
        return;
    case State::Payload:
        running_ = static_cast<std::uint8_t>(running_ + u);
        payload_ += c;
        if (payload_.size() == expected_)
            state_ = State::Sum;
        return;
    case State::Sum:
        if (hexValue(c) < 0) {
            fail("bad checksum digit");
            start(c);
            return;
        }
        sum_ += c;
        if (sum_.size() == 2) {
            // running_ is 8-bit and wraps modulo 256, so it compares directly with the two-digit
            // checksum field.
            if (hexField(sum_, 0, 2) != running_) {
                fail("checksum mismatch");
                return;
            }
            // The request is copied before reset, because reset clears payload_; the callback may
            // then feed or reset the reader again.
            Request r{Request::Kind::Angle, payload_};
            reset();
            if (frame_)
                frame_(r);
        }
        return;
    case State::ParenMarker:
        if (c == '&' || c == '?') {
            kind_ = c == '&' ? Request::Kind::ParenCommand : Request::Kind::ParenQuery;
            state_ = State::ParenBody;
        } else {
            fail("parenthesis frame without '&' or '?'");
            start(c);
        }
        return;
    case State::ParenBody: {
        if (c != ')') {
            payload_ += c;
            // Past the limit the frame fails and the reader returns to Idle, so later body bytes
            // are scanned as line noise until a new marker.
            if (payload_.size() > kMaxParenBody)
                fail("parenthesis frame too long");
            return;
        }
        if (payload_.size() < 2) {
            fail("parenthesis frame without checksum");
            return;
        }
        const QByteArray body = payload_.left(payload_.size() - 2);
        // The last two body characters are the checksum. hexField gives a negative value when they
        // are not hex, which never matches.
        const int sum = hexField(payload_, static_cast<int>(payload_.size()) - 2, 2);
        const std::uint8_t expect =
            static_cast<std::uint8_t>((kind_ == Request::Kind::ParenCommand ? '&' : '?') + sum8(body));
        if (sum < 0 || sum != expect) {
            fail("parenthesis checksum mismatch");
            return;
        }
        Request r{kind_, body};
        reset();
        if (frame_)
            frame_(r);
        return;
    }
    }
}

} // namespace qln::sim
