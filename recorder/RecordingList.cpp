#include "recorder/RecordingList.h"

#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "recorder/ListEntry.h"
#include "recorder/RecorderCommands.h"
#include "recorder/RecorderTexts.h"

namespace lyr::recorder {

namespace {
constexpr size_t kEntryTextAt = 4;  // behind the code word
}  // namespace

RecordingList::RecordingList(Session& session, QObject* parent)
    : QObject(parent), session_(session)
{
    subscription_ = session_.subscribe(FrameItem::ListEntry,
                                       [this](std::span<const uint8_t> item) { return takeEntry(item); });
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
    entries_.append(text);
    emit entryAdded(static_cast<int>(entries_.size() - 1), text);
    return ItemReply::table();
}

Outcome RecordingList::B_ListClick()
{
    OperationScope scope(session_);
    if (!scope)
        return Outcome::refused();
    Session& s = session_;
    s.ResultText = text::Q(text::ListLoaded);
    if (!s.wlanTicked())
        return Outcome::failed(text::Q(lyr::text::NoConnection), s.ReplyCode);

    entries_.clear();
    emit cleared();
    s.processPendingMessages();  // the empty grid is painted before the wait
    s.restartWatchdog(timing::ListWatchdogMs);
    s.TransferActive = true;
    setRunning(true);
    s.ReplyCode = ACK_APPLICATION;
    s.SendCommand(ListRequest());
    bool cutOff = false;
    while (s.TransferActive) {
        s.waitWhile([&s] { return s.ReplyCode == ACK_APPLICATION && s.TransferActive; });
        s.stopWatchdog();
        // Any status word but 0 (an entry) ends the list.
        if (!s.TransferActive || s.ReplyCode != ACK)
            break;
        if (entries_.size() >= kMaxEntries) {
            cutOff = true;
            break;
        }
        s.restartWatchdog(timing::ListWatchdogMs);
        s.ReplyCode = ACK_APPLICATION;
        s.SendCommand({NextRequest});
    }
    if (!s.TransferActive)
        s.ResultText = text::Q(text::ListError);
    else if (cutOff)
        s.ResultText = QStringLiteral("The list was cut off after %1 entries!").arg(kMaxEntries);
    const bool complete = s.TransferActive && !cutOff;
    s.TransferActive = false;
    s.stopWatchdog();
    setRunning(false);
    return {complete, s.ResultText, s.ReplyCode, Outcome::Show::Information};
}

void RecordingList::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

}  // namespace lyr::recorder
