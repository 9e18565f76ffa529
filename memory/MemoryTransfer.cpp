/*
 * Runs the read, write and clear transfers as coroutines that send one command, then wait until
 * the reply code is no longer NO_REPLY. In a read, the blocks come in through the subscribed
 * takeBlock, which stores them in the image and ticks them off in received_; the result is judged
 * from those ticks. Write and clear share writeSlots and differ in where the records come from and
 * in their error text. begin() and end() bracket each transfer and keep the flags that stop() and
 * the enabled states depend on. The coroutines use members after every wait, so the object must
 * outlive a running transfer.
 */
#include "memory/MemoryTransfer.h"

#include <QStringList>

#include <algorithm>

#include "link/Operation.h"
#include "link/OperationLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "memory/MemoryBlock.h"
#include "memory/MemoryImage.h"
#include "memory/MemoryLog.h"

namespace lyr::memory {

namespace {

constexpr size_t kWriteHeaderBytes = 4;  // 17, slot, 0, 0
// 4 + 256 = 260 bytes for one slot.
constexpr size_t kWriteCommandBytes = kWriteHeaderBytes + kRecordBytes;

QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QString FromLatin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

Outcome NoLink()
{
    return Outcome::failed(FromLatin1(text::NoConnection), NACK_RX_Time, Outcome::Show::Nothing);
}

// "3" for a single slot, "10-63" for a run.
QString SlotRun(int first, int last)
{
    return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
}

}  // namespace

QString StoppedText(int slotsDone)
{
    return QStringLiteral("Stopped after %1 of %2 slots.").arg(slotsDone).arg(kSlotCount);
}

QString SlotBytesText(int slot)
{
    // Slot 12 gives 12 * 256 = "3072"; the last slot gives the fixed text instead of a plain
    // number.
    return slot == kSlotCount ? Text(kAllSlotsDoneText) : QString::number(slot * static_cast<int>(kRecordBytes));
}

QString MissingSlotsText(std::span<const int> missing)
{
    // Needs ascending slots without duplicates, since a run grows only while the next number is
    // exactly one higher. For 3, 10, 11, 12 the first pass adds "3", the second stretches from 10
    // to 12 and adds "10-12".
    QStringList runs;
    for (size_t i = 0; i < missing.size();) {
        size_t last = i;
        while (last + 1 < missing.size() && missing[last + 1] == missing[last] + 1)
            ++last;
        runs.append(SlotRun(missing[i], missing[last]));
        i = last + 1;
    }
    // Chosen by the number of slots, not of runs: 10 and 11 form one run but still read "Slots
    // 10-11".
    const QString noun = missing.size() == 1 ? QStringLiteral("Slot") : QStringLiteral("Slots");
    return QStringLiteral("%1 %2 not received from LYR74!").arg(noun, runs.join(QStringLiteral(", ")));
}

MemoryTransfer::MemoryTransfer(Session& session, MemoryImage& image, QObject* parent)
    : QObject(parent)
    , session_(session)
    , image_(image)
{
}

QString MemoryTransfer::bytesText() const
{
    return lastSlotDone_ == 0 ? QStringLiteral("0") : SlotBytesText(lastSlotDone_);
}

void MemoryTransfer::unlockWrite()
{
    writeUnlocked_ = true;
    emit stateChanged();
}

std::vector<int> MemoryTransfer::missingSlots() const
{
    // Before the first read this lists all 63 slots. Writing and clearing leave received_ alone,
    // so the answer stays that of the last read.
    std::vector<int> missing;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!received_[static_cast<size_t>(slot - 1)])
            missing.push_back(slot);
    }
    return missing;
}

// A block of the wrong size is dropped and leaves the reply code alone, so the read
// waits on until the watchdog ends it.
ItemReply MemoryTransfer::takeBlock(std::span<const uint8_t> item)
{
    const std::optional<MemoryBlock> block = ParseMemoryBlock(item);
    if (!block) {
        qCInfo(lcMemory) << "memory block of" << item.size() << "bytes dropped";
        // The exchange sets the flag and returns its old value, so later malformed blocks of the
        // same read are logged but not shown again.
        if (!std::exchange(malformedShown_, true))
            session_.inform(FromLatin1(text::ErrorOnReading));
        return ItemReply::untouched();
    }
    if (!image_.storeBlock(*block)) {
        qCInfo(lcMemory) << "memory block for slot" << block->slot << "dropped: no such slot";
        return ItemReply::untouched();
    }
    const int slot = static_cast<int>(block->slot);
    qCDebug(lcMemory) << "slot" << slot << "received";
    // Ticks the slot the block names, not the one the loop in read() is counting. The index slot -
    // 1 relies on storeBlock having refused numbers outside 1 to 63.
    received_[static_cast<size_t>(slot - 1)] = true;
    setLastSlotDone(slot);
    // Sent after the image and the progress are updated, so a listener that redraws the row finds
    // the new record.
    emit slotStored(slot);
    return ItemReply::table();
}

QCoro::Task<Outcome> MemoryTransfer::read()
{
    OperationLog log(lcMemory(), "read");
    Operation op(session_, Page::Memory);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    if (!session_.wlanTicked())
        co_return log.end(NoLink());
    // Subscribed before the first request goes out, so the handler is in place for the first
    // block.
    const FrameSubscription blocks =
        op.subscribe(FrameItem::MemoryBlock, [this](std::span<const uint8_t> item) { return takeBlock(item); });
    emit readStateChanged(Text(kReadingText));
    begin();
    image_.truncateToSlots();
    // Cleared here and not in begin(), which writes and clears also run through.
    received_.fill(false);
    malformedShown_ = false;
    // The request names no slot: the device answers the n-th request of a run with
    // slot n, and each block names the slot it carries.
    for (int slot = 1; slot <= kSlotCount && !session_.closing() && !stopRequested_; ++slot) {
        // Must come before the send: the code left by the previous slot would otherwise end the
        // wait below at once.
        op.setReplyCode(NO_REPLY);
        // A failed send ends the loop, and the slots not yet received then turn up as missing in
        // the result.
        if (op.SendCommand({CMD_MEM_READ}) != 0)
            break;
        // If the wait ends without a block, the loop still goes on to the next slot; the gap shows
        // only in received_.
        co_await op.waitWhile([&op] { return op.replyCode() == NO_REPLY; });
    }
    op.stopWatchdog();
    end();
    emit readStateChanged(Text(kReadDoneText));
    const std::vector<int> missing = missingSlots();
    qCInfo(lcMemory) << kSlotCount - static_cast<int>(missing.size()) << "of" << kSlotCount << "slots received";
    // Tested before the stop request, so a stop that comes while the last missing slot is arriving
    // still counts as a success.
    if (missing.empty())
        co_return log.end(Outcome::succeeded(Text(kReadDoneText), op.replyCode(), Outcome::Show::Nothing));
    if (stopRequested_) {
        // Counts the ticks rather than using the loop position: stopped after slot 12 with slot 5
        // missed, it reports 11.
        const int received = kSlotCount - static_cast<int>(missing.size());
        co_return log.end(Outcome::cancelled(StoppedText(received), op.replyCode(), Outcome::Show::Nothing));
    }
    co_return log.end(Outcome::failed(MissingSlotsText(missing), op.replyCode(), Outcome::Show::Nothing));
}

QCoro::Task<Outcome> MemoryTransfer::write()
{
    OperationLog log(lcMemory(), "write");
    // The device acknowledges every slot with a bare status word.
    Operation op(session_, Page::Memory, Operation::Replies::AcknowledgeLastWrite);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    if (!session_.wlanTicked())
        co_return log.end(NoLink());
    const Outcome outcome =
        co_await writeSlots(&op, [this](int slot) { return image_.slot(slot); }, Text(kWriteErrorText));
    co_return log.end(outcome);
}

QCoro::Task<Outcome> MemoryTransfer::clear()
{
    OperationLog log(lcMemory(), "clear");
    Operation op(session_, Page::Memory, Operation::Replies::AcknowledgeLastWrite);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    // Answered No: nothing is sent, and the question stays the last word.
    const bool yes = co_await session_.confirm(Text(kClearQuestion));
    if (!yes)
        co_return log.end(Outcome::declined(Text(kClearQuestion), NO_REPLY));
    // Checked after the question, because the link may have changed while the user was answering.
    // Until writeSlots calls begin(), running_ is still false and stop() has no effect.
    if (!session_.wlanTicked())
        co_return log.end(NoLink());
    // Static, so the view the lambda returns stays valid after the call and needs no capture.
    static constexpr std::array<uint8_t, kRecordBytes> kZeroRecord{};
    const Outcome outcome =
        co_await writeSlots(&op, [](int) { return RecordView(kZeroRecord); }, Text(kClearErrorText));
    co_return log.end(outcome);
}

QCoro::Task<Outcome> MemoryTransfer::writeSlots(Operation* operation, std::function<RecordView(int slot)> recordOf,
                                                QString errorText)
{
    // The callback and the error text are taken by value and so live in the coroutine across its
    // waits; the operation is only pointed to and must be kept alive by the caller.
    Operation& op = *operation;
    begin();
    std::array<uint8_t, kWriteCommandBytes> command{};
    command[0] = CMD_MEM_WRITE;
    // Stands unless the loop breaks off, as each early exit replaces it.
    Outcome outcome = Outcome::succeeded(Text(kAllSlotsDoneText), ACK, Outcome::Show::Nothing);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        // Only the slot number and the record change from one command to the next; bytes 2 and 3
        // keep the zeros from the initialisation.
        command[1] = static_cast<uint8_t>(slot);
        std::ranges::copy(recordOf(slot), command.begin() + kWriteHeaderBytes);
        op.setReplyCode(NO_REPLY);
        if (op.SendCommand(command.data(), command.size()) != 0) {
            // The failed send has already told the user why.
            outcome = Outcome::failed(errorText, op.replyCode(), Outcome::Show::Nothing);
            break;
        }
        co_await op.waitWhile([&op] { return op.replyCode() == NO_REPLY; });
        // Anything but ACK ends the transfer, whether the device refused or the wait ended some
        // other way. The slots before this one have already been written.
        if (op.replyCode() != ACK) {
            qCInfo(lcMemory) << "slot" << slot << "answered with reply code" << op.replyCode();
            outcome = Outcome::failed(errorText, op.replyCode(), Outcome::Show::Information);
            break;
        }
        qCDebug(lcMemory) << "slot" << slot << "written";
        // Counted only after the acknowledgement, so a refusal at slot 12 leaves the progress at
        // 11.
        setLastSlotDone(slot);
        // After the last slot nothing is left to stop, so a late request leaves the outcome a
        // success.
        if (stopRequested_ && slot < kSlotCount) {
            qCInfo(lcMemory) << "stopped on request";
            outcome = Outcome::cancelled(StoppedText(slot), op.replyCode(), Outcome::Show::Nothing);
            break;
        }
    }
    op.stopWatchdog();
    end();
    qCInfo(lcMemory) << lastSlotDone_ << "of" << kSlotCount << "slots written";
    co_return outcome;
}

void MemoryTransfer::stop()
{
    // Ignored when idle. A running transfer looks at the flag between slots, so the wait in
    // progress is not cut short.
    if (running_)
        stopRequested_ = true;
}

void MemoryTransfer::begin()
{
    running_ = true;
    // Drops a request left over from an earlier transfer; end() keeps the flag because read()
    // still consults it afterwards.
    stopRequested_ = false;
    setLastSlotDone(0);
}

void MemoryTransfer::end()
{
    running_ = false;
    // Set after failed and cancelled transfers too, so any transfer that got as far as begin()
    // leaves writing enabled.
    writeUnlocked_ = true;
    emit stateChanged();
}

void MemoryTransfer::setLastSlotDone(int slot)
{
    lastSlotDone_ = slot;
    emit stateChanged();
}

}  // namespace lyr::memory
