// The sample decoder on arbitrary blocks with every flags byte and both channel
// orders: the output fits the documented buffer, comes in whole frames, agrees byte
// for byte with a plain bit-at-a-time decoding written here, and swapping only
// exchanges the two samples of each frame. The block and the output buffer are
// allocated at their exact sizes, so any access beyond them is caught.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "recorder/SampleDecoder.h"

namespace {

using lyr::fuzz::Require;
constexpr auto kBlockBytes = static_cast<size_t>(lyr::recorder::kBlockBytes);
using lyr::recorder::kMaxDecodedBlockBytes;
using lyr::recorder::RecordingFlags;

constexpr uint8_t kUntouched = 0xA5;

// Bit i of a sub-block: words little-endian, bits from 31 down.
class SlowBits {
public:
    SlowBits(const std::vector<uint8_t>& block, size_t start, size_t bits)
        : block_(block), start_(start), bits_(bits)
    {
    }
    uint32_t take(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            Require(at_ < bits_, "reference reads inside its sub-block");
            const size_t word = start_ + at_ / 32 * 4;
            const uint32_t bits = block_[word] | block_[word + 1] << 8 | block_[word + 2] << 16 | uint32_t{block_[word + 3]} << 24;
            value = value << 1 | ((bits >> (31 - at_ % 32)) & 1);
            ++at_;
        }
        return value;
    }

private:
    const std::vector<uint8_t>& block_;
    size_t start_;
    size_t bits_;
    size_t at_ = 0;
};

void Append(std::vector<uint8_t>& out, uint32_t sum, int bytes)
{
    const uint32_t sample = bytes == 3 ? sum << 6 : sum;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(sample >> (8 * i)));
}

std::vector<uint8_t> Reference(const std::vector<uint8_t>& block, RecordingFlags flags, bool swap)
{
    std::vector<uint8_t> out;
    const size_t size = flags.sixteenSubBlocks() ? 256 : (flags.value & 1) ? 2048 : 4096;
    for (size_t start = 0; start < kBlockBytes; start += size) {
        SlowBits bits(block, start, size * 8);
        uint32_t sums[2] = {0, 0};
        int toggle = 0;
        for (int64_t budget = static_cast<int64_t>(size * 8); budget >= 74 || toggle == 1;) {
            const uint32_t sign = bits.take(1);
            const int f = static_cast<int>(bits.take(5));
            const int width = 31 - f;
            const uint32_t low = bits.take(width);
            sums[toggle] += low - (sign << width);
            if (toggle == 1) {
                Append(out, sums[swap ? 0 : 1], flags.bytesPerSample());
                Append(out, sums[swap ? 1 : 0], flags.bytesPerSample());
            }
            toggle = 1 - toggle;
            budget -= 37 - f;
        }
    }
    return out;
}

// Decodes into a buffer of exactly the documented size, checking what lies past
// the bytes reported. A 6-byte frame is stored with an 8-byte write, so the two bytes
// after the last frame may hold zeros.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& block, RecordingFlags flags, bool swap)
{
    std::vector<uint8_t> out(kMaxDecodedBlockBytes, kUntouched);
    const size_t written = lyr::recorder::DecodeBlock(std::span<const uint8_t, kBlockBytes>(block.data(), kBlockBytes), flags, swap,
                                                      std::span<uint8_t, kMaxDecodedBlockBytes>(out.data(), kMaxDecodedBlockBytes));
    Require(written <= kMaxDecodedBlockBytes, "output within the documented maximum");
    Require(written % (2 * static_cast<size_t>(flags.bytesPerSample())) == 0, "whole frames");
    const size_t slack = flags.bytesPerSample() == 3 ? std::min<size_t>(2, out.size() - written) : 0;
    Require(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(written + slack), out.end(),
                        [](uint8_t byte) { return byte == kUntouched; }),
            "nothing written past the bytes reported");
    out.resize(written);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const RecordingFlags flags{data[0]};
    std::vector<uint8_t> block(kBlockBytes, 0);
    std::copy_n(data + 1, std::min(size - 1, kBlockBytes), block.begin());

    const std::vector<uint8_t> plain = Decode(block, flags, false);
    const std::vector<uint8_t> swapped = Decode(block, flags, true);
    Require(plain == Reference(block, flags, false), "decoder agrees with the bit-at-a-time reference");

    const size_t sample = static_cast<size_t>(flags.bytesPerSample());
    Require(swapped.size() == plain.size(), "swapping keeps the size");
    for (size_t frame = 0; frame < plain.size(); frame += 2 * sample) {
        Require(std::equal(plain.begin() + static_cast<std::ptrdiff_t>(frame), plain.begin() + static_cast<std::ptrdiff_t>(frame + sample),
                           swapped.begin() + static_cast<std::ptrdiff_t>(frame + sample)),
                "swapping exchanges the samples of a frame");
        Require(std::equal(plain.begin() + static_cast<std::ptrdiff_t>(frame + sample), plain.begin() + static_cast<std::ptrdiff_t>(frame + 2 * sample),
                           swapped.begin() + static_cast<std::ptrdiff_t>(frame)),
                "swapping exchanges the samples of a frame");
    }
    return 0;
}
