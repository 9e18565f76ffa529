/*
 * Turns each pushed piece into a queued copy with a fixed release time, and later hands back
 * everything due by the caller's time as one joined block. Release times never decrease along the
 * queue, so takeDue and nextRelease need to look only at its front.
 */
#include "sim/DelayLine.h"

#include <algorithm>

namespace lyr::sim {

DelayLine::DelayLine(std::chrono::nanoseconds delay, std::chrono::nanoseconds jitter, uint64_t seed)
    : delay_(std::max(delay, std::chrono::nanoseconds(0))),
      jitter_(std::max(jitter, std::chrono::nanoseconds(0))),
      random_(seed)
{
}

std::chrono::nanoseconds DelayLine::drawJitter()
{
    if (jitter_.count() == 0)
        return {};
    std::uniform_int_distribution<int64_t> spread(-jitter_.count(), jitter_.count());
    return std::chrono::nanoseconds(spread(random_));
}

DelayLine::Clock::time_point DelayLine::push(std::span<const uint8_t> bytes, Clock::time_point arrival)
{
    // A jitter larger than the delay must not send bytes back in time.
    Clock::time_point release = std::max(arrival, arrival + delay_ + drawJitter());
    // With a 10 ms delay, a piece arriving at 0 with +4 ms jitter leaves at 14; one arriving at 1
    // with -3 ms would leave at 8 and is held to 14. lastRelease_ outlives the queue, so order
    // holds after it empties.
    if (lastRelease_)
        release = std::max(release, *lastRelease_);
    lastRelease_ = release;
    if (!bytes.empty()) {
        pieces_.push_back({release, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        bytesHeld_ += bytes.size();
    }
    return release;
}

std::vector<uint8_t> DelayLine::takeDue(Clock::time_point now)
{
    std::vector<uint8_t> due;
    while (!pieces_.empty() && pieces_.front().release <= now) {
        const std::vector<uint8_t>& bytes = pieces_.front().bytes;
        due.insert(due.end(), bytes.begin(), bytes.end());
        bytesHeld_ -= bytes.size();
        pieces_.pop_front();
    }
    return due;
}

std::optional<DelayLine::Clock::time_point> DelayLine::nextRelease() const
{
    if (pieces_.empty())
        return std::nullopt;
    return pieces_.front().release;
}

}  // namespace lyr::sim
