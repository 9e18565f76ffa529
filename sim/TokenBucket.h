#pragma once
// A rate limit with room for a burst: credit flows in at a fixed rate up to a depth,
// and sending spends it. The clock is passed in, never read, so the arithmetic is
// exact and testable: credit is kept in billionths of a byte, one nanosecond of flow
// adding exactly `bytesPerSecond` of them.

#include <chrono>
#include <cstdint>

namespace lyr::sim {

class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;

    // Starts full at `start`. bytesPerSecond and depthBytes must not be 0.
    TokenBucket(uint64_t bytesPerSecond, uint64_t depthBytes, Clock::time_point start);

    uint64_t available(Clock::time_point now) const;  // whole bytes that may leave now
    // The earliest time at which `bytes` (at most the depth) may leave, taking nothing
    // before then; `now` itself when they may leave at once.
    Clock::time_point readyAt(uint64_t bytes, Clock::time_point now) const;
    // Spends `bytes`; the caller made sure they are available.
    void take(uint64_t bytes, Clock::time_point now);
    // Spends all credit at `now`: what comes next waits its own time at the rate.
    void empty(Clock::time_point now);

    uint64_t depth() const { return depth_; }

private:
    static constexpr uint64_t kUnitsPerByte = 1'000'000'000;

    uint64_t creditAt(Clock::time_point now) const;  // in billionths of a byte

    uint64_t rate_;
    uint64_t depth_;
    uint64_t credit_;  // at since_
    Clock::time_point since_;
};

}  // namespace lyr::sim
