/*
 * Bytes enter at end_ and are read from head_; a frame split over several reads is resumed through
 * expected_, its payload length once the prefix is consumed.
 */
#include "link/FrameSplitter.h"

#include <algorithm>
#include <cstring>

#include "link/Protocol.h"

namespace lyr {

void FrameSplitter::append(const uint8_t* data, size_t count)
{
    const auto room = appendSpace(count);
    if (count > 0)
        std::memcpy(room.data(), data, count);
    commit(count);
}

std::span<uint8_t> FrameSplitter::appendSpace(size_t count)
{
    makeRoom(count);
    // The span points into input_, so a later call that grows the buffer invalidates it.
    return std::span(input_).subspan(end_, count);
}

void FrameSplitter::commit(size_t received)
{
    end_ = std::min(end_ + received, input_.size());
}

// Unread bytes move to the front before the buffer grows; it grows (and is zeroed)
// only when a read asks for more room than it ever had.
void FrameSplitter::makeRoom(size_t count)
{
    if (input_.size() - end_ >= count)
        return;
    // With 100 bytes of room, head_ 60 and end_ 90, a request for 50 moves 30 bytes down and
    // leaves 70 free, so nothing grows.
    if (head_ > 0) {
        std::memmove(input_.data(), input_.data() + head_, end_ - head_);
        end_ -= head_;
        head_ = 0;
    }
    if (input_.size() - end_ < count)
        input_.resize(end_ + count);
}

FrameSplitter::Status FrameSplitter::takeFrames(std::vector<std::vector<uint8_t>>& frames)
{
    Status status = Status::Ok;
    for (;;) {
        if (expected_ == 0) {
            if (buffered() < 4)
                break;
            const uint8_t* p = input_.data() + head_;
            const uint32_t total = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                   | uint32_t(p[3]) << 24;
            if (total < kMinFrameTotal || total > kMaxFrameTotal) {
                // head_ stays on the bad prefix, so a further call stops here again until reset().
                badLength_ = total;
                status = Status::BadLength;
                break;
            }
            head_ += 4;
            // A total of 12 leaves 8 payload bytes to wait for.
            expected_ = total - 4;
        }
        if (buffered() < expected_)
            break;
        const auto first = input_.begin() + static_cast<std::ptrdiff_t>(head_);
        frames.emplace_back(first, first + expected_);
        head_ += expected_;
        expected_ = 0;
    }
    compact();
    return status;
}

void FrameSplitter::reset()
{
    head_ = 0;
    end_ = 0;
    expected_ = 0;
}

void FrameSplitter::compact()
{
    // Rewinding an emptied buffer spares the next makeRoom() a memmove.
    if (head_ == end_) {
        head_ = 0;
        end_ = 0;
    }
}

}  // namespace lyr
