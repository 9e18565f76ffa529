// FrameWindowProc: walks one received frame word by word on the GUI thread. Status
// words become ReplyCode; data items go to the features that subscribed to them, and
// the routing table's reply code for an item applies unless its handler says
// otherwise. An item is handled only when the frame still holds every byte it
// consumes; otherwise the rest of the frame is dropped, so device input is never read
// past its end.

#include "link/LinkLog.h"
#include "link/Protocol.h"
#include "link/Session.h"

namespace lyr {

namespace {

constexpr int kFrameEnds = 0;

// Marks a handler as running for the length of its call, also when it throws.
class RunningMark {
public:
    explicit RunningMark(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningMark() { flag_ = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    bool& flag_;
};

}  // namespace

void Session::FrameWindowProc(const uint8_t* payload, int length)
{
    if (!payload || length <= 0)
        return;
    if (ignoredFrameSize_ && length == *ignoredFrameSize_) {
        qCDebug(lcLink) << "frame of" << length << "bytes dropped: left over from an operation that ended early";
        return;
    }
    const std::span<const uint8_t> frame(payload, static_cast<size_t>(length & 0xFFFF));
    std::span<const uint8_t> rest = frame;
    while (rest.size() >= 4) {
        int consumed = kFrameEnds;
        if (page_ == Page::Recorder) {
            consumed = handleRecorderWord(rest);
        } else if (ScanActive) {
            // The column handler reads the whole frame and decides what it is.
            Timer.stop();
            deliver(FrameItem::ScanColumn, frame, std::nullopt);
        } else {
            consumed = handleCommonWord(rest);
        }
        if (consumed == kFrameEnds)
            return;
        rest = rest.subspan(static_cast<size_t>(consumed));
    }
}

int Session::handleCommonWord(std::span<const uint8_t> rest)
{
    const uint8_t code = ReadLe32(rest) & 0xFF;
    switch (code) {
    case ACK:
    case ACK_APPLICATION:
    case ACK_FACTORY_IMAGE:
        ReplyCode = code;
        return 4;
    case NACK_TX_Queue:
        return 4;
    case FRAME_MEM_BLOCK:
        // Takes the rest of the frame; only a block of the right size stands for 0.
        deliver(FrameItem::MemoryBlock, rest,
                rest.size() == kMemBlockBytes ? std::optional<int32_t>(ACK) : std::nullopt);
        return kFrameEnds;
    case FRAME_VERSIONS:
    case FRAME_SKIP2:
        if (rest.size() < kVersionsBytes)
            return kFrameEnds;
        if (code == FRAME_VERSIONS)
            deliver(FrameItem::Versions, rest.first(kVersionsBytes), std::nullopt);
        return kVersionsBytes;
    default:
        ReplyCode = code;
        TransferActive = false;
        return kFrameEnds;
    }
}

int Session::handleRecorderWord(std::span<const uint8_t> rest)
{
    const uint32_t word = ReadLe32(rest);
    auto item = [&](FrameItem kind, int size, int32_t tableCode) {
        if (rest.size() < static_cast<size_t>(size))
            return kFrameEnds;
        deliver(kind, rest.first(static_cast<size_t>(size)), tableCode);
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
        ReplyCode = static_cast<int32_t>(word);
        return 4;
    }
}

void Session::deliver(FrameItem item, std::span<const uint8_t> bytes, std::optional<int32_t> tableCode)
{
    std::optional<int32_t> code = tableCode;
    if (const auto handler = subscribers_->current(item)) {
        bool& running = handlerRunning_[static_cast<size_t>(item)];
        if (running) {
            // A frame that arrived inside a nested event loop the handler opened: the
            // handler is not re-entered.
            qCWarning(lcLink) << "item dropped: its handler is still running";
            return;
        }
        RunningMark mark(running);
        code = (*handler)(bytes).apply(tableCode);
    }
    if (code)
        ReplyCode = *code;
}

}  // namespace lyr
