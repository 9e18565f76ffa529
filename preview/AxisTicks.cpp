#include "preview/AxisTicks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lyr::preview {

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

std::vector<Tick> TicksBetween(double from, double to, double step, double unit, const QString& suffix, bool withSign)
{
    std::vector<Tick> ticks;
    if (!(step > 0) || !(to >= from) || (to - from) / step > 1000)
        return ticks;
    // Enough decimals that one step shows.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step / unit) + 1e-9)), 0, 9);
    for (double k = std::ceil(from / step - 1e-9); k * step <= to + step * 1e-9; k += 1) {
        const double value = k * step;
        const double shown = std::abs(value / unit) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value / unit;
        QString label = QString::number(shown, 'f', decimals);
        if (withSign && shown > 0)
            label.prepend(u'+');
        ticks.push_back({value, label + suffix});
    }
    return ticks;
}

}  // namespace lyr::preview
