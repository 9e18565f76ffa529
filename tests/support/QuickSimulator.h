#pragma once
// The in-process simulator as the lyrctl suites run it: on loopback, on a free port,
// clearing its memory in 20 ms instead of the device's seconds.

#include <gtest/gtest.h>

#include "sim/DeviceSimulator.h"

namespace lyr::test {

inline ::testing::AssertionResult StartQuickSimulator(sim::DeviceSimulator& sim)
{
    if (!sim.start(0))
        return ::testing::AssertionFailure() << "the simulator did not start";
    auto config = sim.config();
    config.clearingMs = 20;
    sim.setConfig(config);
    return ::testing::AssertionSuccess();
}

}  // namespace lyr::test
