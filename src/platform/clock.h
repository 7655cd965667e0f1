#pragma once
// The program's millisecond clock. Every protocol deadline is a value of this
// clock: an unsigned 32-bit count that wraps after about 49 days. Deadlines are
// compared as signed differences, so they keep working across the wrap.

#include <chrono>
#include <cstdint>

namespace qln {

using Ms = std::uint32_t;

// True when `now` lies strictly after `t`.
constexpr bool msAfter(Ms now, Ms t)
{
    return static_cast<std::int32_t>(now - t) > 0;
}
// True when `now` is `t` or later.
constexpr bool msReached(Ms now, Ms t)
{
    return static_cast<std::int32_t>(now - t) >= 0;
}
// Milliseconds left until `t` (0 when already reached).
constexpr Ms msUntil(Ms now, Ms t)
{
    return msReached(now, t) ? 0 : t - now;
}

class Clock {
public:
    virtual ~Clock() = default;
    virtual Ms nowMs() const = 0;
};

// Monotonic clock for the running program: wall-clock changes and late timer
// ticks do not disturb it, so every wait lasts what it says.
class SteadyClock final : public Clock {
public:
    SteadyClock() : start_(std::chrono::steady_clock::now()) { }
    Ms nowMs() const override
    {
        const auto d = std::chrono::steady_clock::now() - start_;
        return static_cast<Ms>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Clock driven by hand, for tests and simulations.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Ms start = 1000) : now_(start) { }
    Ms nowMs() const override { return now_; }
    void set(Ms t) { now_ = t; }
    void advance(Ms d) { now_ += d; }

private:
    Ms now_;
};

} // namespace qln
