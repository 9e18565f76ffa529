#include "link/FrameSplitter.h"

#include "link/Protocol.h"

namespace lyr {

void FrameSplitter::append(const uint8_t* data, size_t count)
{
    input_.insert(input_.end(), data, data + count);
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
                badLength_ = total;
                status = Status::BadLength;
                break;
            }
            head_ += 4;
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
    input_.clear();
    head_ = 0;
    expected_ = 0;
}

void FrameSplitter::compact()
{
    if (head_ == input_.size()) {
        input_.clear();
        head_ = 0;
    } else if (head_ > 64 * 1024 && head_ * 2 > input_.size()) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

}  // namespace lyr
