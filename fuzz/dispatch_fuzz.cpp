// Session::dispatchFrame on arbitrary frames. The first input byte picks the page
// (0, 1 or 2) and whether a display scan runs; the rest is the frame, copied into an
// allocation of exactly its size so AddressSanitizer sees any read past its end.
// Every feature handler checks that what it is handed lies inside that frame, starts
// at one of its words and carries its own code, and that its page routes to it.

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "link/FrameItems.h"
#include "link/Protocol.h"
#include "link/Operation.h"
#include "link/Session.h"

namespace {

using lyr::fuzz::Require;

// Item sizes and codes, restated here so a wrong constant in the product cannot
// hide behind the same constant here.
constexpr size_t kWordBytes = 4;
constexpr size_t kListEntryBytes = 32;
constexpr size_t kFileHeaderBytes = 8;
constexpr size_t kDataBlockBytes = 4100;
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
    QCoro::Task<bool> confirm(QString) override { co_return false; }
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

        // The frame is read for an operation running on the chosen page.
        lyr::Operation op(session_, current_.page == kRecorderPage ? lyr::Page::Recorder
                                    : current_.page == 1         ? lyr::Page::Display
                                                                 : lyr::Page::Update);
        Require(static_cast<bool>(op), "one operation at a time");
        op.setFraming(current_.scanActive ? lyr::Framing::WholeFrames : lyr::Framing::Words);
        op.setReplyCode(lyr::NO_REPLY);
        op.startTransfer();
        session_.dispatchFrame(frame.data(), static_cast<int>(frame.size()));
        if (current_.onRecorderPage())
            Require(op.transferActive(), "the recorder page never ends a transfer");
        current_ = {};
    }

private:
    // Each subscription checks where its item lies and that its page routes to it.
    void subscribe(lyr::FrameItem item, std::function<void(std::span<const uint8_t>)> check)
    {
        subscriptions_.push_back(session_.subscribe(item, [check](std::span<const uint8_t> bytes) {
            check(bytes);
            return lyr::ItemReply::table();
        }));
    }

    void installCheckingHandlers()
    {
        using lyr::FrameItem;
        subscribe(FrameItem::ScanColumn, [this](std::span<const uint8_t> frame) {
            Require(current_.routesToScan(), "scan columns only while a scan runs off the recorder page");
            Require(frame.data() == current_.frame && frame.size() == current_.size,
                    "scan column handler gets the whole frame");
        });
        subscribe(FrameItem::MemoryBlock, [this](std::span<const uint8_t> block) {
            Require(current_.routesToCommonWords(), "memory blocks only on the common pages");
            current_.item(block.data(), block.size());
            Require(block.size() >= kWordBytes, "a memory block holds at least its code word");
            Require(current_.offsetOf(block.data()) + block.size() == current_.size,
                    "a memory block is the rest of its frame");
            Require(block[0] == kMemoryBlockCode, "memory block starts at its code word");
        });
        subscribe(FrameItem::Versions, [this](std::span<const uint8_t> versions) {
            Require(current_.routesToCommonWords(), "versions only on the common pages");
            Require(versions.size() == kVersionsBytes, "versions are two words");
            Require(WordAt(current_.item(versions.data(), kVersionsBytes)) % 256 == kVersionsCode,
                    "versions start at a version word");
        });
        const auto recorderItem = [this](size_t bytes, uint16_t code, const char* what) {
            return [this, bytes, code, what](std::span<const uint8_t> item) {
                Require(current_.onRecorderPage(), what);
                Require(item.size() == bytes, "a recorder item has exactly its size");
                Require((WordAt(current_.item(item.data(), bytes)) & 0xFFFF) == code, "item starts at its code word");
            };
        };
        subscribe(FrameItem::ListEntry, recorderItem(kListEntryBytes, kListEntryCode, "list entries only on the recorder page"));
        subscribe(FrameItem::FileHeader, recorderItem(kFileHeaderBytes, kFileHeaderCode, "file headers only on the recorder page"));
        subscribe(FrameItem::DataBlock, recorderItem(kDataBlockBytes, kDataBlockCode, "data blocks only on the recorder page"));
    }

    // QCoreApplication keeps references to these, so they come first and outlive it.
    int argc_ = 1;
    char programName_[14] = "dispatch_fuzz";
    char* argv_[2] = {programName_, nullptr};
    QCoreApplication application_{argc_, argv_};
    SilentPrompt prompt_;
    lyr::Session session_{prompt_};
    std::vector<lyr::FrameSubscription> subscriptions_;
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
