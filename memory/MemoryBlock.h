#pragma once
// A memory block from the device, counted from its code word: the code word, the slot
// number (32-bit little-endian) and the first 248 bytes of that slot's record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "link/Protocol.h"

namespace lyr::memory {

inline constexpr size_t kBlockBytes = kMemBlockBytes;
inline constexpr size_t kBlockSlotOffset = 4;
inline constexpr size_t kBlockRecordOffset = 8;
inline constexpr size_t kBlockRecordBytes = kBlockBytes - kBlockRecordOffset;  // 248

// A view into the frame it was parsed from; valid while that frame is.
struct MemoryBlock {
    uint32_t slot = 0;  // as the device names it, not yet checked against 1..63
    std::span<const uint8_t, kBlockRecordBytes> record;
};

// Only a block of exactly 256 bytes from its code word on is accepted.
std::optional<MemoryBlock> ParseMemoryBlock(std::span<const uint8_t> fromCodeWord);

}  // namespace lyr::memory
