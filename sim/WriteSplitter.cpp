/*
 * Cuts a write length into chunk sizes. One of the use methods picks the mode, and plan() then
 * draws from nextChunk() until the total is used up, trimming the last chunk to what is left. List
 * position and random generator carry over between calls, so equal totals can give different
 * plans.
 */
#include "sim/WriteSplitter.h"

#include <algorithm>

namespace lyr::sim {

void WriteSplitter::useWholeWrites()
{
    mode_ = Mode::Whole;
}

void WriteSplitter::useSizes(std::vector<size_t> sizes)
{
    sizes_ = std::move(sizes);
    nextSize_ = 0;
    mode_ = sizes_.empty() ? Mode::Whole : Mode::Sizes;
}

void WriteSplitter::useRandom(unsigned seed, size_t maxChunk)
{
    random_.seed(seed);
    maxChunk_ = std::max<size_t>(1, maxChunk);
    mode_ = Mode::Random;
}

std::vector<size_t> WriteSplitter::plan(size_t total)
{
    if (mode_ == Mode::Whole)
        return total > 0 ? std::vector<size_t>{total} : std::vector<size_t>{};
    std::vector<size_t> chunks;
    for (size_t left = total; left > 0;) {
        const size_t chunk = std::min(left, nextChunk());
        chunks.push_back(chunk);
        left -= chunk;
    }
    return chunks;
}

size_t WriteSplitter::nextChunk()
{
    if (mode_ == Mode::Random)
        return std::uniform_int_distribution<size_t>(1, maxChunk_)(random_);
    const size_t size = sizes_[nextSize_];
    nextSize_ = (nextSize_ + 1) % sizes_.size();
    // A chunk of 0 would keep plan() looping forever.
    return std::max<size_t>(1, size);
}

}  // namespace lyr::sim
