#include "recorder/SampleDecoder.h"

#include <bit>
#include <cstring>

// The decoder's work is variable shifts. Where the processor has BMI2 (shlx, shrx,
// sarx: one instruction each, flags untouched) a copy compiled for it is chosen when
// the program loads; everything below DecodeBlock is inlined into it, so that each
// copy is compiled whole.
// ThreadSanitizer's runtime is not ready when the loader runs the copy's selector (the
// program crashes at start), so a build with it keeps the one baseline copy.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LYR_DECODER_THREAD_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LYR_DECODER_THREAD_SANITIZER
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && !defined(LYR_DECODER_THREAD_SANITIZER)
#define LYR_DECODER_CLONES __attribute__((target_clones("default", "bmi2")))
#else
#define LYR_DECODER_CLONES
#endif
#define LYR_DECODER_INLINE [[gnu::always_inline]] inline

namespace lyr::recorder {

namespace {

LYR_DECODER_INLINE uint32_t LoadLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

LYR_DECODER_INLINE void StoreLe64(uint8_t* out, uint64_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof value);
    } else {
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// One sub-block being decoded: its values read most significant bit first from
// little-endian words through a 64-bit window whose unread bits sit at the top, the
// bit budget left, the two sums and where the next frame goes. A word is loaded only
// when a field needs bits from it, so the reader never touches a word beyond the last
// value it reads.
//
// Kept as a local value by the loop that uses it: held in registers, not re-read
// from memory after every frame stored.
struct SubBlockDecoder {
    uint64_t window = 0;
    int count = 0;  // unread bits at the top of window
    int budget = 0;
    const uint8_t* next = nullptr;
    uint32_t sumA = 0;
    uint32_t sumB = 0;
    uint8_t* out = nullptr;

    LYR_DECODER_INLINE void start(const uint8_t* words, int budgetBits)
    {
        window = 0;
        count = 0;
        budget = budgetBits;
        next = words;
        sumA = 0;
        sumB = 0;
    }

    LYR_DECODER_INLINE bool canBeginPair() const { return budget >= kPairStartBits; }

    // One frame: value A, value B, the sums, the frame (B then A, or A then B when swapped).
    template <int SampleBytes>
    LYR_DECODER_INLINE void pair(bool swap)
    {
        sumA += read();
        sumB += read();
        putFrame<SampleBytes>(swap ? sumA : sumB, swap ? sumB : sumA);
    }

private:
    // Callers ask for at most 31 bits, and a word is added only while fewer are held,
    // so one word always suffices and the window never overflows.
    LYR_DECODER_INLINE void need(int bits)
    {
        if (count >= bits)
            return;
        window |= static_cast<uint64_t>(LoadLe32(next)) << (32 - count);
        next += 4;
        count += 32;
    }

    LYR_DECODER_INLINE void consume(int bits)
    {
        window <<= bits;
        count -= bits;
    }

    // m - s * 2^w as a 32-bit number: with s set, every bit from w up is one, which is
    // the sign bit shifted down arithmetically by f.
    LYR_DECODER_INLINE uint32_t read()
    {
        need(6);
        const int f = static_cast<int>(window >> 58) & 31;
        const auto sign = static_cast<int32_t>(static_cast<uint32_t>(window >> 32) & 0x80000000u);
        consume(6);
        need(31 - f);
        const auto low = static_cast<uint32_t>((window >> 33) >> f);
        consume(31 - f);
        budget -= 37 - f;
        return low | static_cast<uint32_t>(sign >> f);
    }

    // A frame is stored as one 8-byte write. A 6-byte frame's two extra bytes are
    // overwritten by the next frame or lie past the count returned; the output buffer
    // is sized for 8-byte frames, so they stay inside it.
    template <int SampleBytes>
    LYR_DECODER_INLINE void putFrame(uint32_t first, uint32_t second)
    {
        if constexpr (SampleBytes == 3) {
            constexpr uint32_t kLow24 = 0xFFFFFF;
            StoreLe64(out, ((first << 6) & kLow24) | static_cast<uint64_t>((second << 6) & kLow24) << 24);
        } else {
            StoreLe64(out, first | static_cast<uint64_t>(second) << 32);
        }
        out += 2 * SampleBytes;
    }
};

// Returns the number of bytes written.
template <int SampleBytes>
LYR_DECODER_INLINE size_t DecodeSubBlocks(std::span<const uint8_t, kBlockBytes> block, RecordingFlags flags, bool swap,
                                          uint8_t* out)
{
    const int size = flags.subBlockBytes();
    SubBlockDecoder decoder;
    decoder.out = out;
    for (int offset = 0; offset < kBlockBytes; offset += size) {
        decoder.start(block.data() + offset, size * 8);
        while (decoder.canBeginPair())
            decoder.pair<SampleBytes>(swap);
    }
    return static_cast<size_t>(decoder.out - out);
}

}  // namespace

LYR_DECODER_CLONES size_t DecodeBlock(std::span<const uint8_t, kBlockBytes> block, RecordingFlags flags, bool swap,
                                      std::span<uint8_t, kMaxDecodedBlockBytes> out)
{
    if (flags.bytesPerSample() == 3)
        return DecodeSubBlocks<3>(block, flags, swap, out.data());
    return DecodeSubBlocks<4>(block, flags, swap, out.data());
}

}  // namespace lyr::recorder
