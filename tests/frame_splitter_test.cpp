// Framing of the device byte stream, bytes in and payloads out.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/FrameSplitter.h"
#include "sim/Frame.h"

namespace lyr {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> prefix(uint32_t total)
{
    return {uint8_t(total), uint8_t(total >> 8), uint8_t(total >> 16), uint8_t(total >> 24)};
}

std::vector<uint8_t> payloadOf(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

TEST(FrameSplitter, SmallestAndLargestFrames)
{
    for (size_t size : {size_t(4), size_t(8200)}) {
        FrameSplitter splitter;
        const auto frame = sim::EncodeFrame(payloadOf(size, 3));
        splitter.append(frame.data(), frame.size());
        Frames frames;
        ASSERT_EQ(splitter.takeFrames(frames), FrameSplitter::Status::Ok);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], payloadOf(size, 3));
        EXPECT_EQ(splitter.buffered(), 0u);
    }
}

TEST(FrameSplitter, LengthsOutsideTheFrameRangeAreBad)
{
    for (uint32_t total : {0u, 4u, 7u, 8205u, 0xFFFFFFFFu}) {
        FrameSplitter splitter;
        auto bytes = prefix(total);
        bytes.resize(bytes.size() + 16, 0);
        splitter.append(bytes.data(), bytes.size());
        Frames frames;
        EXPECT_EQ(splitter.takeFrames(frames), FrameSplitter::Status::BadLength) << total;
        EXPECT_TRUE(frames.empty());
    }
}

// TCP may cut the stream anywhere: every split point of a run of frames, odd ones
// included, yields the same frames in the same order.
TEST(FrameSplitter, SplitAtEveryByteBoundary)
{
    std::vector<uint8_t> stream;
    const Frames sent = {payloadOf(4, 1), payloadOf(13, 2), payloadOf(8, 3), payloadOf(101, 4)};
    for (const auto& payload : sent) {
        const auto frame = sim::EncodeFrame(payload);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        FrameSplitter splitter;
        Frames frames;
        splitter.append(stream.data(), cut);
        ASSERT_EQ(splitter.takeFrames(frames), FrameSplitter::Status::Ok);
        splitter.append(stream.data() + cut, stream.size() - cut);
        ASSERT_EQ(splitter.takeFrames(frames), FrameSplitter::Status::Ok);
        EXPECT_EQ(frames, sent) << "cut at " << cut;
    }
    // And byte by byte.
    FrameSplitter splitter;
    Frames frames;
    for (uint8_t byte : stream) {
        splitter.append(&byte, 1);
        ASSERT_EQ(splitter.takeFrames(frames), FrameSplitter::Status::Ok);
    }
    EXPECT_EQ(frames, sent);
}

// Received in place: each read offers more room than it fills, and what is left of a
// frame moves to the front when the room runs out.
TEST(FrameSplitter, ReadsIntoItsOwnBufferKeepEveryFrame)
{
    std::vector<uint8_t> stream;
    Frames sent;
    for (uint8_t seed = 0; seed < 40; ++seed) {
        sent.push_back(payloadOf(4 + seed * 37 % 300, seed));
        const auto frame = sim::EncodeFrame(sent.back());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    for (size_t room : {size_t(1), size_t(9), size_t(64), size_t(5000)}) {
        FrameSplitter splitter;
        Frames frames;
        for (size_t at = 0, read = 0; at < stream.size(); ++read) {
            const size_t got = std::min({room, stream.size() - at, read % 7 == 3 ? size_t(0) : room - read % room});
            const auto space = splitter.appendSpace(room);
            ASSERT_EQ(space.size(), room);
            std::copy_n(stream.begin() + std::ptrdiff_t(at), got, space.begin());
            splitter.commit(got);
            at += got;
            ASSERT_EQ(splitter.takeFrames(frames), FrameSplitter::Status::Ok);
        }
        EXPECT_EQ(frames, sent) << "room " << room;
        EXPECT_EQ(splitter.buffered(), 0u);
    }
}

// Frames that arrived before a bad length are still delivered; the bad part is
// reported so the caller can drop the connection.
TEST(FrameSplitter, CompleteFramesBeforeABadLengthAreKept)
{
    FrameSplitter splitter;
    auto stream = sim::EncodeFrame(payloadOf(8, 9));
    const auto bad = prefix(7);
    stream.insert(stream.end(), bad.begin(), bad.end());
    splitter.append(stream.data(), stream.size());
    Frames frames;
    EXPECT_EQ(splitter.takeFrames(frames), FrameSplitter::Status::BadLength);
    ASSERT_EQ(frames.size(), 1u);
    splitter.reset();
    EXPECT_EQ(splitter.buffered(), 0u);
    EXPECT_FALSE(splitter.frameUnderWay());
}

}  // namespace
}  // namespace lyr
