#include "sim/LinkEmulator.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace lyr::sim {

namespace {

constexpr uint64_t kMinSegmentBytes = 1024;
constexpr uint64_t kMaxSegmentBytes = 65536;
// A segment is about this much of the rate: few enough wake-ups at high rates.
constexpr auto kSegmentTime = std::chrono::milliseconds(2);
// The bucket holds this much of the rate: room for a late wake-up of the server
// thread while bytes wait, and no more. It fills only while bytes wait: a radio banks
// no credit while the link is idle, so the device's wait for the next request costs
// its round trip here as it does in the field.
constexpr auto kBucketTime = std::chrono::milliseconds(4);
constexpr uint64_t kUnlimitedSegmentBytes = ~uint64_t(0);

uint64_t BytesIn(uint64_t bytesPerSecond, std::chrono::milliseconds time)
{
    return bytesPerSecond * static_cast<uint64_t>(time.count()) / 1000;
}

// Seeds of one connection's three random sources, from the settings' seed.
uint64_t SeedOf(uint64_t seed, uint64_t connection, uint64_t source)
{
    std::seed_seq sequence{uint32_t(seed), uint32_t(seed >> 32), uint32_t(connection), uint32_t(connection >> 32),
                           uint32_t(source)};
    uint32_t words[2];
    sequence.generate(std::begin(words), std::end(words));
    return uint64_t(words[0]) << 32 | words[1];
}

}  // namespace

uint64_t LinkEmulator::SegmentBytes(uint64_t bytesPerSecond)
{
    if (bytesPerSecond == 0)
        return kUnlimitedSegmentBytes;
    return std::clamp(BytesIn(bytesPerSecond, kSegmentTime), kMinSegmentBytes, kMaxSegmentBytes);
}

uint64_t LinkEmulator::BucketDepth(uint64_t bytesPerSecond)
{
    return std::max(BytesIn(bytesPerSecond, kBucketTime), 2 * SegmentBytes(bytesPerSecond));
}

LinkEmulator::LinkEmulator(const LinkSettings& settings, Clock::time_point start, uint64_t connection)
    : up_(settings.delay, settings.jitter, SeedOf(settings.seed, connection, 1)),
      down_(settings.delay, settings.jitter, SeedOf(settings.seed, connection, 2)),
      segment_(SegmentBytes(settings.bytesPerSecond())),
      stalls_(settings.stallChancePerSecond, settings.stallLength, SeedOf(settings.seed, connection, 3), start),
      stallOnceAfter_(settings.stallOnceAfterBytes),
      stallOnceLength_(settings.stallOnceLength)
{
    if (const uint64_t rate = settings.bytesPerSecond())
        bucket_.emplace(rate, BucketDepth(rate), start);
    if (stallOnceAfter_ == 0u) {
        pausedUntil_ = start + stallOnceLength_;
        stallOnceAfter_.reset();
    }
}

void LinkEmulator::fromClient(std::span<const uint8_t> bytes, Clock::time_point now)
{
    up_.push(bytes, now);
}

std::vector<uint8_t> LinkEmulator::dueToDevice(Clock::time_point now)
{
    return up_.takeDue(now);
}

std::optional<LinkEmulator::Clock::time_point> LinkEmulator::nextToDevice() const
{
    return up_.nextRelease();
}

void LinkEmulator::fromDevice(std::span<const uint8_t> bytes, Clock::time_point now)
{
    if (bytes.empty())
        return;
    if (queued_ == 0 && bucket_)
        bucket_->empty(now);
    queue_.emplace_back(bytes.begin(), bytes.end());
    queued_ += bytes.size();
}

// The next segment: what is queued, at most a segment's size, and never past the
// point where the one-off stall begins.
size_t LinkEmulator::nextSegment() const
{
    uint64_t size = std::min(queued_, segment_);
    if (stallOnceAfter_)
        size = std::min(size, *stallOnceAfter_ - sentOff_);
    return static_cast<size_t>(size);
}

std::optional<LinkEmulator::Clock::time_point> LinkEmulator::departureTime(Clock::time_point now) const
{
    if (queued_ == 0)
        return std::nullopt;
    Clock::time_point at = std::max(now, pausedUntil_);
    if (bucket_)
        at = std::max(at, bucket_->readyAt(nextSegment(), now));
    // After a stall the bucket is only fuller.
    if (const auto resume = stalls_.resumeAt(at))
        at = *resume;
    return at;
}

std::vector<uint8_t> LinkEmulator::dueToClient(Clock::time_point now)
{
    for (auto at = departureTime(now); at && *at <= now; at = departureTime(now)) {
        const size_t size = nextSegment();
        if (bucket_)
            bucket_->take(size, now);
        down_.push(takeQueued(size), now);
        sentOff_ += size;
        if (stallOnceAfter_ && sentOff_ == *stallOnceAfter_) {
            pausedUntil_ = now + stallOnceLength_;
            stallOnceAfter_.reset();
        }
    }
    return down_.takeDue(now);
}

std::optional<LinkEmulator::Clock::time_point> LinkEmulator::nextToClient(Clock::time_point now) const
{
    const auto released = down_.nextRelease();
    const auto departure = departureTime(now);
    if (released && departure)
        return std::min(*released, *departure);
    return released ? released : departure;
}

std::vector<uint8_t> LinkEmulator::takeQueued(size_t count)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const std::vector<uint8_t>& front = queue_.front();
        const size_t take = std::min(count - bytes.size(), front.size() - frontOffset_);
        bytes.insert(bytes.end(), front.begin() + static_cast<ptrdiff_t>(frontOffset_),
                     front.begin() + static_cast<ptrdiff_t>(frontOffset_ + take));
        frontOffset_ += take;
        if (frontOffset_ == front.size()) {
            queue_.pop_front();
            frontOffset_ = 0;
        }
    }
    queued_ -= count;
    return bytes;
}

}  // namespace lyr::sim
