#pragma once
// How the I/Q samples of a file are stored, and their conversion to complex floats
// scaled to full scale 1.0.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lyr::preview {

struct SampleFormat {
    enum class Type { Int16, Int24, Int32, Float32 };
    Type type = Type::Int32;
    // This program's WAV files hold Q in the first channel and I in the second, as
    // the device's decoder writes them; SigMF puts I first.
    bool iFirst = true;

    int sampleBytes() const;
    int frameBytes() const { return 2 * sampleBytes(); }
};

// Converts whole frames from `bytes` (little-endian) into `out`; returns the frames
// converted: as many as both hold.
size_t ConvertFrames(const SampleFormat& format, std::span<const uint8_t> bytes, std::span<std::complex<float>> out);

}  // namespace lyr::preview
