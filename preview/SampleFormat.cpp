#include "preview/SampleFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lyr::preview {

namespace {

// One sample as a float, full scale 1.0. The wider types are read into the top of
// an int32, so one scale fits them all.
template <SampleFormat::Type T>
float Sample(const uint8_t* p)
{
    constexpr float kInt32Scale = 1.0f / 2147483648.0f;
    if constexpr (T == SampleFormat::Type::Int16) {
        // The cast to int16_t restores the sign: bytes 00 80 make 32768, which becomes -32768 and
        // so -1.0.
        return static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8)) * (1.0f / 32768.0f);
    } else if constexpr (T == SampleFormat::Type::Int24) {
        // Shifting the three bytes up puts their sign bit in bit 31, so no separate sign extension
        // is needed: 00 00 40 becomes 0x40000000, which is 0.5.
        const auto top = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                         static_cast<uint32_t>(p[2]) << 24;
        return static_cast<float>(static_cast<int32_t>(top)) * kInt32Scale;
    } else if constexpr (T == SampleFormat::Type::Int32) {
        // Joining single bytes needs no alignment and does not depend on the host's byte order.
        const auto word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        return static_cast<float>(static_cast<int32_t>(word)) * kInt32Scale;
    } else {
        const auto word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        // Floats pass through unscaled, so values beyond 1.0 or NaN reach the caller.
        return std::bit_cast<float>(word);
    }
}

template <SampleFormat::Type T, int SampleBytes>
size_t Convert(const uint8_t* bytes, size_t frames, std::complex<float>* out)
{
    for (size_t n = 0; n < frames; ++n) {
        const uint8_t* frame = bytes + n * 2 * SampleBytes;
        out[n] = {Sample<T>(frame), Sample<T>(frame + SampleBytes)};
    }
    return frames;
}

}  // namespace

int SampleFormat::sampleBytes() const
{
    switch (type) {
    case Type::Int16: return 2;
    case Type::Int24: return 3;
    case Type::Int32:
    case Type::Float32: return 4;
    }
    return 4;
}

size_t ConvertFrames(const SampleFormat& format, std::span<const uint8_t> bytes, std::span<std::complex<float>> out)
{
    // A trailing partial frame is ignored. The sizes given to Convert() below must agree with
    // sampleBytes(), or this limit no longer protects the reads.
    const size_t frames = std::min(bytes.size() / static_cast<size_t>(format.frameBytes()), out.size());
    switch (format.type) {
    case SampleFormat::Type::Int16:
        return Convert<SampleFormat::Type::Int16, 2>(bytes.data(), frames, out.data());
    case SampleFormat::Type::Int24:
        return Convert<SampleFormat::Type::Int24, 3>(bytes.data(), frames, out.data());
    case SampleFormat::Type::Int32:
        return Convert<SampleFormat::Type::Int32, 4>(bytes.data(), frames, out.data());
    case SampleFormat::Type::Float32:
        return Convert<SampleFormat::Type::Float32, 4>(bytes.data(), frames, out.data());
    }
    return 0;
}

}  // namespace lyr::preview
