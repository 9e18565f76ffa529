#pragma once
// When the device's sending pauses, at random but repeatably: in each whole second
// after the origin a pause starts with a set chance, at a point of that second, both
// drawn from the seed and the second's number alone. So any second can be asked
// about in any order, and the same seed always gives the same pauses. The clock is
// passed in, never read.

#include <chrono>
#include <cstdint>
#include <optional>

namespace lyr::sim {

class StallSchedule {
public:
    using Clock = std::chrono::steady_clock;

    StallSchedule(double chancePerSecond, std::chrono::nanoseconds length, uint64_t seed, Clock::time_point origin);

    // The start of the pause that begins in that second after the origin, if one does.
    std::optional<Clock::time_point> stallStartingIn(int64_t second) const;
    // When sending may go on, for a time inside a pause (overlapping pauses joined);
    // nothing when `t` is in none.
    std::optional<Clock::time_point> resumeAt(Clock::time_point t) const;

private:
    std::optional<Clock::time_point> endOfPauseCovering(Clock::time_point t) const;

    double chance_;
    std::chrono::nanoseconds length_;
    uint64_t seed_;
    Clock::time_point origin_;
};

}  // namespace lyr::sim
