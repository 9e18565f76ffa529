#include "recorder/RecordingList.h"

#include "link/Operation.h"
#include "link/OperationLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "recorder/ListEntry.h"
#include "recorder/RecorderCommands.h"
#include "recorder/RecorderLog.h"
#include "recorder/RecorderTexts.h"

namespace lyr::recorder {

namespace {
constexpr size_t kEntryTextAt = 4;  // behind the code word
}  // namespace

RecordingList::RecordingList(Session& session, QObject* parent)
    : QObject(parent), session_(session)
{
}

QString RecordingList::entry(int row) const
{
    return row >= 0 && row < entries_.size() ? entries_.at(row) : QString();
}

ItemReply RecordingList::takeEntry(std::span<const uint8_t> item)
{
    if (!running_ || entries_.size() >= kMaxEntries)
        return ItemReply::untouched();
    const QString text = EntryText(item.subspan(kEntryTextAt).first<kEntryTextBytes>());
    qCDebug(lcRecorder) << "entry" << entries_.size() << text;
    entries_.append(text);
    emit entryAdded(static_cast<int>(entries_.size() - 1), text);
    return ItemReply::table();
}

QCoro::Task<Outcome> RecordingList::load()
{
    OperationLog log(lcRecorder(), "list");
    Operation op(session_, Page::Recorder);
    if (!op)
        co_return log.refused();
    op.ResultText = text::Q(text::ListLoaded);
    if (!session_.wlanTicked())
        co_return log.end(Outcome::failed(text::Q(lyr::text::NoConnection), op.ReplyCode));

    const FrameSubscription entries =
        op.subscribe(FrameItem::ListEntry, [this](std::span<const uint8_t> item) { return takeEntry(item); });
    entries_.clear();
    emit cleared();
    op.restartWatchdog(timing::ListWatchdogMs);
    op.TransferActive = true;
    setRunning(true);
    op.ReplyCode = ACK_APPLICATION;
    op.SendCommand(ListRequest());
    bool cutOff = false;
    while (op.TransferActive) {
        co_await op.waitWhile([&op] { return op.ReplyCode == ACK_APPLICATION && op.TransferActive; });
        op.stopWatchdog();
        // Any status word but 0 (an entry) ends the list.
        if (!op.TransferActive || op.ReplyCode != ACK)
            break;
        if (entries_.size() >= kMaxEntries) {
            cutOff = true;
            break;
        }
        op.restartWatchdog(timing::ListWatchdogMs);
        op.ReplyCode = ACK_APPLICATION;
        op.SendCommand({NextRequest});
    }
    if (!op.TransferActive)
        op.ResultText = text::Q(text::ListError);
    else if (cutOff)
        op.ResultText = QStringLiteral("The list was cut off after %1 entries!").arg(kMaxEntries);
    const bool complete = op.TransferActive && !cutOff;
    op.TransferActive = false;
    op.stopWatchdog();
    setRunning(false);
    qCInfo(lcRecorder) << entries_.size() << "entries listed";
    co_return log.end(Outcome{complete, op.ResultText, op.ReplyCode, Outcome::Show::Information});
}

void RecordingList::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

}  // namespace lyr::recorder
