// The frame dispatcher: walks one received frame word by word. Status words become the
// running operation's ReplyCode; data items go to the subscriptions of the running
// operation (or of the session), and the routing table's reply code for an item
// applies unless its handler says otherwise. An item is handled only when the frame
// still holds every byte it consumes; otherwise the rest of the frame is dropped, so
// device input is never read past its end.
//
// A frame that belongs to no operation is walked all the same (the version reply and
// the grip still take effect); its status words change nothing.

#include "link/LinkLog.h"
#include "link/Operation.h"
#include "link/Protocol.h"
#include "link/Session.h"

namespace lyr {

namespace {

constexpr int kFrameEnds = 0;

// Where a walk's status words go: the operation's reply state, or nowhere.
class ReplyTarget {
public:
    ReplyTarget(Operation* operation, bool statusWordsCount)
        : operation_(operation), counts_(statusWordsCount) {}

    void setCode(int32_t code) const
    {
        if (!operation_)
            return;
        operation_->heardStatusWord();
        if (!counts_) {
            qCDebug(lcLink) << "status word" << code << "dropped: it arrived before the last write";
            return;
        }
        operation_->setReplyCode(code);
    }
    void endTransfer() const
    {
        if (operation_ && counts_)
            operation_->endTransfer();
    }

private:
    Operation* operation_;
    bool counts_;
};

}  // namespace

Session::Routing Session::routingFor(const Operation* operation) const
{
    if (operation)
        return {operation->page(), operation->framing()};
    if (arrivalRouting_)
        return *arrivalRouting_;
    if (tailRouting_ && !tailRouting_->deadline.hasExpired())
        return tailRouting_->routing;
    return Routing{page_, Framing::Words};
}

void Session::dispatchFrame(const uint8_t* payload, int length)
{
    if (!payload || length <= 0)
        return;
    ++dispatching_;
    walk({payload, static_cast<size_t>(length & 0xFFFF)}, running_, true);
    --dispatching_;
}

void Session::walk(std::span<const uint8_t> frame, Operation* operation, bool statusWordsCount)
{
    std::span<const uint8_t> rest = frame;
    while (rest.size() >= 4) {
        const Routing routing = routingFor(operation);
        int consumed = kFrameEnds;
        if (routing.page == Page::Recorder) {
            consumed = handleRecorderWord(rest, operation, statusWordsCount);
        } else if (routing.framing == Framing::WholeFrames) {
            // The column handler reads the whole frame and decides what it is.
            if (operation)
                operation->stopWatchdog();
            deliver(FrameItem::ScanColumn, frame, std::nullopt, operation, statusWordsCount);
        } else {
            consumed = handleCommonWord(rest, operation, statusWordsCount);
        }
        if (consumed == kFrameEnds)
            return;
        rest = rest.subspan(static_cast<size_t>(consumed));
    }
}

int Session::handleCommonWord(std::span<const uint8_t> rest, Operation* operation, bool statusWordsCount)
{
    const ReplyTarget reply(operation, statusWordsCount);
    const uint8_t code = ReadLe32(rest) & 0xFF;
    switch (code) {
    case ACK:
    case ACK_APPLICATION:
    case ACK_FACTORY_IMAGE:
        reply.setCode(code);
        return 4;
    case NACK_TX_Queue:
        return 4;
    case FRAME_MEM_BLOCK:
        // Takes the rest of the frame; only a block of the right size stands for 0.
        deliver(FrameItem::MemoryBlock, rest,
                rest.size() == kMemBlockBytes ? std::optional<int32_t>(ACK) : std::nullopt, operation,
                statusWordsCount);
        return kFrameEnds;
    case FRAME_VERSIONS:
    case FRAME_SKIP2:
        if (rest.size() < kVersionsBytes)
            return kFrameEnds;
        if (code == FRAME_VERSIONS)
            deliver(FrameItem::Versions, rest.first(kVersionsBytes), std::nullopt, operation, statusWordsCount);
        return kVersionsBytes;
    default:
        reply.setCode(code);
        reply.endTransfer();
        return kFrameEnds;
    }
}

int Session::handleRecorderWord(std::span<const uint8_t> rest, Operation* operation, bool statusWordsCount)
{
    const uint32_t word = ReadLe32(rest);
    auto item = [&](FrameItem kind, int size, int32_t tableCode) {
        if (rest.size() < static_cast<size_t>(size))
            return kFrameEnds;
        deliver(kind, rest.first(static_cast<size_t>(size)), tableCode, operation, statusWordsCount);
        return size;
    };
    switch (word & 0xFFFF) {
    case GRIP_MOVE:
        emit gripMoved(static_cast<int>(word >> 16));
        return 4;
    case ListEntryFrame:
        return item(FrameItem::ListEntry, kListEntryBytes, ACK);
    case FileHeaderFrame:
        return item(FrameItem::FileHeader, kFileHeaderBytes, ACK_APPLICATION);
    case DataBlockFrame:
        return item(FrameItem::DataBlock, kDataBlockBytes, ACK_APPLICATION);
    default:
        ReplyTarget(operation, statusWordsCount).setCode(static_cast<int32_t>(word));
        return 4;
    }
}

// An item of a frame that arrived before the operation's last write still reaches
// its handler, but its code answers nothing.
void Session::deliver(FrameItem item, std::span<const uint8_t> bytes, std::optional<int32_t> tableCode,
                      Operation* operation, bool codeCounts)
{
    std::optional<int32_t> code = tableCode;
    auto handler = operation ? operation->subscribers().current(item) : nullptr;
    if (!handler)
        handler = subscribers_->current(item);
    if (handler)
        code = (*handler)(bytes).apply(tableCode);
    if (code && operation && codeCounts)
        operation->setReplyCode(*code);
    if (!operation && tailRouting_ && tailRouting_->endsWith == item)
        tailRouting_.reset();
}

}  // namespace lyr
