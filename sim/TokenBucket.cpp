/*
 * Works out credit from elapsed time on demand, so no timer runs. Only take() and empty() change
 * the state: they store the remaining credit with the time it belongs to, and creditAt() adds the
 * flow since then.
 */
#include "sim/TokenBucket.h"

#include <algorithm>

namespace lyr::sim {

TokenBucket::TokenBucket(uint64_t bytesPerSecond, uint64_t depthBytes, Clock::time_point start)
    : rate_(std::max<uint64_t>(1, bytesPerSecond)),
      depth_(std::max<uint64_t>(1, depthBytes)),
      credit_(depth_ * kUnitsPerByte),
      since_(start)
{
}

uint64_t TokenBucket::creditAt(Clock::time_point now) const
{
    if (now <= since_)
        return credit_;
    const uint64_t full = depth_ * kUnitsPerByte;
    const auto elapsed = static_cast<uint64_t>(std::chrono::nanoseconds(now - since_).count());
    // Compared before multiplying: a long idle time would overflow the product.
    const uint64_t missing = full - credit_;
    // Rounded up to the nanoseconds that fill the bucket: 2500 units missing at rate 1000 need 3.
    if (elapsed >= (missing + rate_ - 1) / rate_)
        return full;
    return credit_ + elapsed * rate_;
}

uint64_t TokenBucket::available(Clock::time_point now) const
{
    return creditAt(now) / kUnitsPerByte;
}

TokenBucket::Clock::time_point TokenBucket::readyAt(uint64_t bytes, Clock::time_point now) const
{
    // Capped at the depth, because credit stops there.
    const uint64_t needed = std::min(bytes, depth_) * kUnitsPerByte;
    const uint64_t credit = creditAt(now);
    if (credit >= needed)
        return now;
    const uint64_t waitNs = (needed - credit + rate_ - 1) / rate_;
    // The stored credit belongs to since_, so the wait counts from there when `now` is earlier.
    return std::max(now, since_) + std::chrono::nanoseconds(waitNs);
}

void TokenBucket::take(uint64_t bytes, Clock::time_point now)
{
    credit_ = creditAt(now) - std::min(creditAt(now), bytes * kUnitsPerByte);
    since_ = std::max(now, since_);
}

void TokenBucket::empty(Clock::time_point now)
{
    if (now < since_)
        return;  // the credit up to since_ is spent already
    credit_ = 0;
    since_ = now;
}

}  // namespace lyr::sim
