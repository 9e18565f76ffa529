#pragma once
// The I/Q signals the simulated recordings hold: channel a is I, channel b is Q.
// Sample n of a signal is a pure function of n, so any block of a recording can be
// made without the ones before it being kept.

#include <cstdint>

#include "sim/SampleEncoder.h"

namespace lyr::sim {

enum class Signal {
    TwoTones,  // two complex tones, one above and one below the centre
    Chirp,     // a tone sweeping across the band, again every 65536 samples
};

// Sample n at rate exponent e: within 18 bits at e = 0 (what a 24-bit sample keeps),
// within 29 bits above.
SamplePair SignalSample(Signal signal, int rateExponent, uint64_t n);

}  // namespace lyr::sim
