#pragma once
// What the fuzz targets share: a check that stops the run when a property of
// the parser under test fails (libFuzzer then keeps the input as a crash),
// and a repeatable series of read sizes and pauses drawn from one input byte,
// so that the bytes of an input arrive in any pieces a line can deliver.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qln::fuzz {

[[noreturn]] inline void propertyFailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "==fuzz== property failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

#define QLN_FUZZ_CHECK(cond) ((cond) ? void(0) : ::qln::fuzz::propertyFailed(#cond, __FILE__, __LINE__))

// Read sizes from a seed byte. Seed 0 takes everything at once; otherwise the
// low two bits pick the largest read (3, 16, 200 or 3000 bytes) and the whole
// byte seeds a small generator for the sizes and the pauses between reads.
class Reads {
public:
    explicit Reads(std::uint8_t seed) : state_(0x9E3779B9u ^ (seed * 0x01000193u)), whole_(seed == 0)
    {
        static constexpr std::uint32_t kLargest[] = {3, 16, 200, 3000};
        largest_ = kLargest[seed & 3];
    }

    // The size of the next read, at least 1 and at most `left`.
    std::size_t next(std::size_t left)
    {
        if (left == 0)
            return 0;
        if (whole_)
            return left;
        const std::size_t n = 1 + random() % largest_;
        return n < left ? n : left;
    }

    // Milliseconds between two reads: mostly none or a few, now and then
    // (one in `longOneIn`) longer than `longerThan`.
    std::int64_t pause(std::int64_t longerThan, std::uint32_t longOneIn)
    {
        const std::uint32_t r = random();
        if (longOneIn != 0 && r % longOneIn == 0)
            return longerThan + 1 + (r >> 8) % 1000;
        return (r >> 8) % 20;
    }

private:
    std::uint32_t random()
    {
        // xorshift32
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    std::uint32_t state_;
    std::uint32_t largest_ = 1;
    bool whole_;
};

// Keeps a computed value alive so that the call that made it is not dropped.
template <typename T> inline void keep(const T& value)
{
    asm volatile("" : : "r"(&value) : "memory");
}

} // namespace qln::fuzz
