#pragma once
// The I/Q signals the simulated recordings hold. Channel b (the decoder's SumB, which
// a decoded WAV holds in its left channel) is I and channel a is Q, so that a WAV read
// left = I shows the tones where they are placed below, and "Swap L/R" mirrors them.
// Sample n of a signal is a pure function of n, so any block of a recording can be
// made without the ones before it being kept.

#include <cstdint>

#include "sim/SampleEncoder.h"

namespace lyr::sim {

enum class Signal {
    TwoTones,  // kUpperTone (twice as loud) above the centre and kLowerTone below it
    Chirp,     // a tone rising from kChirpFrom to kChirpTo, again every 65536 samples
};

// Offsets from the centre in cycles per sample (times the sample rate: Hz).
inline constexpr double kUpperTone = 0.0131;
inline constexpr double kLowerTone = -0.0707;
inline constexpr double kChirpFrom = -0.2;
inline constexpr double kChirpTo = 0.2;

// Sample n at rate exponent e: within 18 bits at e = 0 (what a 24-bit sample keeps),
// within 29 bits above.
SamplePair SignalSample(Signal signal, int rateExponent, uint64_t n);

}  // namespace lyr::sim
