// The simulated device's memory slots: its records, the blocks it answers read
// requests with, the records write commands store, and its faults.
#include "sim/MemorySlots.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <set>
#include <vector>

#include "memory/SlotCells.h"
#include "sim/DeviceModel.h"
#include "tests/support/QtPrinters.h"

namespace lyr::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes with the lowest first: 2A 00 00 00 gives 42. The caller must make sure that at
// + 4 bytes exist. The top byte is widened before its shift, since a value from 0x80 up would not
// fit a signed int there.
uint32_t Le32(const Bytes& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// Fills the whole command first and then overwrites its four header bytes, so every byte of the
// record part equals fill. The slot is cut to one byte but not checked, which lets tests send
// slots such as 0 and 64.
Bytes WriteCommand(int slot, uint8_t fill)
{
    Bytes command(kMemWriteBytes, fill);
    command[0] = CMD_MEM_WRITE;
    command[1] = static_cast<uint8_t>(slot);
    command[2] = command[3] = 0;
    return command;
}

// The slot a read answer carries, 0 for a code word, -1 for silence.
int AnsweredSlot(const std::optional<Bytes>& answer)
{
    if (!answer)
        return -1;
    // The slot number sits in bytes 4 to 7, so a shorter answer, such as a four-byte code word,
    // cannot carry one.
    return answer->size() >= 8 ? static_cast<int>(Le32(*answer, 4)) : 0;
}

TEST(SimMemorySlots, RecordsAreRealisticDistinctAndRepeatable)
{
    // Two separate devices must hold equal records, so the tests can rely on fixed contents.
    const MemorySlots device;
    const MemorySlots again;
    std::set<SlotRecordBytes> distinct;
    for (int slot = 1; slot <= kMemorySlots; ++slot) {
        EXPECT_EQ(device.record(slot), again.record(slot)) << slot;
        distinct.insert(device.record(slot));
        // Bytes the program never shows still carry something, up to the last ones.
        const SlotRecordBytes& record = device.record(slot);
        EXPECT_TRUE(std::any_of(record.begin() + 248, record.end(), [](uint8_t b) { return b != 0; })) << slot;
    }
    // The set drops duplicates; a size of 63 means no two slots are alike.
    EXPECT_EQ(distinct.size(), size_t(kMemorySlots));
    // Slots count from 1, so 0 is out of range and not the first record.
    EXPECT_THROW(device.record(0), std::out_of_range);

    // Separators in the texts depend on the locale; a fixed one keeps the expected row independent
    // of the machine.
    const QLocale german(QLocale::German, QLocale::Germany);
    const auto row = [&](int slot) {
        const memory::SlotCells cells = memory::DecodeSlotRecord(memory::RecordView(device.record(slot)), german);
        return QStringList(cells.texts.begin(), cells.texts.end());
    };
    // The frequency is stored in tenths: 775,000 is shown as 77.500,0 and filled up to twelve
    // characters.
    EXPECT_EQ(row(1), (QStringList{"DCF77", "00.077.500,0", "DSB", "9.000", "  -1.343", "75 kHz", " 0 Ohm", " 0 dB",
                                   "Auto", "170k", "1"}));
    EXPECT_EQ(row(15).front(), QStringLiteral("Shannon VOLMET HF"));  // all 17 bytes, then byte 35
    // With a byte other than zero right behind the full name field, a decoder that ran on to the
    // next zero would show an 18th character.
    EXPECT_NE(device.record(15)[35], 0);
    EXPECT_EQ(row(8).front(), QStringLiteral(u"Hörfunk 6075 kHz"));
    EXPECT_EQ(row(36).front(), QStringLiteral("Shannon VOLMET B"));
}

TEST(SimMemorySlots, BlockCarriesSlotNumberAndFirst248Bytes)
{
    const MemorySlots device;
    const Bytes block = device.blockPayload(42);
    // Four header bytes, four for the slot number and 248 of the record.
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(Le32(block, 0) & 0xFF, FRAME_MEM_BLOCK);
    EXPECT_EQ(Le32(block, 4), 42u);
    const SlotRecordBytes& record = device.record(42);
    // The range is the block's remaining 248 bytes, so the end of the record is not sent.
    EXPECT_TRUE(std::equal(block.begin() + 8, block.end(), record.begin()));
}

TEST(SimMemorySlots, ReadRequestsCountThroughTheSlotsUntilRestarted)
{
    MemorySlots device;
    // A read request names no slot; the device itself counts, one slot for each request.
    for (int slot = 1; slot <= kMemorySlots; ++slot)
        ASSERT_EQ(device.answerRead(), std::optional(device.blockPayload(slot))) << slot;
    EXPECT_EQ(AnsweredSlot(device.answerRead()), 1);  // after 63 it starts again
    EXPECT_EQ(AnsweredSlot(device.answerRead()), 2);
    // The next slot would have been 3, so the 1 that follows comes from the restart.
    device.restartReads();
    EXPECT_EQ(AnsweredSlot(device.answerRead()), 1);
}

TEST(SimMemorySlots, ReadFaults)
{
    MemorySlots device;
    // Slot 1 has no fault, 2 is answered short, 3 with an error code, and from 5 on nothing comes
    // back. Slot 4 lies between and must be answered normally.
    device.setFaults({.wrongSizeSlot = 2, .readErrorSlot = 3, .errorCode = NACK_TX_Memory, .silentFromSlot = 5});
    EXPECT_EQ(device.answerRead(), std::optional(device.blockPayload(1)));
    const std::optional<Bytes> shortBlock = device.answerRead();
    ASSERT_TRUE(shortBlock);
    // Four bytes less than the full 256, but the slot number near the front is still intact.
    EXPECT_EQ(shortBlock->size(), 252u);
    EXPECT_EQ(Le32(*shortBlock, 4), 2u);
    // The error takes the place of the block, yet the request is counted: the next answer is slot
    // 4.
    EXPECT_EQ(device.answerRead(), std::optional(Bytes{NACK_TX_Memory, 0, 0, 0}));
    EXPECT_EQ(AnsweredSlot(device.answerRead()), 4);
    for (int slot = 5; slot <= kMemorySlots; ++slot)
        EXPECT_EQ(device.answerRead(), std::nullopt) << slot;
    EXPECT_EQ(AnsweredSlot(device.answerRead()), 1);  // silence still counted every request
}

TEST(SimMemorySlots, WriteStoresTheRecordAndAnswersZero)
{
    MemorySlots device;
    EXPECT_EQ(device.write(WriteCommand(63, 0xAB)), ACK);
    EXPECT_EQ(device.record(63), [] { SlotRecordBytes r; r.fill(0xAB); return r; }());
    // The last byte of the block is byte 247 of the record, so a written record also shows up in
    // later reads.
    EXPECT_EQ(device.blockPayload(63).back(), 0xAB);
}

TEST(SimMemorySlots, WriteFaultsAndMalformedCommandsStoreNothing)
{
    MemorySlots device;
    const MemorySlots untouched;
    device.setFaults({.writeErrorSlot = 10, .errorCode = NACK_RX_Time, .silentFromSlot = 20});
    struct Case {
        Bytes command;
        std::optional<int> reply;
    };
    // The right command code but one byte too short; the next one has the right length but the
    // wrong code.
    Bytes truncated = WriteCommand(1, 0);
    truncated.pop_back();
    Bytes notAWrite = WriteCommand(1, 0);
    notAWrite[0] = CMD_MEM_READ;
    // Slot 64 lies beyond silentFromSlot and still gets an answer, so a malformed command is
    // turned down before the silence applies. Slots 20 and 63 show that the silence covers every
    // slot from its start on, not just the first.
    const Case cases[] = {
        {WriteCommand(10, 0), NACK_RX_Time}, {WriteCommand(20, 0), std::nullopt}, {WriteCommand(63, 0), std::nullopt},
        {WriteCommand(0, 0), NACK_RX_Data},  {WriteCommand(64, 0), NACK_RX_Data}, {truncated, NACK_RX_Data},
        {notAWrite, NACK_RX_Data},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device.write(c.command), c.reply) << int(c.command[1]) << " / " << c.command.size() << " bytes";
    for (int slot = 1; slot <= kMemorySlots; ++slot)
        EXPECT_EQ(device.record(slot), untouched.record(slot)) << slot;
    // A slot without a fault is still accepted while the faults are set. It comes last because it
    // changes a record.
    EXPECT_EQ(device.write(WriteCommand(9, 0)), ACK);
}

// The device model wires the slots to its command table: read requests, write
// commands and the end of a run of reads.
class SimDeviceModelMemory : public ::testing::Test {
protected:
    // The frame payloads the model answered these bytes with.
    std::vector<Bytes> send(const Bytes& bytes)
    {
        // Passes the bytes in as if they had arrived now, then collects the frames the model wants
        // to send and strips the first four bytes of each.
        model.receive(bytes, DeviceModel::Clock::now());
        std::vector<Bytes> payloads;
        for (const Bytes& frame : model.takeWrites())
            payloads.emplace_back(frame.begin() + 4, frame.end());
        return payloads;
    }
    int readSlot()
    {
        const std::vector<Bytes> answer = send({CMD_MEM_READ});
        // No frame means silence, -1; more than one also gives -1, so an unexpected extra answer
        // fails the test.
        return answer.size() == 1 ? AnsweredSlot(answer.front()) : -1;
    }

    DeviceModel model;
};

TEST_F(SimDeviceModelMemory, ReadRunRestartsOnAnyOtherCommandAndOnANewClient)
{
    EXPECT_EQ(readSlot(), 1);
    EXPECT_EQ(readSlot(), 2);
    // The answer is ignored; what matters is that the command ends the run of reads, so the next
    // one gives slot 1 and not 3.
    send({CMD_IDENTIFY});
    EXPECT_EQ(readSlot(), 1);
    send({0x7E});  // not a command at all
    EXPECT_EQ(readSlot(), 1);
    EXPECT_EQ(readSlot(), 2);
    // The run stands at slot 2 here, so a 1 afterwards can come only from the reset.
    model.resetConnection();
    EXPECT_EQ(readSlot(), 1);
}

TEST_F(SimDeviceModelMemory, WriteIsStoredAndAcknowledgedFaultsReachTheSlots)
{
    EXPECT_EQ(send(WriteCommand(7, 0x42)), (std::vector<Bytes>{Bytes{0, 0, 0, 0}}));
    EXPECT_EQ(model.memorySlots().record(7)[0], 0x42);

    // No error code is given, so the refusal below carries the default one.
    model.setMemoryFaults({.writeErrorSlot = 1, .silentFromSlot = 2});
    EXPECT_EQ(send(WriteCommand(1, 0x42)), (std::vector<Bytes>{Bytes{NACK_RX_Data, 0, 0, 0}}));
    EXPECT_NE(model.memorySlots().record(1)[0], 0x42);
    // The write fault on slot 1 does not touch reads; the silence from slot 2 on does, as the next
    // request shows.
    EXPECT_EQ(readSlot(), 1);
    EXPECT_EQ(readSlot(), -1);
}

}  // namespace
}  // namespace lyr::sim
