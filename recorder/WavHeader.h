#pragma once
// The header in front of a decoded recording: integer PCM, two channels, 24-bit
// samples at e = 0 and 32-bit samples above, 40960 * 2^e frames per second.
//
// A download writes the 44-byte form with provisional sizes first and its final
// sizes once the output is complete. Output beyond what the 32-bit size fields can
// carry gets the RF64 form instead: 'RF64' with a 'ds64' chunk holding the 64-bit
// sizes, the 32-bit fields set to 0xFFFFFFFF.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lyr::recorder {

inline constexpr size_t kWavHeaderBytes = 44;
inline constexpr size_t kRf64HeaderBytes = 80;

using WavHeader = std::array<uint8_t, kWavHeaderBytes>;
using Rf64Header = std::array<uint8_t, kRf64HeaderBytes>;

// Before any sample: RIFF size UnitsTotal * 256 + 36, data size 0. A RIFF size
// beyond 32 bits is written as 0xFFFFFFFF, the final header replaces it anyway.
WavHeader ProvisionalWavHeader(int rateExponent, uint64_t unitsTotal);

// True when a header for `dataBytes` of samples needs the RF64 form.
bool NeedsRf64(uint64_t dataBytes);

// The finished 44-byte header: RIFF size dataBytes + 36, data size dataBytes.
// Only for sizes where NeedsRf64() is false.
WavHeader FinalWavHeader(int rateExponent, uint64_t dataBytes);

// The finished RF64 header for `dataBytes` of samples following it.
Rf64Header FinalRf64Header(int rateExponent, uint64_t dataBytes);

}  // namespace lyr::recorder
