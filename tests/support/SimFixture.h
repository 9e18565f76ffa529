#pragma once
// A Session (no window) connected to an in-process simulator on loopback.

#include <gtest/gtest.h>
#include <memory>

#include "link/Session.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompt.h"

namespace lyr::test {

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start(0));
        session = std::make_unique<Session>(prompt);
        session->setDeviceAddress(QStringLiteral("127.0.0.1"), sim.port());
    }
    void TearDown() override
    {
        session.reset();
        sim.stop();
    }
    // Connects as "Find WLAN Connection" does.
    void connectSession()
    {
        ASSERT_TRUE(session->MI_WLANClick());
        ASSERT_TRUE(sim.waitForConnection(1, 2000));
    }

    sim::DeviceSimulator sim;
    ScriptedPrompt prompt;
    std::unique_ptr<Session> session;
};

}  // namespace lyr::test
