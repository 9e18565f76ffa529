// Session::FrameWindowProc on arbitrary frames. The first input byte picks the page
// (0, 1 or 2) and whether a display scan runs; the rest is the frame, copied into an
// allocation of exactly its size so AddressSanitizer sees any read past its end.
// Every feature handler checks that what it is handed lies inside that frame, starts
// at one of its words and carries its own code, and that its page routes to it.

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "link/Protocol.h"
#include "link/Session.h"

namespace {

using lyr::fuzz::Require;

// Item sizes and codes, restated here so a wrong constant in the product cannot
// hide behind the same constant here.
constexpr size_t kWordBytes = 4;
constexpr size_t kListEntryBytes = 32;
constexpr size_t kFileHeaderBytes = 8;
constexpr size_t kDataBlockBytes = 4100;
constexpr size_t kMemoryBlockBytes = 256;
constexpr size_t kVersionsBytes = 8;
constexpr uint8_t kMemoryBlockCode = 16;
constexpr uint8_t kVersionsCode = 18;
constexpr uint16_t kListEntryCode = 269;
constexpr uint16_t kFileHeaderCode = 525;
constexpr uint16_t kDataBlockCode = 781;
constexpr int kPages = 3;
constexpr int kRecorderPage = 2;

uint32_t WordAt(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class SilentPrompt final : public lyr::UserPrompt {
public:
    void inform(const QString&) override {}
    bool confirm(const QString&) override { return false; }
};

// The frame being dispatched and how it is routed.
struct Dispatch {
    const uint8_t* frame = nullptr;
    size_t size = 0;
    int page = 0;
    bool scanActive = false;

    // Compared as addresses: a pointer outside the frame must not be subtracted.
    size_t offsetOf(const uint8_t* at) const
    {
        const auto first = reinterpret_cast<uintptr_t>(frame);
        const auto p = reinterpret_cast<uintptr_t>(at);
        Require(frame != nullptr && p >= first && p - first <= size, "item starts inside the frame");
        return p - first;
    }
    // The item's bytes all lie in the frame and it starts on a word boundary.
    const uint8_t* item(const uint8_t* at, size_t count) const
    {
        const size_t offset = offsetOf(at);
        Require(count <= size - offset, "item ends inside the frame");
        Require(offset % kWordBytes == 0, "item starts on a word");
        return at;
    }
    bool onRecorderPage() const { return page == kRecorderPage; }
    bool routesToScan() const { return !onRecorderPage() && scanActive; }
    bool routesToCommonWords() const { return !onRecorderPage() && !scanActive; }
    // The pair of words a version reply was made from is somewhere in the frame.
    bool holdsWordPair(uint32_t first, uint32_t second) const
    {
        for (size_t offset = 0; offset + kVersionsBytes <= size; offset += kWordBytes) {
            if (WordAt(frame + offset) == first && WordAt(frame + offset + kWordBytes) == second)
                return true;
        }
        return false;
    }
};

// The Qt objects the dispatcher needs, made once for the whole run: a Session wants a
// QCoreApplication, and neither may be made again for every input.
class DispatchHarness {
public:
    DispatchHarness() { installCheckingHandlers(); }

    void run(const uint8_t* data, size_t size)
    {
        const uint8_t selector = size > 0 ? data[0] : 0;
        const std::vector<uint8_t> frame(size > 0 ? data + 1 : data, data + size);
        current_ = {frame.data(), frame.size(), selector % kPages, (selector / kPages) % 2 == 1};

        session_.setPage(current_.page);
        session_.ScanActive = current_.scanActive;
        session_.ReplyCode = lyr::NO_REPLY;
        session_.TransferActive = true;
        session_.FrameWindowProc(frame.data(), static_cast<int>(frame.size()));
        if (current_.onRecorderPage())
            Require(session_.TransferActive, "the recorder page never ends a transfer");
        current_ = {};
    }

private:
    void installCheckingHandlers()
    {
        auto& handlers = session_.handlers;
        handlers.scanColumn = [this](const uint8_t* frame, int length) {
            Require(current_.routesToScan(), "scan columns only while a scan runs off the recorder page");
            Require(frame == current_.frame && length >= 0 && size_t(length) == current_.size,
                    "scan column handler gets the whole frame");
        };
        handlers.memoryBlock = [this](const uint8_t* block) {
            Require(current_.routesToCommonWords(), "memory blocks only on the common pages");
            current_.item(block, kMemoryBlockBytes);
            Require(current_.offsetOf(block) + kMemoryBlockBytes == current_.size,
                    "a memory block is the rest of its frame");
            Require(block[0] == kMemoryBlockCode, "memory block starts at its code word");
        };
        handlers.versions = [this](uint32_t first, uint32_t second) {
            Require(current_.routesToCommonWords(), "versions only on the common pages");
            Require((first & 0xFF) == kVersionsCode, "versions come from a version word");
            Require(current_.holdsWordPair(first, second), "versions are two adjacent words of the frame");
        };
        handlers.listEntry = [this](const uint8_t* entry) {
            Require(current_.onRecorderPage(), "list entries only on the recorder page");
            Require((WordAt(current_.item(entry, kListEntryBytes)) & 0xFFFF) == kListEntryCode,
                    "list entry starts at its code word");
        };
        handlers.fileHeader = [this](const uint8_t* header) {
            Require(current_.onRecorderPage(), "file headers only on the recorder page");
            Require((WordAt(current_.item(header, kFileHeaderBytes)) & 0xFFFF) == kFileHeaderCode,
                    "file header starts at its code word");
        };
        handlers.dataBlock = [this](const uint8_t* block) {
            Require(current_.onRecorderPage(), "data blocks only on the recorder page");
            Require((WordAt(current_.item(block, kDataBlockBytes)) & 0xFFFF) == kDataBlockCode,
                    "data block starts at its code word");
        };
    }

    // QCoreApplication keeps references to these, so they come first and outlive it.
    int argc_ = 1;
    char programName_[14] = "dispatch_fuzz";
    char* argv_[2] = {programName_, nullptr};
    QCoreApplication application_{argc_, argv_};
    SilentPrompt prompt_;
    lyr::Session session_{prompt_};
    Dispatch current_;
};

DispatchHarness& Harness()
{
    static DispatchHarness harness;
    return harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness().run(data, size);
    return 0;
}
