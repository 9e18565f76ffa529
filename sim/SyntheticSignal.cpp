#include "sim/SyntheticSignal.h"

#include <cmath>
#include <numbers>

namespace lyr::sim {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr uint64_t kChirpPeriod = 65536;

// Peak of the sum of all components: 24-bit samples carry the low 18 bits only.
double Peak(int rateExponent)
{
    return rateExponent == 0 ? 120000.0 : 240000000.0;
}

// I = cos into channel b, Q = sin into channel a: a phase that grows is a positive
// frequency.
SamplePair Polar(double amplitude, double phase)
{
    return {.a = static_cast<int32_t>(std::lround(amplitude * std::sin(phase))),
            .b = static_cast<int32_t>(std::lround(amplitude * std::cos(phase)))};
}

SamplePair TwoTones(double peak, uint64_t n)
{
    const auto t = static_cast<double>(n);
    const SamplePair upper = Polar(peak * 2 / 3, kTwoPi * kUpperTone * t);
    const SamplePair lower = Polar(peak / 3, kTwoPi * kLowerTone * t);
    return {upper.a + lower.a, upper.b + lower.b};
}

SamplePair Chirp(double peak, uint64_t n)
{
    const auto t = static_cast<double>(n % kChirpPeriod);
    const double sweep = (kChirpTo - kChirpFrom) / static_cast<double>(kChirpPeriod);
    return Polar(peak, kTwoPi * (kChirpFrom * t + sweep * t * t / 2));
}
}  // namespace

SamplePair SignalSample(Signal signal, int rateExponent, uint64_t n)
{
    const double peak = Peak(rateExponent);
    return signal == Signal::TwoTones ? TwoTones(peak, n) : Chirp(peak, n);
}

}  // namespace lyr::sim
