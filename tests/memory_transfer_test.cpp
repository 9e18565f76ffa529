// The memory transfers against the simulated device: reads landing in their slots,
// writes and clears sent record by record, the device's refusals, missing and short
// blocks, and the state the page mirrors.
#include "memory/MemoryTransfer.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "link/Protocol.h"
#include "memory/MemoryImage.h"
#include "tests/support/SimFixture.h"
#include "tests/support/SimMemory.h"

namespace lyr::memory {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Finish;

// Takes the texts the memory code keeps as zero-terminated UTF-16 constants. With no length given,
// `fromUtf16` reads up to the terminator.
QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Builds the bytes one slot's write should put on the wire: the command, the slot number in one
// byte, two zero bytes, then the record. A 256-byte record gives 260 bytes, the stride the refusal
// test uses to find a given command.
Bytes WriteCommand(int slot, std::span<const uint8_t> record)
{
    Bytes command(4 + record.size(), 0);
    command[0] = CMD_MEM_WRITE;
    command[1] = static_cast<uint8_t>(slot);
    std::ranges::copy(record, command.begin() + 4);
    return command;
}

// Copies the range into a vector, so that gtest can compare and print it. `offset + count` must
// lie within `bytes`, as `subspan` does not check it.
Bytes Slice(std::span<const uint8_t> bytes, size_t offset, size_t count)
{
    const auto part = bytes.subspan(offset, count);
    return {part.begin(), part.end()};
}

class MemoryTransferTest : public test::SimFixture {
protected:
    // Leaves the link down: each test that needs the device calls `connectSession()` itself, which
    // lets the last test run without one. The base comes first because the transfer is built on
    // its session.
    void SetUp() override
    {
        SimFixture::SetUp();
        session->setPage(Page::Memory);
        transferOwner = std::make_unique<MemoryTransfer>(*session, image);
        QObject::connect(&transfer(), &MemoryTransfer::slotStored, [this](int slot) { storedSlots.push_back(slot); });
        QObject::connect(&transfer(), &MemoryTransfer::readStateChanged,
                         [this](const QString& text) { readStates.append(text); });
    }
    void TearDown() override
    {
        // The transfer was built on the session, so it goes before the base fixture is torn down.
        transferOwner.reset();
        SimFixture::TearDown();
    }

    MemoryTransfer& transfer() { return *transferOwner; }

    // An image whose every byte is `fill`, with `extra` bytes beyond the 63 slots.
    void fillImage(uint8_t fill, size_t extra = 0) { image.assign(Bytes(kImageBytes + extra, fill)); }

    Bytes deviceImage() { return test::DeviceImage(sim); }

    MemoryImage image;
    std::unique_ptr<MemoryTransfer> transferOwner;
    // Slots in the order `slotStored` announced them, so a repeated or misplaced one shows up.
    std::vector<int> storedSlots;
    QStringList readStates;
};

TEST_F(MemoryTransferTest, ReadStoresEachSlotAtItsPlaceAndKeepsItsLastBytes)
{
    connectSession();
    // One record too many, 64 instead of 63: the read has to bring the image back to exactly
    // `kImageBytes`.
    fillImage(0xEE, kRecordBytes);  // as a longer file leaves it

    const Outcome outcome = Finish(transfer().read());

    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(outcome.text, Text(kReadDoneText));
    EXPECT_EQ(outcome.show, Outcome::Show::Nothing);
    EXPECT_EQ(transfer().bytesText(), QStringLiteral("16128  OK!"));
    EXPECT_EQ(readStates, (QStringList{QStringLiteral("Try to read out..."), QStringLiteral("Read from LYR74!")}));
    // Stops the test on a wrong size, since the slices below would run past the end of a shorter
    // image.
    ASSERT_EQ(image.bytes().size(), kImageBytes);
    const Bytes device = deviceImage();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        // A read replaces only the first 248 bytes of a slot. For slot 1, bytes 0 to 247 come from
        // the device and 248 to 255 keep the 0xEE they had.
        EXPECT_EQ(Slice(image.bytes(), SlotOffset(slot), 248), Slice(device, SlotOffset(slot), 248));
        EXPECT_EQ(Slice(image.bytes(), SlotOffset(slot) + 248, 8), Bytes(8, 0xEE));
    }
    std::vector<int> allSlots(kSlotCount);
    std::iota(allSlots.begin(), allSlots.end(), 1);
    EXPECT_EQ(storedSlots, allSlots);
    // Every request is the same single byte; the slot comes from the block.
    EXPECT_EQ(writtenSoFar(), Bytes(kSlotCount, CMD_MEM_READ));
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_TRUE(transfer().writeEnabled());
}

TEST_F(MemoryTransferTest, ReadNamesTheSlotsThatDidNotArriveAndLeavesThemAsTheyWere)
{
    connectSession();
    // Two kinds of loss in one read: slot 10 is refused while later slots still arrive, and
    // nothing comes from slot 62 on. The outcome text joins neighbouring slots into a range, hence
    // "10, 62-63".
    test::SetMemoryFaults(sim, {.readErrorSlot = 10, .errorCode = NACK_RX_Data, .silentFromSlot = 62});
    fillImage(0xEE);

    const Outcome outcome = Finish(transfer().read());

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("Slots 10, 62-63 not received from LYR74!"));
    EXPECT_EQ(transfer().missingSlots(), (std::vector<int>{10, 62, 63}));
    EXPECT_EQ(Slice(image.bytes(), SlotOffset(10), kRecordBytes), Bytes(kRecordBytes, 0xEE));
    EXPECT_EQ(image.bytes()[SlotOffset(11)], deviceImage()[SlotOffset(11)]);
    // The closing state text is the same as after a complete read; only the outcome and the
    // missing " OK!" in the byte count tell them apart.
    EXPECT_EQ(readStates.last(), QStringLiteral("Read from LYR74!"));
    EXPECT_EQ(transfer().bytesText(), QStringLiteral("15616"));  // slot 61, the last one that came
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(MemoryTransferTest, ShortBlocksAreReportedOnceAfterTheirDispatch)
{
    connectSession();
    test::SetMemoryFaults(sim, {.wrongSizeSlot = 1});
    // A second short block arrives while the read waits for slot 1.
    QTimer::singleShot(0, [this] { sim.sendFrame({FRAME_MEM_BLOCK, 0, 0, 0, 2, 0, 0, 0}); });

    const Outcome outcome = Finish(transfer().read());

    // Two short blocks, one message.
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("Error on reading!")});
    EXPECT_EQ(outcome.text, QStringLiteral("Slot 1 not received from LYR74!"));
    EXPECT_EQ(Slice(image.bytes(), 0, kRecordBytes), Bytes(kRecordBytes, 0));
    // The short block for slot 2 does not spoil that slot: its full block still comes and is
    // stored, so only slot 1 is named as missing.
    EXPECT_EQ(Slice(image.bytes(), SlotOffset(2), 248), Slice(deviceImage(), SlotOffset(2), 248));
}

TEST_F(MemoryTransferTest, WriteSendsEveryRecordByteForByte)
{
    connectSession();
    // `i * 7` alone would repeat every 256 bytes and make all records equal, hiding swapped slots.
    // Adding `i / 256` shifts each record by one: slot 1 starts with 0, slot 2 with 1, slot 63
    // with 62.
    Bytes pattern(kImageBytes);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + i / 256);
    image.assign(pattern);

    const Outcome outcome = Finish(transfer().write());

    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("16128  OK!"));
    EXPECT_EQ(outcome.show, Outcome::Show::Nothing);
    EXPECT_EQ(transfer().bytesText(), QStringLiteral("16128  OK!"));
    Bytes expected;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const Bytes command = WriteCommand(slot, image.slot(slot));
        expected.insert(expected.end(), command.begin(), command.end());
    }
    EXPECT_EQ(writtenSoFar(), expected);
    // All 256 bytes of a record are written, including the last 8 that a read leaves alone.
    EXPECT_EQ(deviceImage(), pattern);
    EXPECT_TRUE(transfer().writeEnabled());
}

// One looped operation and the text it fails with. The member pointer fits only operations that
// take no arguments.
struct Refusal {
    const char* name;
    QCoro::Task<Outcome> (MemoryTransfer::*operation)();
    const char16_t* errorText;
};

// Found by gtest through the argument's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

// `WithParamInterface` adds only the parameter, because the fixture already brings gtest's `Test`
// base; `TestWithParam` would bring a second one.
class MemoryRefusalTest : public MemoryTransferTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MemoryRefusalTest, DeviceRefusingSlot10EndsTheLoopThere)
{
    connectSession();
    test::SetMemoryFaults(sim, {.writeErrorSlot = 10, .errorCode = NACK_RX_Data});
    // Used by the clear, which asks first; the write asks nothing.
    prompt.answers = {true};
    // The buttons' disabled state exists only during the run, so it is caught from the signal, and
    // `|=` keeps it once seen.
    bool disabledWhileRunning = false;
    QObject::connect(&transfer(), &MemoryTransfer::stateChanged, [&] {
        disabledWhileRunning |= transfer().running() && !transfer().readEnabled() && !transfer().writeEnabled();
    });

    const Outcome outcome = Finish((transfer().*GetParam().operation)());

    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, Text(GetParam().errorText));
    EXPECT_EQ(outcome.show, Outcome::Show::Information);
    EXPECT_EQ(outcome.replyCode, NACK_RX_Data);
    // Nine accepted records of 256 bytes; the refused tenth is not counted.
    EXPECT_EQ(transfer().bytesText(), QStringLiteral("2304"));
    const Bytes written = writtenSoFar();
    // The refused command is the last one sent: ten of 260 bytes. The tenth starts at 2340, so its
    // slot number is at 2341.
    ASSERT_EQ(written.size(), 10 * 260u);
    EXPECT_EQ(written[9 * 260 + 1], 10);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(transfer().readEnabled());
    EXPECT_TRUE(transfer().writeEnabled());  // enabled after a failure too
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Loops, MemoryRefusalTest,
                         ::testing::Values(Refusal{"Write", &MemoryTransfer::write, kWriteErrorText},
                                           Refusal{"Clear", &MemoryTransfer::clear, kClearErrorText}),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(MemoryTransferTest, ClearAnsweredYesWritesZeroRecordsAndLeavesTheImage)
{
    connectSession();
    // A non-zero image shows that the zeros sent do not come from it and that clearing the device
    // does not clear the image.
    fillImage(0x5A);
    prompt.answers = {true};

    const Outcome outcome = Finish(transfer().clear());

    EXPECT_EQ(prompt.questions, QStringList{Text(kClearQuestion)});
    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(outcome.text, QStringLiteral("16128  OK!"));
    Bytes expected;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const Bytes command = WriteCommand(slot, Bytes(kRecordBytes, 0));
        expected.insert(expected.end(), command.begin(), command.end());
    }
    EXPECT_EQ(writtenSoFar(), expected);
    EXPECT_EQ(deviceImage(), Bytes(kImageBytes, 0));
    EXPECT_EQ(image.bytes()[0], 0x5A);
}

TEST_F(MemoryTransferTest, ClearAnsweredNoSendsNothing)
{
    connectSession();
    const Bytes before = deviceImage();

    // No answer was scripted, and the prompt then counts as answered No.
    const Outcome outcome = Finish(transfer().clear());

    EXPECT_EQ(prompt.questions, QStringList{Text(kClearQuestion)});
    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.show, Outcome::Show::Nothing);
    EXPECT_TRUE(writtenSoFar().empty());
    EXPECT_EQ(deviceImage(), before);
    EXPECT_FALSE(transfer().writeEnabled());  // nothing ran
}

TEST_F(MemoryTransferTest, WithoutLinkNothingRunsButClearStillAsks)
{
    prompt.answers = {true};
    int changes = 0;
    QObject::connect(&transfer(), &MemoryTransfer::stateChanged, [&] { ++changes; });

    EXPECT_FALSE(Finish(transfer().read()).success());
    EXPECT_FALSE(Finish(transfer().write()).success());
    EXPECT_FALSE(Finish(transfer().clear()).success());

    // The one question is the clear's, asked before the link matters; read and write give up
    // without asking.
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(readStates.isEmpty());
    // None of the three tries to open a connection by itself.
    EXPECT_EQ(sim.connectionCount(), 0);
}

}  // namespace
}  // namespace lyr::memory
