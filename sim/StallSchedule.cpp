#include "sim/StallSchedule.h"

#include <algorithm>

namespace lyr::sim {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// A well-mixed 64-bit value for each input (splitmix64's finaliser): the random
// source of one second, without state carried from the seconds before it.
uint64_t Mix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// Evenly in [0, 1).
double Unit(uint64_t value)
{
    return double(value >> 11) * 0x1.0p-53;
}

// Overlapping pauses are joined; a schedule that pauses all the time still answers.
constexpr int kMostJoinedPauses = 64;

}  // namespace

StallSchedule::StallSchedule(double chancePerSecond, nanoseconds length, uint64_t seed, Clock::time_point origin)
    : chance_(chancePerSecond), length_(length), seed_(seed), origin_(origin)
{
}

std::optional<StallSchedule::Clock::time_point> StallSchedule::stallStartingIn(int64_t second) const
{
    if (chance_ <= 0 || length_.count() <= 0 || second < 0)
        return std::nullopt;
    const uint64_t draw = Mix(seed_ ^ Mix(static_cast<uint64_t>(second)));
    if (Unit(draw) >= chance_)
        return std::nullopt;
    const auto offset = nanoseconds(static_cast<int64_t>(Unit(Mix(draw)) * 1e9));
    return origin_ + seconds(second) + offset;
}

std::optional<StallSchedule::Clock::time_point> StallSchedule::endOfPauseCovering(Clock::time_point t) const
{
    if (chance_ <= 0 || length_.count() <= 0 || t < origin_)
        return std::nullopt;
    const int64_t second = std::chrono::duration_cast<seconds>(t - origin_).count();
    // A pause may have started as many whole seconds back as it lasts.
    const int64_t lookBack = std::chrono::ceil<seconds>(length_).count();
    std::optional<Clock::time_point> end;
    for (int64_t s = std::max<int64_t>(0, second - lookBack); s <= second; ++s) {
        const auto start = stallStartingIn(s);
        if (start && *start <= t && t < *start + length_)
            end = std::max(end.value_or(*start + length_), *start + length_);
    }
    return end;
}

std::optional<StallSchedule::Clock::time_point> StallSchedule::resumeAt(Clock::time_point t) const
{
    std::optional<Clock::time_point> end = endOfPauseCovering(t);
    for (int joined = 0; end && joined < kMostJoinedPauses; ++joined) {
        const auto further = endOfPauseCovering(*end);
        if (!further)
            break;
        end = further;
    }
    return end;
}

}  // namespace lyr::sim
