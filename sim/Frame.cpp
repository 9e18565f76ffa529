/*
 * Builds the little-endian words and length-prefixed frames the simulated device writes, and reads
 * a word back through the link code's own reader.
 */
#include "sim/Frame.h"

#include "link/Protocol.h"

namespace lyr::sim {

namespace {
void AppendLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}
}  // namespace

std::vector<uint8_t> EncodeFrame(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + 4);
    // The length counts its own 4 bytes: an 8-byte payload gets 12, written as 0C 00 00 00.
    AppendLe32(frame, static_cast<uint32_t>(payload.size() + 4));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::vector<uint8_t> Word(uint32_t w)
{
    std::vector<uint8_t> bytes;
    AppendLe32(bytes, w);
    return bytes;
}

uint32_t ReadLe32(std::span<const uint8_t> bytes)
{
    return lyr::ReadLe32(bytes, 0);
}

}  // namespace lyr::sim
