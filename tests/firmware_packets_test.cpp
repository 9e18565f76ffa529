/*
 * Checks the bytes that carry a firmware file to the device: the start command, the name header
 * and the packets PacketBuilder makes for each kind. MakeFile supplies content, AllPackets drains
 * a builder, and the slicing helpers put together the expected bytes. A builder keeps its counter
 * and file position between calls, so packets are checked in the order they were built. The
 * caption tests also ask the builder, after each packet, whether the label changes back.
 */
#include "firmware/FirmwarePackets.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = FirmwareKind;

// File contents that never hold 0xFF, so padding cannot pass for file data.
Bytes MakeFile(size_t size)
{
    Bytes file(size);
    // Values run from 0 to 250. Because 251 does not divide 256, neighbouring packets differ: byte
    // 0 is 0 but byte 256 is 5, so a repeated block would be noticed.
    for (size_t i = 0; i < size; ++i)
        file[i] = static_cast<uint8_t>(i % 251);
    return file;
}

// There is no bounds check: first + count must not exceed the size of bytes.
Bytes Slice(const Bytes& bytes, size_t first, size_t count)
{
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(first);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
}

// front is taken by value, so appending leaves the caller's vector unchanged.
Bytes Concat(Bytes front, const Bytes& back)
{
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

Bytes Padding(size_t count) { return Bytes(count, 0xFF); }

// Builds packets until the builder reports the file done.
std::vector<Bytes> AllPackets(PacketBuilder& builder)
{
    std::vector<Bytes> packets;
    while (!builder.finished())
        packets.push_back(builder.next());
    return packets;
}

// An application data packet consists of 5-byte groups, one sequence byte followed by four file
// bytes.
Bytes Group(const Bytes& packet, size_t index) { return Slice(packet, 5 * index, 5); }

TEST(SequenceByte, LowSevenBitsWithBitSevenSet)
{
    // The result is 128 plus the counter modulo 128: 3 gives 131, 127 gives 255 and 128 starts
    // again at 128. The last row needs a 64-bit counter.
    const std::pair<int64_t, uint8_t> cases[] = {
        {1, 129},   {3, 131},   {127, 255},
        {128, 128}, {129, 129}, {256, 128},
        {(int64_t{1} << 40) + 5, 133},
    };
    for (const auto& [counter, expected] : cases)
        EXPECT_EQ(SequenceByte(counter), expected) << counter;
}

TEST(StartCommand, KindByteThenSizeLittleEndian)
{
    // The size takes four bytes, lowest first, so 0x12345678 is sent as 78 56 34 12. Module puts
    // five bytes before it instead of one, and Kind::None gives no command at all.
    EXPECT_EQ(BuildStartCommand(Kind::Application, 100), (Bytes{12, 100, 0, 0, 0}));
    EXPECT_EQ(BuildStartCommand(Kind::LanDriver, 0x12345678), (Bytes{9, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(BuildStartCommand(Kind::Module, 0x7FFFFFFF),
              (Bytes{23, 13, 179, 1, 9, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(BuildStartCommand(Kind::Application, 0), (Bytes{12, 0, 0, 0, 0}));
    EXPECT_TRUE(BuildStartCommand(Kind::None, 100).empty());
}

TEST(NameHeader, TwoZeroBytesThenTenNameCharacters)
{
    // The name is cut after ten characters, here just behind the dot, and a byte above 127 passes
    // unchanged. A shorter name is filled up with zeros.
    const auto header = MakeNameHeader("LYR\xE4" "APPA7.QFW");
    EXPECT_EQ(Bytes(header.begin(), header.end()),
              (Bytes{0, 0, 'L', 'Y', 'R', 0xE4, 'A', 'P', 'P', 'A', '7', '.'}));
    const auto shortHeader = MakeNameHeader("AB");
    EXPECT_EQ(Bytes(shortHeader.begin(), shortHeader.end()),
              (Bytes{0, 0, 'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0}));
}

class ApplicationPackets : public ::testing::Test {
protected:
    // Leaves the file and the builder's byte count in the members, so a test can compare the
    // packets with them afterwards.
    std::vector<Bytes> packetsFor(size_t fileSize)
    {
        file = MakeFile(fileSize);
        PacketBuilder builder(Kind::Application, file, MakeNameHeader("LYR71APP09.QFW"));
        auto packets = AllPackets(builder);
        bytesSent = builder.bytesSent();
        return packets;
    }

    Bytes file;
    int64_t bytesSent = 0;
};

TEST_F(ApplicationPackets, NamePacketsThenOnePaddedDataPacket)
{
    const auto packets = packetsFor(100);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0], (Bytes{129, 0, 0, 'L', 'Y'}));
    EXPECT_EQ(packets[1], (Bytes{130, 'R', '7', '1', 'A'}));
    EXPECT_EQ(packets[2], (Bytes{131, 'P', 'P', '0', '9'}));
    const Bytes& data = packets[3];
    ASSERT_EQ(data.size(), 320u);
    // The name packets used counters 1 to 3, so group 0 has counter 4 and sequence byte 132. 100
    // bytes fill 25 groups and the other 39 hold padding.
    for (size_t g = 0; g < 64; ++g) {
        const uint8_t seq = static_cast<uint8_t>(132 + g);
        const Bytes payload = g < 25 ? Slice(file, 4 * g, 4) : Padding(4);
        EXPECT_EQ(Group(data, g), Concat({seq}, payload)) << "group " << g;
    }
    // The padded payload of the data packet counts in full; name packets and sequence bytes do not
    // count.
    EXPECT_EQ(bytesSent, 256);
}

TEST_F(ApplicationPackets, PartialLastGroupIsPaddedWithFF)
{
    const auto packets = packetsFor(102);
    ASSERT_EQ(packets.size(), 4u);
    const Bytes& data = packets[3];
    // Group 24 holds bytes 96 to 99, so the last two of the 102 bytes start group 25.
    EXPECT_EQ(Group(data, 24), Concat({156}, Slice(file, 96, 4)));
    EXPECT_EQ(Group(data, 25), (Bytes{157, file[100], file[101], 0xFF, 0xFF}));
    EXPECT_EQ(Group(data, 26), (Bytes{158, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Group(data, 63), (Bytes{195, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ApplicationPackets, FullPacketsCarryConsecutiveFileBytesAndWrapTheSequence)
{
    const auto packets = packetsFor(512);
    ASSERT_EQ(packets.size(), 5u);
    const Bytes& second = packets[4];
    // The first data packet used counters 4 to 67, so this one starts at 68, which gives 196.
    // Group 59 has counter 127 and group 60 has 128, where the sequence byte falls back from 255
    // to 128.
    EXPECT_EQ(Group(second, 0), Concat({196}, Slice(file, 256, 4)));
    EXPECT_EQ(Group(second, 59), Concat({255}, Slice(file, 256 + 236, 4)));
    EXPECT_EQ(Group(second, 60), Concat({128}, Slice(file, 256 + 240, 4)));
    EXPECT_EQ(Group(second, 63), Concat({131}, Slice(file, 256 + 252, 4)));
    EXPECT_EQ(bytesSent, 512);
}

TEST(LanDriverPackets, SequenceByteThen256BytesPaddedWithFF)
{
    const Bytes file = MakeFile(300);
    PacketBuilder builder(Kind::LanDriver, file, {});
    const auto packets = AllPackets(builder);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], Concat({129}, Slice(file, 0, 256)));
    // The second packet has the remaining 300 - 256 = 44 bytes and 212 bytes of padding.
    EXPECT_EQ(packets[1], Concat(Concat({130}, Slice(file, 256, 44)), Padding(212)));
    EXPECT_EQ(builder.bytesSent(), 512);
}

TEST(ModulePackets, CounterMovesFirstSoTheFirstPacketCarries130)
{
    const Bytes file = MakeFile(1435);
    PacketBuilder builder(Kind::Module, file, {});
    const auto packets = AllPackets(builder);
    ASSERT_EQ(packets.size(), 1u);
    // The counter goes from 1 to 2 before the sequence byte is formed, giving 130, where LanDriver
    // starts with 129.
    EXPECT_EQ(packets[0], Concat({23, 130}, file));
    EXPECT_EQ(builder.bytesSent(), 1435);
}

TEST(ModulePackets, SecondPacketCarriesTheRestPaddedWithFF)
{
    const Bytes file = MakeFile(1437);
    PacketBuilder builder(Kind::Module, file, {});
    const auto packets = AllPackets(builder);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1], Concat(Concat({23, 131}, Slice(file, 1435, 2)), Padding(1433)));
    // Two full payloads of 1435 bytes are counted, although the file has only two bytes beyond the
    // first.
    EXPECT_EQ(builder.bytesSent(), 2870);
}

TEST(PacketBuilder, EmptyFileIsFinishedAtOnceForEveryKind)
{
    for (const Kind kind : {Kind::Application, Kind::LanDriver, Kind::Module, Kind::None}) {
        // A name header is passed as well: with an empty file, not even the name packets may come
        // out.
        PacketBuilder builder(kind, {}, MakeNameHeader("LYR71APP09.QFW"));
        EXPECT_TRUE(builder.finished());
        EXPECT_TRUE(builder.next().empty());
        EXPECT_EQ(builder.bytesSent(), 0);
    }
}

TEST(PacketBuilder, NextAfterTheLastPacketIsTheEmptyWrite)
{
    PacketBuilder builder(Kind::LanDriver, MakeFile(256), {});
    // One sequence byte and 256 file bytes. A file that fills its packet exactly gets no further
    // packet of pure padding.
    EXPECT_EQ(builder.next().size(), 257u);
    EXPECT_TRUE(builder.finished());
    EXPECT_TRUE(builder.next().empty());
    EXPECT_EQ(builder.bytesSent(), 256);
}

// Which packets (1-based) put "Bytes sent:" back in place of "Clearing memory:".
std::vector<int> PacketsRestoringCaption(Kind kind, size_t fileSize)
{
    PacketBuilder builder(kind, MakeFile(fileSize), MakeNameHeader("LYR71APP09.QFW"));
    std::vector<int> restoring;
    for (int packet = 1; !builder.finished(); ++packet) {
        // The label question concerns the packet just built, so next() has to come first.
        builder.next();
        if (builder.restoresBytesSentLabel())
            restoring.push_back(packet);
    }
    return restoring;
}

// Both ends are included.
std::vector<int> Range(int first, int last)
{
    std::vector<int> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

TEST(CaptionRestore, ApplicationOnlyWithTheSecondDataPacket)
{
    // Three name packets, then data packets starting at counters 4, 68, 132.
    EXPECT_EQ(PacketsRestoringCaption(Kind::Application, 3 * 256), (std::vector<int>{5}));
    // One data packet ends the file before the second one that would restore the caption.
    EXPECT_TRUE(PacketsRestoringCaption(Kind::Application, 256).empty());
}

TEST(CaptionRestore, LanDriverFromTheSecondPacketWhileTheCounterIsBelow120)
{
    // Packet n has counter n here, so 119 is the last to restore; 121 packets take the test past
    // the limit.
    EXPECT_EQ(PacketsRestoringCaption(Kind::LanDriver, 121 * 256), Range(2, 119));
}

TEST(CaptionRestore, ModuleFromTheFirstPacketWhileTheCounterIsBelow120)
{
    // The counter is one ahead of the packet number, so packet 118 already has counter 119.
    EXPECT_EQ(PacketsRestoringCaption(Kind::Module, 120 * 1435), Range(1, 118));
}

TEST(LanDriverPackets, SequenceByteWrapsAfter255)
{
    const Bytes file = MakeFile(129 * 256);
    PacketBuilder builder(Kind::LanDriver, file, {});
    const auto packets = AllPackets(builder);
    ASSERT_EQ(packets.size(), 129u);
    // Index 126 is the packet with counter 127; the next one wraps to 128 while the file position
    // simply goes on.
    EXPECT_EQ(packets[126][0], 255);
    EXPECT_EQ(packets[127][0], 128);
    EXPECT_EQ(packets[128], Concat({129}, Slice(file, 128 * 256, 256)));
}

}  // namespace
}  // namespace lyr
