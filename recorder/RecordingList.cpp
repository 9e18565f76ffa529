/*
 * Reads the list as a strict exchange of one request and one answer. load() sets the reply code to
 * ACK_APPLICATION, sends a request and waits until the code changes; meanwhile takeEntry(), called
 * through the frame subscription, appends the row. Both share entries_ and running_: load()
 * empties the one and sets the other before the first request goes out. After each answer it
 * compares the row count with the count before the wait, which tells an entry from a bare status
 * word.
 */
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
    // The limit is tested here as well as in load(), so several entries arriving within one wait
    // cannot push the list past it.
    if (!running_ || entries_.size() >= kMaxEntries)
        return ItemReply::untouched();
    // Neither subspan() nor first() checks lengths: the item must hold at least kEntryTextAt +
    // kEntryTextBytes bytes.
    const QString text = EntryText(item.subspan(kEntryTextAt).first<kEntryTextBytes>());
    qCDebug(lcRecorder) << "entry" << entries_.size() << text;
    entries_.append(text);
    emit entryAdded(static_cast<int>(entries_.size() - 1), text);
    return ItemReply::table();
}

QCoro::Task<Outcome> RecordingList::load(const DeviceHold* within)
{
    OperationLog log(lcRecorder(), "list");
    Operation op(session_, Page::Recorder, Operation::Replies::Stream, within);
    if (!op)
        co_return log.refused();
    co_await op.linkSettled();
    op.setResultText(text::Q(text::ListLoaded));
    if (!session_.wlanTicked())
        co_return log.end(Outcome::failed(text::Q(lyr::text::NoConnection), op.replyCode()));

    const FrameSubscription entries =
        op.subscribe(FrameItem::ListEntry, [this](std::span<const uint8_t> item) { return takeEntry(item); });
    entries_.clear();
    emit cleared();
    op.restartWatchdog(timing::ListWatchdogMs);
    op.startTransfer();
    setRunning(true);
    op.setReplyCode(ACK_APPLICATION);
    op.SendCommand(ListRequest());
    bool cutOff = false;
    int withoutEntry = 0;  // requests in a row that brought no entry
    while (op.transferActive()) {
        const qsizetype entriesBefore = entries_.size();
        co_await op.waitWhile([&op] { return op.replyCode() == ACK_APPLICATION && op.transferActive(); });
        op.stopWatchdog();
        // Any status word but 0 (an entry) ends the list.
        if (!op.transferActive() || op.replyCode() != ACK)
            break;
        // Only an unbroken run counts: 99 bare answers and then an entry start again from 0, while
        // the 100th in a row ends the list.
        withoutEntry = entries_.size() > entriesBefore ? 0 : withoutEntry + 1;
        if (withoutEntry >= kMaxRequestsWithoutEntry) {
            qCInfo(lcRecorder) << withoutEntry << "requests in a row brought no entry";
            op.abandonExchange();  // the device is still inside its list
            op.endTransfer();
            break;
        }
        if (entries_.size() >= kMaxEntries) {
            cutOff = true;
            op.abandonExchange();  // a device that never ends its list is still in it
            break;
        }
        op.restartWatchdog(timing::ListWatchdogMs);
        // The last answer left ACK in the reply code. Without this reset, made before the command
        // goes out, the next wait would end at once on the old answer.
        op.setReplyCode(ACK_APPLICATION);
        op.SendCommand({NextRequest});
    }
    // When a status word ended the list, neither branch applies and the ListLoaded text set at the
    // start stands.
    if (!op.transferActive())
        op.setResultText(text::Q(text::ListError));
    else if (cutOff)
        op.setResultText(QStringLiteral("The list was cut off after %1 entries!").arg(kMaxEntries));
    // Taken before endTransfer(), since the result depends on the transfer still being active.
    const bool complete = op.transferActive() && !cutOff;
    op.endTransfer();
    op.stopWatchdog();
    setRunning(false);
    qCInfo(lcRecorder) << entries_.size() << "entries listed";
    co_return log.end(Outcome::ended(complete, op.resultText(), op.replyCode(), Outcome::Show::Information));
}

void RecordingList::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

}  // namespace lyr::recorder
