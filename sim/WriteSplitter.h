#pragma once
// Plans how one write is cut into chunks, so the receiving side meets frames that
// arrive in odd pieces: a fixed list of chunk sizes cycled through (the position
// carries on from one write to the next), seeded random sizes, or the whole write.

#include <cstddef>
#include <random>
#include <vector>

namespace lyr::sim {

class WriteSplitter {
public:
    void useWholeWrites();
    void useSizes(std::vector<size_t> sizes);  // empty = whole writes; a 0 counts as 1
    void useRandom(unsigned seed, size_t maxChunk);

    std::vector<size_t> plan(size_t total);  // chunk sizes that add up to total

private:
    size_t nextChunk();

    enum class Mode { Whole, Sizes, Random } mode_ = Mode::Whole;
    std::vector<size_t> sizes_;
    size_t nextSize_ = 0;
    std::mt19937 random_;
    size_t maxChunk_ = 1;
};

}  // namespace lyr::sim
