/*
 * Scales designed intervals by one process-wide atomic factor, read afresh at each call.
 */
#include "link/Timing.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lyr::timing {

namespace {
std::atomic<double> g_scale{1.0};
}

void setTimingScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

double timingScale() { return g_scale.load(); }

int ms(int designedMs)
{
    const double scaled = std::round(designedMs * g_scale.load());
    // 111 ms at scale 0.001 rounds to 0 and becomes 1.
    return std::max(1, static_cast<int>(scaled));
}

}  // namespace lyr::timing
