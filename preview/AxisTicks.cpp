#include "preview/AxisTicks.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

namespace lyr::preview {

namespace {

// Tick indices stay well inside the integers a double holds exactly, so every
// index gives its own value.
constexpr double kLargestIndex = 0x1p50;
// Labels beyond this many units would be too long to read.
constexpr double kLargestLabel = 1e15;
constexpr double kMostDecimals = 9;

}  // namespace

double RoundStep(double span, int wanted)
{
    const double raw = span / std::max(wanted, 1);
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : std::array{1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw)
            return factor * magnitude;
    }
    return 10 * magnitude;
}

double StepForAbout(double span, int wanted)
{
    wanted = std::max(wanted, 1);
    const double raw = span / std::max(wanted - 1, 1);
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double best = 1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The nearest round steps lie within a decade either way of the raw one; ticks
    // are compared by ratio, so 3 and 7 are as far from 5 as they look.
    for (const double decade : std::array{0.1, 1.0, 10.0}) {
        for (const double factor : std::array{1.0, 2.0, 5.0}) {
            const double step = factor * magnitude * decade;
            if (!(step > 0) || !std::isfinite(step))
                continue;
            const double ticks = std::floor(span / step + 1e-9) + 1;
            const double distance = std::abs(std::log(ticks / wanted));
            if (distance < bestDistance) {
                best = step;
                bestDistance = distance;
            }
        }
    }
    return best;
}

std::vector<Tick> TicksBetween(double from, double to, double step, double unit, const QString& suffix, bool withSign)
{
    std::vector<Tick> ticks;
    if (!(step > 0) || !(unit > 0) || !(to >= from) || !std::isfinite(from) || !std::isfinite(to))
        return ticks;
    // A value a rounding error away from a multiple counts as on it.
    const auto slack = [](double steps) { return std::max(1e-9, std::abs(steps) * 8 * DBL_EPSILON); };
    const double first = std::ceil(from / step - slack(from / step));
    const double last = std::floor(to / step + slack(to / step));
    const double largest = std::max(std::abs(first), std::abs(last));
    if (!(largest <= kLargestIndex) || !(largest * step / unit <= kLargestLabel) || last - first >= kMostTicks)
        return ticks;
    // Enough decimals that one step shows; a step finer than the most decimals gets
    // no labels rather than labels that all read the same.
    const double decimalsNeeded = -std::floor(std::log10(step / unit) + 1e-9);
    if (!(decimalsNeeded <= kMostDecimals))
        return ticks;
    const int decimals = std::max(static_cast<int>(decimalsNeeded), 0);
    const auto count = static_cast<int>(last - first) + 1;
    for (int i = 0; i < count; ++i) {
        const double value = (first + i) * step;
        const double shown = std::abs(value / unit) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value / unit;
        QString label = QString::number(shown, 'f', decimals);
        if (withSign && shown > 0)
            label.prepend(u'+');
        ticks.push_back({value, label + suffix});
    }
    return ticks;
}

}  // namespace lyr::preview
