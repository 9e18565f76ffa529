#pragma once
// Frame encoding for what the simulated device writes: a 32-bit little-endian total
// length (prefix included) followed by the payload of 32-bit little-endian words.

#include <cstdint>
#include <span>
#include <vector>

namespace lyr::sim {

// No size checks on purpose: tests build bad frames with it too.
std::vector<uint8_t> EncodeFrame(const std::vector<uint8_t>& payload);

// The 4 little-endian bytes of one device word.
std::vector<uint8_t> Word(uint32_t w);

// Reads a little-endian 32-bit number; the caller guarantees 4 bytes at `bytes`.
uint32_t ReadLe32(std::span<const uint8_t> bytes);

}  // namespace lyr::sim
