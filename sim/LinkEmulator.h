#pragma once
// The emulated link of one connection, without sockets: what the client sends reaches
// the device after the one-way delay; what the device sends leaves it through a token
// bucket at the link's rate, in segments, pauses when a stall says so, and reaches
// the client after the one-way delay. Each direction keeps the stream's order. The
// clock is passed in, never read; the simulator's server thread sleeps until
// nextToDevice() or nextToClient() and then takes what is due.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sim/DelayLine.h"
#include "sim/LinkSettings.h"
#include "sim/StallSchedule.h"
#include "sim/TokenBucket.h"

namespace lyr::sim {

class LinkEmulator {
public:
    using Clock = std::chrono::steady_clock;

    // `connection` numbers the connection: each one draws from seeds of its own.
    LinkEmulator(const LinkSettings& settings, Clock::time_point start, uint64_t connection);

    void fromClient(std::span<const uint8_t> bytes, Clock::time_point now);
    std::vector<uint8_t> dueToDevice(Clock::time_point now);
    std::optional<Clock::time_point> nextToDevice() const;

    // Bytes reaching an idle link find no credit banked: a radio's idle time is lost,
    // so the first of them leaves only after its own time at the rate.
    void fromDevice(std::span<const uint8_t> bytes, Clock::time_point now);
    // Sends off what the bucket and the stalls let leave by `now`, and returns what
    // has come out at the client's end.
    std::vector<uint8_t> dueToClient(Clock::time_point now);
    std::optional<Clock::time_point> nextToClient(Clock::time_point now) const;
    // What the device has sent that has not come out yet.
    uint64_t bytesToClient() const { return queued_ + down_.bytesHeld(); }
    uint64_t bytesSentOff() const { return sentOff_; }

    // The rule for a rate: the size of the segments the device's bytes leave in, and
    // the bucket's depth (a late wake-up of the server thread then costs no rate).
    static uint64_t SegmentBytes(uint64_t bytesPerSecond);
    static uint64_t BucketDepth(uint64_t bytesPerSecond);

private:
    size_t nextSegment() const;
    std::optional<Clock::time_point> departureTime(Clock::time_point now) const;
    std::vector<uint8_t> takeQueued(size_t count);

    DelayLine up_;
    DelayLine down_;
    std::optional<TokenBucket> bucket_;
    uint64_t segment_;
    StallSchedule stalls_;
    std::optional<uint64_t> stallOnceAfter_;
    std::chrono::nanoseconds stallOnceLength_;
    Clock::time_point pausedUntil_{};

    std::deque<std::vector<uint8_t>> queue_;  // the device's bytes not yet sent off
    size_t frontOffset_ = 0;
    uint64_t queued_ = 0;
    uint64_t sentOff_ = 0;
};

}  // namespace lyr::sim
