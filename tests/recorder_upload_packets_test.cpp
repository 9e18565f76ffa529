/*
 * Checks the byte layout of an upload and the points at which the device is awaited. An
 * announcement carries the file size; after it each packet holds its file offset in four bytes,
 * low byte first, then 256 data bytes with every group of four reversed. The tests compare single
 * packets with literal bytes, replay the order of waits and packets for several sizes, and undo
 * the reversal to get the file back.
 */
#include "recorder/UploadPackets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyr::recorder {
namespace {

using Bytes = std::vector<uint8_t>;

// Values wrap after 255, so file bytes 256 and 257 are 0 and 1 again.
Bytes Counting(size_t size)
{
    Bytes file(size);
    for (size_t i = 0; i < size; ++i)
        file[i] = static_cast<uint8_t>(i);
    return file;
}

template <size_t N>
Bytes ToBytes(const std::array<uint8_t, N>& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

TEST(UploadPackets, AnnounceCarriesTheSizeLittleEndian)
{
    EXPECT_EQ(ToBytes(UploadAnnounce(0)), (Bytes{0x0D, 0x03, 0, 0, 0, 0}));
    EXPECT_EQ(ToBytes(UploadAnnounce(258)), (Bytes{0x0D, 0x03, 0x02, 0x01, 0, 0}));
    EXPECT_EQ(ToBytes(UploadAnnounce(0x7FFFFFFF)), (Bytes{0x0D, 0x03, 0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST(UploadPackets, EveryGroupOfFourIsSentInReverse)
{
    Bytes file = Counting(256);
    file[0] = 0x11;
    file[1] = 0x22;
    file[2] = 0x33;
    file[3] = 0x44;
    const Bytes packet = ToBytes(UploadPacket(file, 0));
    ASSERT_EQ(packet.size(), kUploadPacketBytes);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 12), (Bytes{0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 7, 6, 5, 4}));
    EXPECT_EQ(packet.back(), 252);  // file byte 252 at data position 255
}

TEST(UploadPackets, ShortLastPacketIsPaddedBeforeTheReversal)
{
    const Bytes file = Counting(258);
    const Bytes packet = ToBytes(UploadPacket(file, 256));
    // Offset 256 comes first, then the group 00 01 FF FF reversed; padding after the reversal
    // would give 01 00 FF FF instead.
    Bytes expected{0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00};
    expected.resize(kUploadPacketBytes, 0xFF);
    EXPECT_EQ(packet, expected);
}

// The upload's rhythm: "wait" for the device, or the offset of a packet sent.
std::vector<std::string> Exchange(uint32_t size)
{
    std::vector<std::string> steps{"announce"};
    for (uint32_t offset = 0;; offset += kUploadDataBytes) {
        // Asked before the end check, so a size of 1024 still waits at offset 1024, while 258 ends
        // at offset 512 without a wait.
        if (AwaitsAcknowledgement(offset))
            steps.emplace_back("wait");
        if (offset >= size)
            return steps;
        steps.push_back(std::to_string(offset));
    }
}

TEST(UploadPackets, DeviceIsAwaitedBeforeEveryGroupOfFourAndAtAnEvenEnd)
{
    using Steps = std::vector<std::string>;
    EXPECT_EQ(Exchange(0), (Steps{"announce", "wait"}));
    EXPECT_EQ(Exchange(258), (Steps{"announce", "wait", "0", "256"}));
    EXPECT_EQ(Exchange(1024), (Steps{"announce", "wait", "0", "256", "512", "768", "wait"}));
    EXPECT_EQ(Exchange(1280), (Steps{"announce", "wait", "0", "256", "512", "768", "wait", "1024"}));
}

TEST(UploadPackets, PacketsRebuildTheFile)
{
    for (const size_t size : {1u, 255u, 256u, 257u, 1023u, 1280u}) {
        const Bytes file = Counting(size);
        Bytes rebuilt;
        for (uint32_t offset = 0; offset < size; offset += kUploadDataBytes) {
            const Bytes packet = ToBytes(UploadPacket(file, offset));
            // i ^ 3 mirrors a position within its group of four: 0 and 3 swap, as do 1 and 2. The
            // 4 skips the offset bytes.
            for (size_t i = 0; i < kUploadDataBytes; ++i)
                rebuilt.push_back(packet[4 + (i ^ 3)]);
        }
        Bytes expected = file;
        // Rounds up to whole packets: 257 bytes become 512, the rest filled with 0xFF.
        expected.resize((size + 255) / 256 * 256, 0xFF);
        EXPECT_EQ(rebuilt, expected) << size;
    }
}

TEST(UploadPackets, SizesFromTwoGiBOnAreRefused)
{
    EXPECT_TRUE(UploadSizeAllowed(0));
    EXPECT_TRUE(UploadSizeAllowed(0x7FFFFFFF));
    EXPECT_FALSE(UploadSizeAllowed(0x80000000));
    // 5 GiB cut to 32 bits would be 1 GiB and pass, so the check has to see the full 64-bit size.
    EXPECT_FALSE(UploadSizeAllowed(uint64_t{5} << 30));
}

}  // namespace
}  // namespace lyr::recorder
