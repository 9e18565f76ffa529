// The simulated device's recorder exchange: list, download, upload and their faults,
// with the frames read the way the program reads them.
#include "sim/RecorderExchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Protocol.h"
#include "recorder/ListEntry.h"
#include "recorder/RecorderCommands.h"
#include "recorder/UploadPackets.h"
#include "sim/Frame.h"
#include "tests/support/QtPrinters.h"

namespace lyr::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// The payload of a frame, after checking its length prefix.
Bytes Payload(const Bytes& frame)
{
    // A frame is a four-byte length, which counts itself, followed by at least four bytes of
    // payload. EXPECT only records a failure and carries on, because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_GE(frame.size(), 8u);
    EXPECT_EQ(ReadLe32(frame), frame.size());
    return Bytes(frame.begin() + 4, frame.end());
}

// A status is told from other frames by its size alone: its payload is exactly four bytes, read as
// one number.
uint32_t StatusOf(const Bytes& frame)
{
    const Bytes payload = Payload(frame);
    EXPECT_EQ(payload.size(), 4u);
    return ReadLe32(payload);
}

// The frame code is the first two payload bytes, low byte first. At least two bytes must be there,
// which the size check in Payload covers.
uint16_t Code(const Bytes& payload)
{
    return static_cast<uint16_t>(payload[0] | payload[1] << 8);
}

// A data block's payload starts with the code in bytes 0 and 1 and the sequence number in bytes 2
// and 3, low byte first. The recording's own bytes follow from byte 4.
uint16_t SequenceOf(const Bytes& frame)
{
    const Bytes payload = Payload(frame);
    EXPECT_EQ(payload.size(), static_cast<size_t>(kDataBlockBytes));
    EXPECT_EQ(Code(payload), DataBlockFrame);
    return static_cast<uint16_t>(payload[2] | payload[3] << 8);
}

// Sends a command and also checks that its first two bytes alone give its full length, so each
// test that goes through here covers CommandLength too. The min keeps first() within the span if a
// command is shorter than two bytes.
ExchangeOutput Command(RecorderExchange& exchange, std::span<const uint8_t> bytes)
{
    EXPECT_EQ(RecorderExchange::CommandLength(bytes.first(std::min<size_t>(2, bytes.size()))), bytes.size());
    return exchange.command(bytes);
}

TEST(SimExchange, CommandLengthsFollowTheSubCode)
{
    // With only the first byte at hand the answer is 2: the sub-code must arrive before the real
    // length can be told.
    EXPECT_EQ(RecorderExchange::CommandLength(Bytes{13}), 2u);
    EXPECT_EQ(RecorderExchange::CommandLength(Bytes{13, 1}), 2u);
    EXPECT_EQ(RecorderExchange::CommandLength(Bytes{13, 2}), 3u);
    EXPECT_EQ(RecorderExchange::CommandLength(Bytes{13, 3}), 6u);
    // An unknown sub-code counts as a bare two-byte command, with no argument bytes to wait for.
    EXPECT_EQ(RecorderExchange::CommandLength(Bytes{13, 77}), 2u);
}

// The first entry answers the command itself and each later one answers a next(). The loop tells
// the end word from an entry by its four-byte payload, so it needs no count of its own and the
// number of entries can be compared with the store afterwards.
TEST(SimExchange, ListSendsOneEntryPerRequestThenAnEndWord)
{
    RecorderExchange exchange;
    const size_t count = exchange.recordings().size();
    std::vector<QString> entries;
    ExchangeOutput output = Command(exchange, recorder::ListRequest());
    while (true) {
        ASSERT_EQ(output.frames.size(), 1u);
        const Bytes payload = Payload(output.frames[0]);
        if (payload.size() == 4)
            break;
        ASSERT_EQ(payload.size(), static_cast<size_t>(kListEntryBytes));
        ASSERT_EQ(Code(payload), ListEntryFrame);
        entries.push_back(recorder::EntryText(std::span<const uint8_t, 28>(payload.data() + 4, 28)));
        output = exchange.next();
    }
    const uint32_t end = StatusOf(output.frames[0]);
    EXPECT_NE(end, 0u);
    EXPECT_NE(end, 85u);
    // The low 16 bits are the two bytes that Code reads, so this keeps the end word from passing
    // for a frame with that code.
    EXPECT_NE(end & 0xFFFF, GRIP_MOVE);
    ASSERT_EQ(entries.size(), count);
    EXPECT_EQ(entries[0], QString::fromStdString(exchange.recordings()[0].entry));
    EXPECT_TRUE(exchange.next().frames.empty()) << "the list is over";
}

// With nothing to list, the end word is already the answer to the command; no next() is needed to
// get it.
TEST(SimExchange, EmptyStoreEndsTheListAtOnce)
{
    RecorderExchange exchange(std::vector<Recording>{});
    const ExchangeOutput output = Command(exchange, recorder::ListRequest());
    ASSERT_EQ(output.frames.size(), 1u);
    EXPECT_EQ(StatusOf(output.frames[0]), RecorderExchange::kListEnd);
}

TEST(SimExchange, DownloadSendsSixteenBlocksPerRequest)
{
    // 32 blocks make exactly two full requests of 16, so the third request must come back empty.
    std::vector<Recording> recordings{SampleRecording("0001 B2", Signal::Chirp, 0x81, 32)};
    RecorderExchange exchange(recordings);
    const ExchangeOutput header = Command(exchange, recorder::FileRequest(0));
    ASSERT_EQ(header.frames.size(), 1u);
    // Byte 3 holds the flags, 0x81. The last four bytes are the length in units, low byte first:
    // 0x200 = 512, which is 32 blocks of 16 units.
    EXPECT_EQ(Payload(header.frames[0]), (Bytes{0x0D, 0x02, 0x00, 0x81, 0x00, 0x02, 0x00, 0x00}));

    std::vector<uint16_t> sequence;
    for (int request = 0; request < 2; ++request) {
        const ExchangeOutput blocks = exchange.next();
        EXPECT_EQ(blocks.frames.size(), 16u);
        for (const Bytes& frame : blocks.frames)
            sequence.push_back(SequenceOf(frame));
    }
    // Sequence numbers count units, not blocks: block 1 carries 16 and block 31 carries 496. They
    // run on across the two requests.
    for (size_t i = 0; i < sequence.size(); ++i)
        EXPECT_EQ(sequence[i], 16 * i);
    EXPECT_TRUE(exchange.next().frames.empty()) << "the recording is over";

    // The block bytes are the recording's.
    Command(exchange, recorder::FileRequest(0));
    const Bytes first = Payload(exchange.next().frames[0]);
    const Block expected = recordings[0].block(0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first.begin() + 4));
}

TEST(SimExchange, SequenceNumbersWrapAt65536)
{
    // Only the numbering matters here, so the blocks are plain zeros made on demand.
    const BlockSource zeros = [](uint32_t, std::span<uint8_t, kBlockBytes> out) { std::fill(out.begin(), out.end(), 0); };
    // 4097 blocks is the shortest recording that wraps: block 4095 still carries 65520, and block
    // 4096 would need 65536, which is 0 in 16 bits.
    RecorderExchange exchange({Recording{"x", 0x40, 4097 * kUnitsPerBlock, zeros}});
    Command(exchange, recorder::FileRequest(0));
    uint16_t last = 0;
    // 256 requests fetch blocks 0 to 4095, and request 257 fetches the single block left.
    for (int request = 0; request < 257; ++request) {
        const ExchangeOutput blocks = exchange.next();
        if (!blocks.frames.empty())
            last = SequenceOf(blocks.frames.back());
    }
    EXPECT_EQ(last, static_cast<uint16_t>(4096 * 16));  // block 4096: 65536 units before it
}

TEST(SimExchange, UnknownRowIsNoFileToReceive)
{
    // The default store has to stay shorter than 201 recordings for row 200 to be unknown. The
    // refusal also starts no download, so next() has nothing to send.
    RecorderExchange exchange;
    const ExchangeOutput output = Command(exchange, recorder::FileRequest(200));
    ASSERT_EQ(output.frames.size(), 1u);
    EXPECT_EQ(StatusOf(output.frames[0]), 6u);
    EXPECT_TRUE(exchange.next().frames.empty());
}

// Faults with one field set: `field` is a member pointer of DownloadFaults.
template <typename T>
DownloadFaults With(T DownloadFaults::*field, T value)
{
    // T is deduced from both arguments, so the value must have exactly the field's type. That is
    // why headerStatus is passed a std::optional<int> and not a plain int. The other fields keep
    // their defaults.
    DownloadFaults faults;
    faults.*field = value;
    return faults;
}

struct FaultCase {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    std::string name;
    DownloadFaults faults;
    std::vector<size_t> framesPerRequest;  // for the header, then for each NextRequest
    bool closes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const FaultCase& faultCase, std::ostream* out)
{
    *out << faultCase.name;
}

class DownloadFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DownloadFault, ShowsAtItsBlock)
{
    // 20 blocks take one full request and one of four, so a fault can be placed in either.
    RecorderExchange exchange({SampleRecording("x", Signal::TwoTones, 0x40, 20)});
    exchange.setDownloadFaults(GetParam().faults);
    std::vector<size_t> frames{Command(exchange, recorder::FileRequest(0)).frames.size()};
    bool closed = false;
    // A close ends the loop, so a case that closes early lists fewer counts.
    for (int request = 0; request < 2 && !closed; ++request) {
        const ExchangeOutput output = exchange.next();
        frames.push_back(output.frames.size());
        closed = output.close;
    }
    EXPECT_EQ(frames, GetParam().framesPerRequest);
    EXPECT_EQ(closed, GetParam().closes);
}

// Block numbers count from 0. Silence from block 3 lets blocks 0 to 2 out and then nothing; from
// block 17 the second request still yields block 16. A close at block 2 comes in the same output
// as blocks 0 and 1, while a close at block 16 comes after a full first request, in an output
// without frames.
INSTANTIATE_TEST_SUITE_P(
    SimExchange, DownloadFault,
    ::testing::Values(FaultCase{"None", {}, {1, 16, 4}, false},
                      FaultCase{"SilentFromBlock3", With(&DownloadFaults::silentFromBlock, 3), {1, 3, 0}, false},
                      FaultCase{"SilentFromBlock17", With(&DownloadFaults::silentFromBlock, 17), {1, 16, 1}, false},
                      FaultCase{"CloseAtBlock2", With(&DownloadFaults::closeAtBlock, 2), {1, 2}, true},
                      FaultCase{"CloseAtBlock16", With(&DownloadFaults::closeAtBlock, 16), {1, 16, 0}, true}),
    [](const auto& info) { return info.param.name; });

TEST(SimExchange, WrongSequenceNumberAtItsBlock)
{
    RecorderExchange exchange({SampleRecording("x", Signal::TwoTones, 0x40, 4)});
    exchange.setDownloadFaults(With(&DownloadFaults::wrongSequenceAtBlock, 1));
    Command(exchange, recorder::FileRequest(0));
    const ExchangeOutput blocks = exchange.next();
    ASSERT_EQ(blocks.frames.size(), 4u);
    EXPECT_EQ(SequenceOf(blocks.frames[0]), 0);
    EXPECT_EQ(SequenceOf(blocks.frames[1]), 32);  // 16 expected
    // Only block 1 is misnumbered. Block 2 carries its proper 2 × 16 = 32, so the fault does not
    // shift the numbers after it.
    EXPECT_EQ(SequenceOf(blocks.frames[2]), 32);
}

TEST(SimExchange, StatusInsteadOfTheHeader)
{
    for (const int status : {4, 6}) {
        RecorderExchange exchange;
        exchange.setDownloadFaults(With(&DownloadFaults::headerStatus, std::optional<int>(status)));
        const ExchangeOutput output = Command(exchange, recorder::FileRequest(0));
        ASSERT_EQ(output.frames.size(), 1u);
        EXPECT_EQ(StatusOf(output.frames[0]), static_cast<uint32_t>(status));
        EXPECT_TRUE(exchange.next().frames.empty());
    }
}

// Steps of 7 modulo 256 run through all 256 byte values before repeating, so bytes shifted within
// a packet show up in the comparison.
Bytes Counting(size_t size)
{
    Bytes file(size);
    for (size_t i = 0; i < size; ++i)
        file[i] = static_cast<uint8_t>(i * 7);
    return file;
}

// Runs an upload the way the program does: announce, then the packets; returns the
// answers seen, -1 standing for a packet that got none.
std::vector<int> Upload(RecorderExchange& exchange, const Bytes& file)
{
    std::vector<int> answers;
    const ExchangeOutput announced = Command(exchange, recorder::UploadAnnounce(static_cast<uint32_t>(file.size())));
    answers.push_back(static_cast<int>(StatusOf(announced.frames.at(0))));
    // packetLength() tells whether the exchange still expects packets, so the loop also stops
    // after a refusal. 258 bytes give offsets 0 and 256, the second packet holding two bytes of
    // the file.
    for (uint32_t offset = 0; offset < file.size() && exchange.packetLength() == recorder::kUploadPacketBytes; offset += 256) {
        const ExchangeOutput output = exchange.packet(recorder::UploadPacket(file, offset));
        answers.push_back(output.frames.empty() ? -1 : static_cast<int>(StatusOf(output.frames[0])));
    }
    return answers;
}

TEST(SimExchange, UploadIsAnsweredEveryFourPacketsAndReassembled)
{
    RecorderExchange exchange;
    const Bytes file = Counting(1280);
    // 1280 bytes are five packets. The first 0 answers the announcement and the second the fourth
    // packet; the fifth gets no answer although it completes the file.
    EXPECT_EQ(Upload(exchange, file), (std::vector<int>{0, -1, -1, -1, 0, -1}));
    const UploadResult result = exchange.uploadResult();
    EXPECT_EQ(result.file, file);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.offsetsOk);
    EXPECT_TRUE(result.paddingOk);
    EXPECT_EQ(exchange.packetLength(), 0u);
}

TEST(SimExchange, UploadOfOddAndEmptyFiles)
{
    RecorderExchange exchange;
    EXPECT_EQ(Upload(exchange, Counting(258)), (std::vector<int>{0, -1, -1}));
    EXPECT_EQ(exchange.uploadResult().file, Counting(258));
    EXPECT_TRUE(exchange.uploadResult().paddingOk);
    // An empty file is complete with the announcement alone. Using the same exchange again shows
    // that a new announcement replaces the previous result.
    EXPECT_EQ(Upload(exchange, {}), (std::vector<int>{0}));
    EXPECT_TRUE(exchange.uploadResult().complete);
    EXPECT_EQ(exchange.packetLength(), 0u);
}

TEST(SimExchange, UploadRefusedAtACheckPoint)
{
    RecorderExchange exchange;
    exchange.setUploadFaults({.refuseAtCheck = 1, .refusalCode = 5});
    // Check 1 is the answer after the fourth packet. The file has eight, but the refusal ends the
    // upload, so the list stops at the 5.
    EXPECT_EQ(Upload(exchange, Counting(2048)), (std::vector<int>{0, -1, -1, -1, 5}));
    EXPECT_FALSE(exchange.uploadResult().complete);

    // Check 0 is the announcement itself, so no packet is sent at all.
    exchange.setUploadFaults({.refuseAtCheck = 0, .refusalCode = 4});
    EXPECT_EQ(Upload(exchange, Counting(100)), (std::vector<int>{4}));
}

// A download and an upload are both begun but not finished. After the reset, next() must send no
// block and no upload packet may be expected.
TEST(SimExchange, ResetDropsARunningDownloadAndUpload)
{
    RecorderExchange exchange;
    Command(exchange, recorder::FileRequest(0));
    Command(exchange, recorder::UploadAnnounce(512));
    exchange.reset();
    EXPECT_TRUE(exchange.next().frames.empty());
    EXPECT_EQ(exchange.packetLength(), 0u);
}

}  // namespace
}  // namespace lyr::sim
