// The simulator's emulated link without sockets: a simulated clock is passed in and
// stepped to the times the link asks for, so every figure is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <numeric>
#include <vector>

#include "sim/DelayLine.h"
#include "sim/LinkEmulator.h"
#include "sim/LinkSettings.h"
#include "sim/StallSchedule.h"
#include "sim/TokenBucket.h"

namespace {

using lyr::sim::DelayLine;
using lyr::sim::LinkEmulator;
using lyr::sim::LinkSettings;
using lyr::sim::StallSchedule;
using lyr::sim::TokenBucket;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Bytes = std::vector<uint8_t>;

// Checks the parts of an emulated link one by one, then the whole link of one connection. The
// delay line, token bucket and stall schedule are asked about moments counted from t0, so no test
// sleeps or reads the real clock. The LinkEmulator tests hand bytes in with fromClient or
// fromDevice; for the device's direction, RunToClient then moves the time on to what nextToClient
// asks for and collects what dueToClient gives. Random draws come from fixed seeds, so a run can
// be repeated exactly. Times must be passed in rising order, as the helper does.
const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

// The values run upwards and wrap after 255, so Counting(2, 300) gives 44 and 45. Passing the
// number of bytes already sent as `from` continues the same pattern, which makes lost, doubled or
// swapped bytes show up in a comparison.
Bytes Counting(size_t count, size_t from = 0)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(from));
    return bytes;
}

// --- delay line ---------------------------------------------------------------------

TEST(DelayLine, ReleasesAfterTheDelayAndNotBefore)
{
    DelayLine line(milliseconds(5), nanoseconds(0), 1);
    EXPECT_EQ(line.push(Counting(3), t0), t0 + milliseconds(5));
    EXPECT_EQ(line.push(Counting(2, 3), t0 + milliseconds(1)), t0 + milliseconds(6));
    EXPECT_EQ(line.nextRelease(), t0 + milliseconds(5));
    // One nanosecond early must give nothing, and at exactly 5 ms the first piece alone comes out,
    // because the second is due at 6 ms.
    EXPECT_TRUE(line.takeDue(t0 + milliseconds(5) - nanoseconds(1)).empty());
    EXPECT_EQ(line.takeDue(t0 + milliseconds(5)), Counting(3));
    EXPECT_EQ(line.takeDue(t0 + milliseconds(10)), Counting(2, 3));
    EXPECT_FALSE(line.nextRelease());
}

TEST(DelayLine, JitterNeverReordersTheStream)
{
    // With 15 ms give or take 10, a piece may draw anything from 5 to 25 ms. Pieces arrive 0.2 ms
    // apart, so a later one often draws an earlier release than the one ahead and has to be held
    // back.
    const auto delay = milliseconds(15);
    const auto jitter = milliseconds(10);
    DelayLine line(delay, jitter, 42);
    Clock::time_point previous{};
    bool someHeldBack = false;
    Bytes sent;
    for (int piece = 0; piece < 500; ++piece) {
        const auto arrival = t0 + microseconds(200 * piece);
        const Bytes bytes = Counting(7, sent.size());
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        const auto release = line.push(bytes, arrival);
        EXPECT_GE(release, previous) << "piece " << piece;
        // The limit is the piece's own latest draw, unless the piece ahead is released later
        // still; a held piece may wait for that one but no longer.
        EXPECT_LE(release, std::max(previous, arrival + delay + jitter)) << "piece " << piece;
        // Either its own draw, or held back behind the piece ahead.
        EXPECT_TRUE(release >= arrival + delay - jitter || release == previous) << "piece " << piece;
        // A release equal to the previous one and later than the earliest possible draw counts as
        // held back. Without at least one such piece the order rule would not have been tried.
        someHeldBack = someHeldBack || (release == previous && release > arrival + delay - jitter);
        previous = release;
    }
    EXPECT_TRUE(someHeldBack) << "pieces close together must have met the order rule";
    // Releases do not go backwards, so the last one is also the latest, and a single take at that
    // moment must return the whole stream in order.
    EXPECT_EQ(line.takeDue(previous), sent);
}

TEST(DelayLine, SameSeedSameReleases)
{
    auto releases = [](uint64_t seed) {
        DelayLine line(milliseconds(5), milliseconds(3), seed);
        std::vector<Clock::time_point> times;
        // Pieces are 20 ms apart and the jitter is 3 ms either way, so one is out by 8 ms after
        // its arrival and the next not before 22 ms. The order rule plays no part and the times
        // show the seed's draws alone.
        for (int piece = 0; piece < 50; ++piece)
            times.push_back(line.push(Counting(1), t0 + milliseconds(20 * piece)));
        return times;
    };
    EXPECT_EQ(releases(7), releases(7));
    EXPECT_NE(releases(7), releases(8));
}

// --- token bucket -------------------------------------------------------------------

struct BucketCase {
    const char* name;
    uint64_t rate;       // bytes a second
    uint64_t depth;
    uint64_t spent;      // taken at t0, from a full bucket
    nanoseconds later;   // when asked
    uint64_t available;  // then
    uint64_t wanted;     // ...and when that many are ready, asked then
    // Counted from t0 although the question is asked at t0 + later, so it cannot be smaller than
    // `later`: a bucket that already holds enough answers with the moment of asking.
    nanoseconds readyAfter;  // from t0
};

TEST(TokenBucket, RateAndDepthArithmeticIsExact)
{
    // PartlySpent, for example, leaves 10,000 - 4,000 = 6,000 bytes; the missing 1,000 flow in
    // within 1 ms at 1,000,000 a second. In the last case 1,000 bytes can never fit a depth of
    // 100, so the answer is when the bucket is full: 100 bytes at 1,000 a second, 100 ms.
    const BucketCase cases[] = {
        {"FullAtStart", 1'000'000, 10'000, 0, nanoseconds(0), 10'000, 10'000, nanoseconds(0)},
        {"OneMillisecondOfFlow", 1'000'000, 10'000, 10'000, milliseconds(1), 1'000, 5'000, milliseconds(5)},
        {"NeverAboveTheDepth", 1'000'000, 10'000, 10'000, std::chrono::hours(10), 10'000, 10'000, std::chrono::hours(10)},
        {"PartlySpent", 1'000'000, 10'000, 4'000, nanoseconds(0), 6'000, 7'000, milliseconds(1)},
        // Three bytes a second: a byte takes a third of a second, rounded up to the nanosecond.
        {"RoundsUpToAWholeByte", 3, 10, 10, nanoseconds(333'333'333), 0, 1, nanoseconds(333'333'334)},
        {"JustAWholeByte", 3, 10, 10, nanoseconds(333'333'334), 1, 2, nanoseconds(666'666'667)},
        {"MoreThanTheDepthWaitsForTheDepth", 1'000, 100, 100, nanoseconds(0), 0, 1'000, milliseconds(100)},
    };
    for (const BucketCase& c : cases) {
        SCOPED_TRACE(c.name);
        TokenBucket bucket(c.rate, c.depth, t0);
        bucket.take(c.spent, t0);
        EXPECT_EQ(bucket.available(t0 + c.later), c.available);
        EXPECT_EQ(bucket.readyAt(c.wanted, t0 + c.later), t0 + c.readyAfter);
    }
}

TEST(TokenBucket, SpendingAtTheRateKeepsPace)
{
    // 1000 bytes every millisecond for a second at 1 MB/s: never short, never ahead.
    TokenBucket bucket(1'000'000, 1'000, t0);
    // Starting empty makes the first step like all later ones: 1,000 bytes need exactly 1 ms. A
    // rounding error carried from step to step would show up within the thousand rounds.
    bucket.take(1'000, t0);
    for (int step = 1; step <= 1000; ++step) {
        const auto now = t0 + milliseconds(step);
        ASSERT_EQ(bucket.readyAt(1'000, now - nanoseconds(1)), now) << "step " << step;
        ASSERT_EQ(bucket.available(now), 1'000u) << "step " << step;
        bucket.take(1'000, now);
    }
    EXPECT_EQ(bucket.available(t0 + std::chrono::seconds(1)), 0u);

    // Emptied, it fills again from that moment; an earlier moment changes nothing.
    const auto later = t0 + std::chrono::seconds(2);
    // By now the bucket has been idle for a second and would be full again, so the zero comes from
    // empty() and not from the earlier spending.
    bucket.empty(later);
    EXPECT_EQ(bucket.available(later), 0u);
    EXPECT_EQ(bucket.readyAt(1'000, later), later + milliseconds(1));
    bucket.empty(t0);
    EXPECT_EQ(bucket.readyAt(500, later), later + microseconds(500));
}

// --- stalls -------------------------------------------------------------------------

std::vector<Clock::time_point> StallStarts(const StallSchedule& schedule, int seconds)
{
    std::vector<Clock::time_point> starts;
    // Seconds without a stall add nothing, so the result's size is the number of stalls and not
    // the number of seconds.
    for (int second = 0; second < seconds; ++second) {
        if (const auto start = schedule.stallStartingIn(second))
            starts.push_back(*start);
    }
    return starts;
}

TEST(StallSchedule, SameSeedSameStalls)
{
    const StallSchedule a(0.1, milliseconds(500), 5, t0);
    const StallSchedule b(0.1, milliseconds(500), 5, t0);
    const StallSchedule other(0.1, milliseconds(500), 6, t0);
    const auto starts = StallStarts(a, 2000);
    EXPECT_EQ(starts, StallStarts(b, 2000));
    EXPECT_NE(starts, StallStarts(other, 2000));
    // About one second in ten has one, each inside its own second.
    EXPECT_GT(starts.size(), 150u);
    // 2,000 seconds at a chance of 0.1 give about 200 stalls, and the limits leave 50 on either
    // side.
    EXPECT_LT(starts.size(), 250u);
    for (const auto start : starts) {
        // The cast cuts to whole seconds, so a start 7.4 s after t0 belongs to second 7. Asking
        // again for that second must give the same start, whatever was asked in between.
        const auto second = std::chrono::duration_cast<std::chrono::seconds>(start - t0).count();
        EXPECT_EQ(a.stallStartingIn(second), start);
    }
}

TEST(StallSchedule, SendingGoesOnWhenTheStallEnds)
{
    const StallSchedule schedule(0.3, milliseconds(500), 11, t0);
    int quietSeconds = 0;
    // Starts at 1 because the quiet branch also looks at the second before.
    for (int second = 1; second < 100; ++second) {
        const auto start = schedule.stallStartingIn(second);
        if (start) {
            // Asked halfway through the stall. The answer may be later than this stall's own end,
            // since one starting at 0.8 s runs to 1.3 s and another may begin at 1.1 s.
            const auto resume = schedule.resumeAt(*start + milliseconds(250));
            ASSERT_TRUE(resume);
            EXPECT_GE(*resume, *start + milliseconds(500));
        } else if (!schedule.stallStartingIn(second - 1)) {
            // A stall of the second before starts before this second and lasts 500 ms, so it is
            // over by the middle of this one. With none starting here either, sending must be free
            // at that point.
            ++quietSeconds;
            EXPECT_FALSE(schedule.resumeAt(t0 + std::chrono::seconds(second) + milliseconds(500))) << second;
        }
    }
    EXPECT_GT(quietSeconds, 20);
    EXPECT_FALSE(StallSchedule(0, milliseconds(500), 11, t0).resumeAt(t0 + std::chrono::seconds(3)));
    // A stall every second, each longer than a second: one pause with no end in sight
    // still answers, later than any single one.
    const StallSchedule always(1.0, milliseconds(1500), 3, t0);
    const auto resume = always.resumeAt(t0 + std::chrono::seconds(2));
    ASSERT_TRUE(resume);
    // A stall under way at 2 s started no later than that and ends by 3.5 s. An answer past 4 s
    // therefore shows that following stalls were joined to it.
    EXPECT_GT(*resume, t0 + std::chrono::seconds(4));
}

// --- the link of one connection -----------------------------------------------------

struct Arrival {
    Clock::time_point at;
    size_t bytes;
};

// Steps the clock through the link's own times until the device's bytes are all out.
std::vector<Arrival> RunToClient(LinkEmulator& link, Bytes& out, Clock::time_point from)
{
    std::vector<Arrival> arrivals;
    Clock::time_point now = from;
    // Ends when the link has no further time to offer. A step may yield no bytes, and such a step
    // is not recorded as an arrival; max keeps the clock from going back when the link names a
    // moment already past.
    while (const auto next = link.nextToClient(now)) {
        now = std::max(now, *next);
        const Bytes bytes = link.dueToClient(now);
        if (!bytes.empty()) {
            arrivals.push_back({now, bytes.size()});
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return arrivals;
}

LinkSettings Settings(double mbit, milliseconds delay, milliseconds jitter = milliseconds(0))
{
    // Fields not set here keep their defaults. A rate of 0 means no limit, as the single stall
    // test shows when 10,000 bytes pass at t0 itself.
    LinkSettings settings;
    settings.rateMbit = mbit;
    settings.delay = delay;
    settings.jitter = jitter;
    return settings;
}

TEST(LinkEmulator, CommandsReachTheDeviceAfterTheDelay)
{
    LinkEmulator link(Settings(0, milliseconds(15), milliseconds(10)), t0, 1);
    link.fromClient(Counting(3), t0);
    const auto due = link.nextToDevice();
    ASSERT_TRUE(due);
    EXPECT_GE(*due, t0 + milliseconds(5));
    EXPECT_LE(*due, t0 + milliseconds(25));
    EXPECT_TRUE(link.dueToDevice(*due - nanoseconds(1)).empty());
    EXPECT_EQ(link.dueToDevice(*due), Counting(3));
}

TEST(LinkEmulator, SendsAtTheRateAndBanksNothingWhileIdle)
{
    // 2 Mbit/s = 250000 bytes a second, 4 µs a byte, 15 ms one way.
    const LinkSettings settings = Settings(2, milliseconds(15));
    LinkEmulator link(settings, t0, 1);
    const Bytes sent = Counting(1'000'000);
    link.fromDevice(sent, t0);
    Bytes received;
    const auto arrivals = RunToClient(link, received, t0);
    EXPECT_EQ(received, sent);
    // The first segment arrives after its own time at the rate, the last byte after
    // everyone's: no burst, though the bucket started full.
    const uint64_t segment = LinkEmulator::SegmentBytes(250'000);
    EXPECT_EQ(arrivals.front().at, t0 + milliseconds(15) + nanoseconds(segment * 4'000));
    // A million bytes at 4 µs each take 4 s, so the last one arrives at 4.015 s.
    EXPECT_EQ(arrivals.back().at, t0 + milliseconds(15) + nanoseconds(sent.size() * 4'000));
    EXPECT_EQ(link.bytesSentOff(), sent.size());
    EXPECT_EQ(link.bytesToClient(), 0u);

    // A second of idle link later, a reply again takes its time: nothing was banked.
    const auto later = arrivals.back().at + std::chrono::seconds(1);
    const Bytes reply = Counting(3'000);
    link.fromDevice(reply, later);
    const auto replyArrivals = RunToClient(link, received, later);
    // 3,000 bytes take 12 ms and the delay 15 ms, so the end comes 27 ms after the reply is handed
    // in. Credit saved up during the idle second would bring it earlier.
    EXPECT_EQ(replyArrivals.back().at, later + milliseconds(15) + nanoseconds(reply.size() * 4'000));
}

TEST(LinkEmulator, JitteredStreamArrivesWholeAndInOrder)
{
    LinkEmulator link(Settings(12, milliseconds(5), milliseconds(3)), t0, 1);
    Bytes sent;
    for (int write = 0; write < 40; ++write) {
        const Bytes bytes = Counting(4104, sent.size());
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        // All 40 writes are handed over at t0, 164,160 bytes in total, so the rate of 1,500,000
        // bytes a second spreads them over about 109 ms.
        link.fromDevice(bytes, t0);
    }
    Bytes received;
    const auto arrivals = RunToClient(link, received, t0);
    EXPECT_EQ(received, sent);
    EXPECT_GT(arrivals.size(), 10u);
}

TEST(LinkEmulator, OneStallAfterAGivenByteCount)
{
    LinkSettings settings = Settings(0, milliseconds(0));
    settings.stallOnceAfterBytes = 10'000;
    settings.stallOnceLength = milliseconds(450);
    LinkEmulator link(settings, t0, 1);
    link.fromDevice(Counting(30'000), t0);
    Bytes received;
    const auto arrivals = RunToClient(link, received, t0);
    // Without rate or delay the stall is the one thing that takes time, hence two arrivals: the
    // bytes up to the limit at once, the remaining 20,000 together when the 450 ms are over.
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].at, t0);
    EXPECT_EQ(arrivals[0].bytes, 10'000u);
    EXPECT_EQ(arrivals[1].at, t0 + milliseconds(450));
    EXPECT_EQ(arrivals[1].bytes, 20'000u);

    // Only once per connection: more bytes later flow on.
    link.fromDevice(Counting(5), t0 + milliseconds(451));
    EXPECT_EQ(link.dueToClient(t0 + milliseconds(451)).size(), 5u);
}

TEST(LinkEmulator, RandomStallsHoldTheDevicesSendingBack)
{
    LinkSettings settings = Settings(2, milliseconds(0));
    settings.stallChancePerSecond = 0.5;
    settings.stallLength = milliseconds(500);
    settings.seed = 9;
    // 10 s of sending at the rate, with a pause about every other second.
    LinkEmulator link(settings, t0, 1);
    link.fromDevice(Counting(2'500'000), t0);
    Bytes received;
    const auto arrivals = RunToClient(link, received, t0);
    int gaps = 0;
    for (size_t i = 1; i < arrivals.size(); ++i)
        gaps += arrivals[i].at - arrivals[i - 1].at >= milliseconds(100) ? 1 : 0;
    EXPECT_GE(gaps, 2);
    // Sending alone would take 10 s, so the pauses must add up to more than a second. Stalls that
    // run into each other make one gap, which is why the count above asks for just two.
    EXPECT_GT(arrivals.back().at, t0 + std::chrono::seconds(11));
}

TEST(LinkEmulator, SameSeedSameTimeline)
{
    auto timeline = [](uint64_t seed, uint64_t connection) {
        LinkSettings settings = Settings(2, milliseconds(15), milliseconds(10));
        settings.stallChancePerSecond = 0.3;
        settings.stallLength = milliseconds(500);
        settings.seed = seed;
        LinkEmulator link(settings, t0, connection);
        link.fromDevice(Counting(600'000), t0);
        Bytes received;
        std::vector<Clock::time_point> times;
        for (const Arrival& arrival : RunToClient(link, received, t0))
            times.push_back(arrival.at);
        return times;
    };
    // The settings' seed and the connection number both feed the draws: changing either one alone
    // must change the arrival times.
    EXPECT_EQ(timeline(4, 1), timeline(4, 1));
    EXPECT_NE(timeline(4, 1), timeline(5, 1));
    EXPECT_NE(timeline(4, 1), timeline(4, 2)) << "each connection draws afresh";
}

TEST(LinkSettings, ProfilesAndLoopback)
{
    EXPECT_FALSE(lyr::sim::LinkProfile("loopback")->emulated());
    EXPECT_FALSE(LinkSettings{}.emulated());
    for (const std::string& name : lyr::sim::LinkProfileNames()) {
        if (name != "loopback") {
            EXPECT_TRUE(lyr::sim::LinkProfile(name)->emulated()) << name;
        }
    }
    EXPECT_EQ(lyr::sim::LinkProfile("wlan-field")->bytesPerSecond(), 1'500'000u);
    // An unknown name gives an empty result, not a default profile, so a caller has to test it
    // before use.
    EXPECT_FALSE(lyr::sim::LinkProfile("wlan-bad"));
}

}  // namespace
