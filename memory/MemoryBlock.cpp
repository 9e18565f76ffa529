/*
 * Splits a 256-byte block into slot number and record view without copying; storeBlock() checks
 * the slot's range.
 */
#include "memory/MemoryBlock.h"

namespace lyr::memory {

std::optional<MemoryBlock> ParseMemoryBlock(std::span<const uint8_t> fromCodeWord)
{
    if (fromCodeWord.size() != kBlockBytes)
        return std::nullopt;
    const auto slotBytes = fromCodeWord.subspan<kBlockSlotOffset, 4>();
    // Bytes 05 01 00 00 give 5 + 256 = 261.
    uint32_t slot = 0;
    for (size_t i = 0; i < slotBytes.size(); ++i)
        slot |= static_cast<uint32_t>(slotBytes[i]) << (8 * i);
    return MemoryBlock{slot, fromCodeWord.subspan<kBlockRecordOffset, kBlockRecordBytes>()};
}

}  // namespace lyr::memory
