#pragma once
// One direction of the emulated link: each piece of the byte stream leaves a fixed
// delay after it entered, give or take a jitter drawn from a seeded generator, but
// never before the piece ahead of it, so the stream keeps its order however the
// jitter falls. The clock is passed in, never read.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace lyr::sim {

class DelayLine {
public:
    using Clock = std::chrono::steady_clock;

    DelayLine(std::chrono::nanoseconds delay, std::chrono::nanoseconds jitter, uint64_t seed);

    // Puts bytes on the line; returns when they will come out.
    Clock::time_point push(std::span<const uint8_t> bytes, Clock::time_point arrival);
    // Everything whose time has come, in order.
    std::vector<uint8_t> takeDue(Clock::time_point now);
    std::optional<Clock::time_point> nextRelease() const;
    uint64_t bytesHeld() const { return bytesHeld_; }

private:
    struct Piece {
        Clock::time_point release;
        std::vector<uint8_t> bytes;
    };

    std::chrono::nanoseconds drawJitter();

    std::chrono::nanoseconds delay_;
    std::chrono::nanoseconds jitter_;
    std::mt19937_64 random_;
    std::deque<Piece> pieces_;
    uint64_t bytesHeld_ = 0;
    std::optional<Clock::time_point> lastRelease_;
};

}  // namespace lyr::sim
