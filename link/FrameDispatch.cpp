// FrameWindowProc: walks one received frame word by word on the GUI thread. Status
// words become ReplyCode; data items go to the feature handlers. An item is handled
// only when the frame still holds every byte it consumes; otherwise the rest of the
// frame is dropped, so device input is never read past its end.

#include "link/Protocol.h"
#include "link/Session.h"

namespace lyr {

namespace {

uint32_t wordAt(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void Session::FrameWindowProc(const uint8_t* payload, int length)
{
    if (!payload)
        return;
    const uint8_t* at = payload;
    int remaining = length & 0xFFFF;
    while (remaining >= 4) {
        bool frameEnds = false;
        int consumed = 4;
        if (page_ == kRecorderPage) {
            handleRecorderWord(at, remaining, frameEnds, consumed);
        } else if (ScanActive) {
            Timer.stop();
            if (handlers.scanColumn)
                handlers.scanColumn(payload, length);
            return;
        } else {
            handleCommonWord(at, remaining, frameEnds, consumed);
        }
        if (frameEnds)
            return;
        at += consumed;
        remaining -= consumed;
    }
}

void Session::handleCommonWord(const uint8_t* at, int remaining, bool& frameEnds, int& consumed)
{
    const uint32_t word = wordAt(at);
    const uint8_t code = word & 0xFF;
    switch (code) {
    case ACK:
    case ACK_APPLICATION:
    case ACK_FACTORY_IMAGE:
        ReplyCode = code;
        return;
    case NACK_TX_Queue:
        return;
    case FRAME_MEM_BLOCK:
        frameEnds = true;
        if (remaining != kMemBlockBytes)
            inform(QString::fromLatin1(text::ErrorOnReading));
        else if (handlers.memoryBlock)
            handlers.memoryBlock(at);
        return;
    case FRAME_VERSIONS:
    case FRAME_SKIP2:
        if (remaining < kVersionsBytes) {
            frameEnds = true;
            return;
        }
        consumed = kVersionsBytes;
        if (code == FRAME_VERSIONS && handlers.versions)
            handlers.versions(word, wordAt(at + 4));
        return;
    default:
        ReplyCode = code;
        TransferActive = false;
        frameEnds = true;
        return;
    }
}

void Session::handleRecorderWord(const uint8_t* at, int remaining, bool& frameEnds, int& consumed)
{
    const uint32_t word = wordAt(at);
    // Each recorder item with the bytes it needs and the reply code it stands for
    // when no recorder handler takes it.
    auto item = [&](int size, const std::function<void(const uint8_t*)>& handler, int32_t reply) {
        if (remaining < size) {
            frameEnds = true;
            return;
        }
        consumed = size;
        if (handler)
            handler(at);
        else
            ReplyCode = reply;
    };
    switch (word & 0xFFFF) {
    case GRIP_MOVE:
        emit gripMoved(static_cast<int>(word >> 16));
        return;
    case ListEntryFrame:
        item(kListEntryBytes, handlers.listEntry, ACK);
        return;
    case FileHeaderFrame:
        item(kFileHeaderBytes, handlers.fileHeader, ACK_APPLICATION);
        return;
    case DataBlockFrame:
        item(kDataBlockBytes, handlers.dataBlock, ACK_APPLICATION);
        return;
    default:
        ReplyCode = static_cast<int32_t>(word);
        return;
    }
}

}  // namespace lyr
