#include "recorder/SampleDecoder.h"

#include <bit>
#include <cstring>

namespace lyr::recorder {

namespace {

uint32_t LoadLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreLe64(uint8_t* out, uint64_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof value);
    } else {
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct Value {
    int32_t value;
    int bits;
};

// Reads values most significant bit first from a sub-block's little-endian words,
// through a 64-bit window whose unread bits sit at the top. A word is loaded only
// when a field needs bits from it, so the reader never touches a word beyond the
// last value it reads.
class BitReader {
public:
    explicit BitReader(const uint8_t* words)
        : next_(words)
    {
    }

    Value read()
    {
        need(6);
        const int f = static_cast<int>(window_ >> 58) & 31;
        const auto sign = static_cast<uint64_t>(static_cast<int64_t>(window_) >> 63);
        consume(6);
        const int lowBits = 31 - f;
        need(lowBits);
        const auto low = static_cast<uint32_t>((window_ >> 33) >> f);
        consume(lowBits);
        // m - s * 2^w: with s set, every bit from w up is one.
        return {static_cast<int32_t>(low | static_cast<uint32_t>(sign << lowBits)), 37 - f};
    }

private:
    // Callers ask for at most 31 bits, and a word is added only while fewer are
    // held, so one word always suffices and the window never overflows.
    void need(int bits)
    {
        if (count_ >= bits)
            return;
        window_ |= static_cast<uint64_t>(LoadLe32(next_)) << (32 - count_);
        next_ += 4;
        count_ += 32;
    }
    void consume(int bits)
    {
        window_ <<= bits;
        count_ -= bits;
    }

    uint64_t window_ = 0;
    int count_ = 0;  // unread bits at the top of window_
    const uint8_t* next_;
};

// A frame is stored as one 8-byte write. A 6-byte frame's two extra bytes are
// overwritten by the next frame or lie past the count returned; the output buffer
// is sized for 8-byte frames, so they stay inside it.
template <int SampleBytes>
void PutFrame(uint8_t* out, uint32_t first, uint32_t second)
{
    if constexpr (SampleBytes == 3) {
        constexpr uint32_t kLow24 = 0xFFFFFF;
        StoreLe64(out, ((first << 6) & kLow24) | static_cast<uint64_t>((second << 6) & kLow24) << 24);
    } else {
        StoreLe64(out, first | static_cast<uint64_t>(second) << 32);
    }
}

// Returns the end of the frames written.
template <int SampleBytes>
uint8_t* DecodeSubBlock(const uint8_t* words, int budgetBits, bool swap, uint8_t* out)
{
    BitReader reader(words);
    uint32_t sumA = 0;
    uint32_t sumB = 0;
    for (int budget = budgetBits; budget >= kPairStartBits; out += 2 * SampleBytes) {
        const Value a = reader.read();
        const Value b = reader.read();
        sumA += static_cast<uint32_t>(a.value);
        sumB += static_cast<uint32_t>(b.value);
        budget -= a.bits + b.bits;
        PutFrame<SampleBytes>(out, swap ? sumA : sumB, swap ? sumB : sumA);
    }
    return out;
}

template <int SampleBytes>
size_t DecodeSubBlocks(std::span<const uint8_t, kBlockBytes> block, RecordingFlags flags, bool swap, uint8_t* out)
{
    const int size = flags.subBlockBytes();
    uint8_t* end = out;
    for (int offset = 0; offset < kBlockBytes; offset += size)
        end = DecodeSubBlock<SampleBytes>(block.data() + offset, size * 8, swap, end);
    return static_cast<size_t>(end - out);
}

}  // namespace

size_t DecodeBlock(std::span<const uint8_t, kBlockBytes> block, RecordingFlags flags, bool swap,
                   std::span<uint8_t, kMaxDecodedBlockBytes> out)
{
    if (flags.bytesPerSample() == 3)
        return DecodeSubBlocks<3>(block, flags, swap, out.data());
    return DecodeSubBlocks<4>(block, flags, swap, out.data());
}

}  // namespace lyr::recorder
