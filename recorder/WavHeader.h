#pragma once
// The header in front of a decoded recording: integer PCM, two channels, 24-bit
// samples at e = 0 and 32-bit samples above, 40960 * 2^e frames per second.
//
// A download writes a provisional header first and patches its sizes in place once
// the output is complete, so the samples are never moved. A recording that cannot
// outgrow the 32-bit size fields gets the plain 44-byte form. One that might (the
// decoder's largest output for its UnitsTotal is beyond them) gets an 80-byte
// header from the start: 'RIFF' with a 28-byte 'JUNK' chunk where the 'ds64' chunk
// goes. When the output did outgrow the 32-bit sizes, 'RIFF' becomes 'RF64' and
// 'JUNK' becomes 'ds64' with the 64-bit sizes, the 32-bit fields set to 0xFFFFFFFF;
// otherwise it stays a plain WAV file that every reader takes.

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

// True when the decoded samples of a recording of `unitsTotal` 256-byte units might
// need the RF64 form: every block at the decoder's most frames.
bool MayNeedRf64(int rateExponent, uint64_t unitsTotal);

// The 80-byte form before any sample: RIFF size as in the 44-byte form, a 'JUNK'
// chunk holding the room of 'ds64', data size 0.
Rf64Header ProvisionalLongHeader(int rateExponent, uint64_t unitsTotal);

// The finished 80-byte form: RF64 when `dataBytes` do not fit the 32-bit sizes
// behind an 80-byte header, 'RIFF' with its 'JUNK' chunk when they do.
Rf64Header FinalLongHeader(int rateExponent, uint64_t dataBytes);

}  // namespace lyr::recorder
