#pragma once
// The items of a received frame that features take, and how a feature subscribes to
// them. The dispatcher applies the routing table's reply code for an item itself; a
// handler that takes the item may replace that code, or leave ReplyCode untouched
// when it drops the item.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <array>

namespace lyr {

enum class Page { Update, Display, Memory, Recorder };

// How a frame is read: word by word through the page's routing table, or handed
// whole to the FrameItem::ScanColumn subscriber.
enum class Framing { Words, WholeFrames };

enum class FrameItem {
    ScanColumn,   // the whole frame, while a display scan runs
    MemoryBlock,  // FRAME_MEM_BLOCK: the rest of the frame from the code word (256 bytes when well-formed)
    Versions,     // FRAME_VERSIONS: 8 bytes
    ListEntry,    // ListEntryFrame: 32 bytes
    FileHeader,   // FileHeaderFrame: 8 bytes
    DataBlock,    // DataBlockFrame: 4100 bytes
};
inline constexpr size_t kFrameItemKinds = 6;

// What a handler makes of the reply code of the item it was given.
class ItemReply {
public:
    static ItemReply table() { return ItemReply(Kind::Table, 0); }       // the routing table's code
    static ItemReply code(int32_t value) { return ItemReply(Kind::Code, value); }
    static ItemReply untouched() { return ItemReply(Kind::Untouched, 0); }  // the item was dropped

    // The ReplyCode to set, if any, given the table's code for the item.
    std::optional<int32_t> apply(std::optional<int32_t> tableCode) const
    {
        switch (kind_) {
        case Kind::Table: return tableCode;
        case Kind::Code: return value_;
        case Kind::Untouched: break;
        }
        return std::nullopt;
    }

private:
    enum class Kind { Table, Code, Untouched };
    ItemReply(Kind kind, int32_t value) : kind_(kind), value_(value) {}
    Kind kind_;
    int32_t value_;
};

// Items are handed over as exactly their bytes; the span is valid during the call.
using ItemHandler = std::function<ItemReply(std::span<const uint8_t> item)>;

// The subscriptions of one dispatcher. The latest subscriber of a kind gets its items.
class FrameSubscribers {
public:
    uint64_t add(FrameItem item, ItemHandler handler);
    void remove(FrameItem item, uint64_t id);
    // Shared, so a handler that ends its own subscription while it runs stays alive.
    std::shared_ptr<const ItemHandler> current(FrameItem item) const;

private:
    struct Entry {
        uint64_t id;
        std::shared_ptr<const ItemHandler> handler;
    };
    std::array<std::vector<Entry>, kFrameItemKinds> entries_;
    uint64_t nextId_ = 1;
};

// Keeps a subscription for as long as it lives; moving hands it on. It may outlive
// the dispatcher it came from.
class FrameSubscription {
public:
    FrameSubscription() = default;
    FrameSubscription(std::weak_ptr<FrameSubscribers> subscribers, FrameItem item, uint64_t id)
        : subscribers_(std::move(subscribers)), item_(item), id_(id) {}
    FrameSubscription(FrameSubscription&& other) noexcept { *this = std::move(other); }
    FrameSubscription& operator=(FrameSubscription&& other) noexcept;
    FrameSubscription(const FrameSubscription&) = delete;
    FrameSubscription& operator=(const FrameSubscription&) = delete;
    ~FrameSubscription() { reset(); }

    void reset();

private:
    std::weak_ptr<FrameSubscribers> subscribers_;
    FrameItem item_ = FrameItem::ScanColumn;
    uint64_t id_ = 0;
};

}  // namespace lyr
