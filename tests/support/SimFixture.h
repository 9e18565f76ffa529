#pragma once
// A Session (no window) connected to an in-process simulator on loopback.

#include <gtest/gtest.h>
#include <memory>

#include "link/Session.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/EventWait.h"
#include "tests/support/Finish.h"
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
        ASSERT_TRUE(Finish(session->findConnection()));
        ASSERT_TRUE(sim.waitForConnection(1, 2000));
    }

    // Everything the program has written since the simulator's last clear: the stream
    // is closed off with a byte no command starts with and read up to it. Only for
    // runs that leave the simulator reading commands.
    std::vector<uint8_t> writtenSoFar()
    {
        constexpr uint8_t fence = 0x7E;
        EXPECT_TRUE(session->link().write(&fence, 1));
        EXPECT_TRUE(waitUntil([&] {
            const auto received = sim.received();
            return !received.empty() && received.back() == fence;
        }));
        auto received = sim.received();
        if (!received.empty())
            received.pop_back();
        return received;
    }

    sim::DeviceSimulator sim;
    ScriptedPrompt prompt;
    std::unique_ptr<Session> session;
};

}  // namespace lyr::test
