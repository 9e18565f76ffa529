// FrameSplitter on a byte stream cut into chunks whose sizes also come from the
// input, as TCP may cut it anywhere. After every chunk the result is held against a
// framing written here from scratch: the same frames, the same stop at a bad length,
// payload sizes in range, and the frames put back behind their length prefixes give
// exactly the bytes the splitter has consumed.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "link/FrameSplitter.h"

namespace {

using lyr::FrameSplitter;
using lyr::fuzz::Require;
using Frames = std::vector<std::vector<uint8_t>>;

// The wire format, restated here rather than taken from the product's headers so a
// wrong constant there cannot hide behind the same constant here.
constexpr size_t kPrefixBytes = 4;
constexpr uint32_t kSmallestTotal = 8;
constexpr uint32_t kLargestTotal = 8204;
constexpr size_t kSmallestPayload = kSmallestTotal - kPrefixBytes;
constexpr size_t kLargestPayload = kLargestTotal - kPrefixBytes;
// Large enough for one chunk to carry several whole frames at once.
constexpr size_t kLargestChunk = 3 * kLargestTotal;

uint32_t LittleEndianAt(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& payload)
{
    const auto total = static_cast<uint32_t>(payload.size() + kPrefixBytes);
    std::vector<uint8_t> frame{uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16),
                               uint8_t(total >> 24)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// What a correct splitter has produced from the stream so far.
struct Expected {
    Frames frames;
    bool badLength = false;
    bool frameUnderWay = false;
    size_t underWayPayload = 0;
};

// The reference: re-reads the stream from the first byte it has not taken yet.
class ReferenceFramer {
public:
    void append(const std::vector<uint8_t>& bytes) { stream_.insert(stream_.end(), bytes.begin(), bytes.end()); }
    void reset()
    {
        stream_.clear();
        cursor_ = 0;
    }
    const std::vector<uint8_t>& stream() const { return stream_; }
    size_t untaken() const { return stream_.size() - cursor_; }

    Expected take()
    {
        Expected expected;
        while (untaken() >= kPrefixBytes) {
            const uint32_t total = LittleEndianAt(stream_.data() + cursor_);
            if (total < kSmallestTotal || total > kLargestTotal) {
                expected.badLength = true;
                break;
            }
            if (untaken() < total) {
                expected.frameUnderWay = true;
                expected.underWayPayload = total - kPrefixBytes;
                break;
            }
            const auto first = stream_.begin() + static_cast<std::ptrdiff_t>(cursor_);
            expected.frames.emplace_back(first + kPrefixBytes, first + total);
            cursor_ += total;
        }
        return expected;
    }

private:
    std::vector<uint8_t> stream_;  // everything fed since the last reset
    size_t cursor_ = 0;            // first byte of the next prefix
};

class SplitterRun {
public:
    void reset()
    {
        splitter_.reset();
        reference_.reset();
        reencodedEnd_ = 0;
        stoppedBad_ = false;
        Require(splitter_.buffered() == 0 && !splitter_.frameUnderWay(), "reset leaves nothing behind");
    }

    void feed(const std::vector<uint8_t>& chunk)
    {
        splitter_.append(chunk.data(), chunk.size());
        reference_.append(chunk);
        Frames frames;
        const auto status = splitter_.takeFrames(frames);
        const Expected expected = reference_.take();

        Require(frames == expected.frames, "frames equal the reference framing");
        Require((status == FrameSplitter::Status::BadLength) == expected.badLength,
                "BadLength exactly when a prefix is out of range");
        for (const auto& frame : frames) {
            Require(frame.size() >= kSmallestPayload && frame.size() <= kLargestPayload,
                    "payload size within 4..8200");
            checkReencoded(frame);
        }
        checkConsumed(expected);
        if (expected.badLength)
            checkStaysBadUntilReset();
        else
            checkNothingTakeableLeft(expected);
    }

    bool stoppedAtBadLength() const { return stoppedBad_; }

private:
    // The frame behind its prefix must be the stream's next unaccounted bytes.
    void checkReencoded(const std::vector<uint8_t>& frame)
    {
        const auto encoded = Encode(frame);
        const auto& stream = reference_.stream();
        Require(reencodedEnd_ + encoded.size() <= stream.size(), "re-encoded frames fit in the stream");
        Require(std::memcmp(stream.data() + reencodedEnd_, encoded.data(), encoded.size()) == 0,
                "re-encoded frame equals the stream bytes it came from");
        reencodedEnd_ += encoded.size();
    }

    // What the splitter still holds plus the prefix it has read is what was not
    // returned as frames.
    void checkConsumed(const Expected& expected)
    {
        const size_t fed = reference_.stream().size();
        const size_t prefixHeld = splitter_.frameUnderWay() ? kPrefixBytes : 0;
        Require(splitter_.frameUnderWay() == expected.frameUnderWay, "frame under way as the reference");
        Require(splitter_.buffered() + prefixHeld <= fed, "splitter holds no more than was fed");
        Require(fed - splitter_.buffered() - prefixHeld == reencodedEnd_,
                "re-encoded frames equal the consumed prefix of the stream");
        Require(splitter_.buffered() + prefixHeld == reference_.untaken(), "buffered bytes as the reference");
    }

    // Nothing is left that a further call could take.
    void checkNothingTakeableLeft(const Expected& expected)
    {
        if (expected.frameUnderWay)
            Require(splitter_.buffered() < expected.underWayPayload, "an under-way frame is incomplete");
        else
            Require(splitter_.buffered() < kPrefixBytes, "no whole prefix left unread");
    }

    void checkStaysBadUntilReset()
    {
        Require(!splitter_.frameUnderWay(), "a bad prefix is not taken as a frame");
        Frames again;
        Require(splitter_.takeFrames(again) == FrameSplitter::Status::BadLength && again.empty(),
                "a bad length is reported again until reset");
        stoppedBad_ = true;
    }

    FrameSplitter splitter_;
    ReferenceFramer reference_;
    size_t reencodedEnd_ = 0;  // stream bytes accounted for by re-encoded frames
    bool stoppedBad_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    SplitterRun run;
    while (input.remaining_bytes() > 0) {
        // The link resets the splitter after a bad length; a reconnect may also reset
        // in the middle of a frame.
        if (run.stoppedAtBadLength() || input.ConsumeIntegralInRange<uint8_t>(0, 63) == 0)
            run.reset();
        const auto chunkSize = input.ConsumeIntegralInRange<size_t>(0, kLargestChunk);
        run.feed(input.ConsumeBytes<uint8_t>(chunkSize));
    }
    return 0;
}
