/*
 * Each item kind has its own list of handlers in order of arrival, and the last one gets the
 * items, so removing it hands them back to the one before.
 */
#include "link/FrameItems.h"

#include <algorithm>
#include <utility>

namespace lyr {

uint64_t FrameSubscribers::add(FrameItem item, ItemHandler handler)
{
    // Ids start at 1, as 0 marks a subscription that holds nothing.
    const uint64_t id = nextId_++;
    entries_[static_cast<size_t>(item)].push_back({id, std::make_shared<const ItemHandler>(std::move(handler))});
    return id;
}

void FrameSubscribers::remove(FrameItem item, uint64_t id)
{
    auto& list = entries_[static_cast<size_t>(item)];
    std::erase_if(list, [id](const Entry& entry) { return entry.id == id; });
}

std::shared_ptr<const ItemHandler> FrameSubscribers::current(FrameItem item) const
{
    const auto& list = entries_[static_cast<size_t>(item)];
    return list.empty() ? nullptr : list.back().handler;
}

FrameSubscription& FrameSubscription::operator=(FrameSubscription&& other) noexcept
{
    if (this != &other) {
        reset();
        subscribers_ = std::move(other.subscribers_);
        item_ = other.item_;
        // An id of 0 keeps the moved-from object's destructor from removing the entry.
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void FrameSubscription::reset()
{
    if (id_ == 0)
        return;
    if (const auto subscribers = subscribers_.lock())
        subscribers->remove(item_, id_);
    id_ = 0;
    subscribers_.reset();
}

}  // namespace lyr
