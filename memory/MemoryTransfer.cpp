#include "memory/MemoryTransfer.h"

#include <QStringList>

#include <algorithm>

#include "link/LinkLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "memory/MemoryBlock.h"
#include "memory/MemoryImage.h"

namespace lyr::memory {

namespace {

constexpr size_t kWriteHeaderBytes = 4;  // 17, slot, 0, 0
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

QString SlotBytesText(int slot)
{
    return slot == kSlotCount ? Text(kAllSlotsDoneText) : QString::number(slot * static_cast<int>(kRecordBytes));
}

QString MissingSlotsText(std::span<const int> missing)
{
    QStringList runs;
    for (size_t i = 0; i < missing.size();) {
        size_t last = i;
        while (last + 1 < missing.size() && missing[last + 1] == missing[last] + 1)
            ++last;
        runs.append(SlotRun(missing[i], missing[last]));
        i = last + 1;
    }
    const QString noun = missing.size() == 1 ? QStringLiteral("Slot") : QStringLiteral("Slots");
    return QStringLiteral("%1 %2 not received from LYR74!").arg(noun, runs.join(QStringLiteral(", ")));
}

MemoryTransfer::MemoryTransfer(Session& session, MemoryImage& image, QObject* parent)
    : QObject(parent)
    , session_(session)
    , image_(image)
{
    blocks_ = session_.subscribe(FrameItem::MemoryBlock, [this](std::span<const uint8_t> item) { return takeBlock(item); });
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
    std::vector<int> missing;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!received_[static_cast<size_t>(slot - 1)])
            missing.push_back(slot);
    }
    return missing;
}

// Runs inside the frame dispatch: it stores and reports, but never opens a message
// box; the waiting read shows "Error on reading!" once the dispatch has returned.
ItemReply MemoryTransfer::takeBlock(std::span<const uint8_t> item)
{
    const std::optional<MemoryBlock> block = ParseMemoryBlock(item);
    if (!block) {
        qCInfo(lcLink) << "memory block of" << item.size() << "bytes dropped";
        malformedBlock_ = true;
        return ItemReply::untouched();
    }
    if (!image_.storeBlock(*block)) {
        qCInfo(lcLink) << "memory block for slot" << block->slot << "dropped: no such slot";
        return ItemReply::untouched();
    }
    const int slot = static_cast<int>(block->slot);
    received_[static_cast<size_t>(slot - 1)] = true;
    setLastSlotDone(slot);
    emit slotStored(slot);
    return ItemReply::table();
}

Outcome MemoryTransfer::B_LadenClick()
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    if (!session_.wlanTicked())
        return NoLink();
    Session& s = session_;
    emit readStateChanged(Text(kReadingText));
    begin();
    image_.truncateToSlots();
    received_.fill(false);
    malformedBlock_ = false;
    malformedShown_ = false;
    // The request names no slot: the device answers the n-th request of a run with
    // slot n, and each block names the slot it carries.
    for (int slot = 1; slot <= kSlotCount && !s.closing(); ++slot) {
        s.ReplyCode = NO_REPLY;
        if (s.SendCommand({CMD_MEM_READ}) != 0)
            break;
        waitForBlock();
    }
    end();
    emit readStateChanged(Text(kReadDoneText));
    const std::vector<int> missing = missingSlots();
    if (missing.empty())
        return Outcome::succeeded(Text(kReadDoneText), s.ReplyCode, Outcome::Show::Nothing);
    return Outcome::failed(MissingSlotsText(missing), s.ReplyCode, Outcome::Show::Nothing);
}

// A dropped block leaves the reply code alone, so the wait goes on until the
// watchdog ends it; the message comes as soon as the dispatch has returned.
void MemoryTransfer::waitForBlock()
{
    Session& s = session_;
    const auto messageDue = [this] { return malformedBlock_ && !malformedShown_; };
    s.waitWhile([&] { return s.ReplyCode == NO_REPLY && !messageDue(); });
    if (!messageDue())
        return;
    malformedShown_ = true;
    s.inform(FromLatin1(text::ErrorOnReading));
    s.waitWhile([&s] { return s.ReplyCode == NO_REPLY; });
}

Outcome MemoryTransfer::B_SpeichernClick()
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    if (!session_.wlanTicked())
        return NoLink();
    return writeSlots([this](int slot) { return image_.slot(slot); }, Text(kWriteErrorText));
}

Outcome MemoryTransfer::B_LoeschenClick()
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    // Answered No: nothing is sent, and the question stays the last word.
    if (!session_.confirm(Text(kClearQuestion)))
        return Outcome::failed(QString(), NO_REPLY, Outcome::Show::Nothing);
    if (!session_.wlanTicked())
        return NoLink();
    static constexpr std::array<uint8_t, kRecordBytes> kZeroRecord{};
    return writeSlots([](int) { return RecordView(kZeroRecord); }, Text(kClearErrorText));
}

Outcome MemoryTransfer::writeSlots(const std::function<RecordView(int slot)>& recordOf, const QString& errorText)
{
    Session& s = session_;
    begin();
    std::array<uint8_t, kWriteCommandBytes> command{};
    command[0] = CMD_MEM_WRITE;
    Outcome outcome = Outcome::succeeded(Text(kAllSlotsDoneText), ACK, Outcome::Show::Nothing);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        command[1] = static_cast<uint8_t>(slot);
        std::ranges::copy(recordOf(slot), command.begin() + kWriteHeaderBytes);
        s.ReplyCode = NO_REPLY;
        if (s.SendCommand(command.data(), command.size()) != 0) {
            // The failed send has already told the user why.
            outcome = Outcome::failed(errorText, s.ReplyCode, Outcome::Show::Nothing);
            break;
        }
        s.waitWhile([&s] { return s.ReplyCode == NO_REPLY; });
        if (s.ReplyCode != ACK) {
            outcome = Outcome::failed(errorText, s.ReplyCode, Outcome::Show::Information);
            break;
        }
        setLastSlotDone(slot);
        s.processPendingMessages();
    }
    end();
    return outcome;
}

void MemoryTransfer::begin()
{
    running_ = true;
    setLastSlotDone(0);
    session_.processPendingMessages();
}

void MemoryTransfer::end()
{
    // Nothing the device says after the last slot belongs to this transfer.
    session_.stopWatchdog();
    running_ = false;
    writeUnlocked_ = true;
    emit stateChanged();
}

void MemoryTransfer::setLastSlotDone(int slot)
{
    lastSlotDone_ = slot;
    emit stateChanged();
}

}  // namespace lyr::memory
