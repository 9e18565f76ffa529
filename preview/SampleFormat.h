#pragma once
// How the I/Q samples of a file are stored, and their conversion to complex floats
// scaled to full scale 1.0. Every form this program reads puts I first in a frame: a
// two-channel WAV file holds I left and Q right, as SigMF holds I before Q.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lyr::preview {

struct SampleFormat {
    enum class Type { Int16, Int24, Int32, Float32 };
    Type type = Type::Int32;

    int sampleBytes() const;
    int frameBytes() const { return 2 * sampleBytes(); }
};

// Converts whole frames from `bytes` (little-endian) into `out`; returns the frames
// converted: as many as both hold.
size_t ConvertFrames(const SampleFormat& format, std::span<const uint8_t> bytes, std::span<std::complex<float>> out);

}  // namespace lyr::preview
