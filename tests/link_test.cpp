// The receive thread against the simulator over real loopback TCP: framing, recovery
// and reconnects, and the connection manager's rules.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "link/Protocol.h"
#include "sim/Frame.h"
#include "tests/support/SimFixture.h"

namespace lyr::test {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t> payloadOf(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed * 31 + i);
    return bytes;
}

class LinkTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        session->frameWindow().setProcedure([this](const ReceivedFrame& frame) { received.push_back(frame.payload); });
        connectSession();
    }
    bool waitForFrames(size_t count) { return waitUntil([&] { return received.size() >= count; }); }

    Frames received;
};

TEST_F(LinkTest, FramesSplitAtOddSizesArriveWholeAndInOrder)
{
    sim.setChunkDelay(std::chrono::microseconds(50));
    sim.setChunkSizes({1, 3, 2, 7, 5});
    const Frames sent = {payloadOf(4, 1), payloadOf(8200, 2), payloadOf(13, 3), payloadOf(484, 4)};
    for (const auto& payload : sent)
        ASSERT_TRUE(sim.sendFrame(payload));
    ASSERT_TRUE(waitForFrames(sent.size()));
    EXPECT_EQ(received, sent);
}

TEST_F(LinkTest, RandomSplitsOfManyFramesInOneWrite)
{
    sim.setChunkDelay(std::chrono::microseconds(50));
    sim.setRandomChunks(7, 97);
    Frames sent;
    for (int i = 0; i < 16; ++i)
        sent.push_back(payloadOf(4100, uint8_t(i)));
    ASSERT_TRUE(sim.sendFrames(sent));
    ASSERT_TRUE(waitForFrames(sent.size()));
    EXPECT_EQ(received, sent);
}

// A bad length puts the stream out of step: the link is dropped and made again,
// and frames sent on the new connection arrive.
TEST_F(LinkTest, BadLengthDropsTheConnectionAndTheLinkRecovers)
{
    for (uint32_t bad : {7u, 8205u}) {
        const int connections = sim.connectionCount();
        std::vector<uint8_t> bytes = sim::Word(bad);
        bytes.resize(bytes.size() + 12, 0x55);
        ASSERT_TRUE(sim.sendRaw(bytes));
        ASSERT_TRUE(sim.waitForConnection(connections + 1, 3000)) << bad;
        ASSERT_TRUE(waitUntil([&] { return session->wlanTicked(); }));
        const auto good = payloadOf(12, uint8_t(bad));
        ASSERT_TRUE(sim.sendFrame(good));
        ASSERT_TRUE(waitForFrames(1));
        EXPECT_EQ(received.back(), good);
        received.clear();
    }
}

TEST_F(LinkTest, ReconnectsAfterThePeerCloses)
{
    sim.closeConnection();
    ASSERT_TRUE(sim.waitForConnection(2, 3000));
    ASSERT_TRUE(waitUntil([&] { return session->wlanTicked(); }));
    ASSERT_TRUE(sim.sendFrame(payloadOf(8, 5)));
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(received[0], payloadOf(8, 5));
    EXPECT_EQ(session->link().receiveThreadsCreated(), 1);
}

// "Find WLAN Connection" while the link is up: the indicator is cleared and set
// again at once, and the thread is reused.
TEST_F(LinkTest, FindConnectionWhileUpReusesTheThread)
{
    session->setVersionText(QStringLiteral("LAN V03; LYR0001 V00A"));
    EXPECT_TRUE(session->MI_WLANClick());
    EXPECT_TRUE(session->wlanTicked());
    EXPECT_TRUE(session->versionText().isEmpty());
    EXPECT_EQ(session->link().receiveThreadsCreated(), 1);
    EXPECT_EQ(sim.connectionCount(), 1);
}

// A failed send switches the link off: it stays down, even with the device back,
// until "Find WLAN Connection".
TEST_F(LinkTest, FailedSendSwitchesTheLinkOff)
{
    sim.stop();
    ASSERT_TRUE(waitUntil([&] { return !session->wlanTicked(); }));
    // The indicator went down by the disconnect; tick it as if the drop were unseen,
    // so the write itself has to fail.
    session->setWlanTicked(true);
    int result = 0;
    for (int attempt = 0; attempt < 50 && result == 0; ++attempt)
        result = session->SendCommand({CMD_IDENTIFY});
    ASSERT_EQ(result, 1);
    EXPECT_EQ(prompt.messages, QStringList{QString::fromLatin1(text::AccessPointNotFound)});
    EXPECT_FALSE(session->wlanTicked());
    EXPECT_FALSE(session->link().LinkEnabled.load());
    EXPECT_EQ(session->ReplyCode, NACK_RX_Time);

    ASSERT_TRUE(sim.start(sim.port()));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->wlanTicked());
    EXPECT_TRUE(session->MI_WLANClick());
}

TEST(LinkWithoutDevice, FindConnectionReturnsAfterItsWaitWithoutAMessage)
{
    ScriptedPrompt prompt;
    Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), 1);  // nothing listens on port 1
    EXPECT_FALSE(session.firstConnection());
    EXPECT_EQ(session.link().receiveThreadsCreated(), 0);
    EXPECT_FALSE(session.MI_WLANClick());
    EXPECT_FALSE(session.MI_WLANClick());
    EXPECT_FALSE(session.wlanTicked());
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(session.link().receiveThreadsCreated(), 1);
    EXPECT_TRUE(session.link().LinkEnabled.load());
}

// The background attempts go on after "Find WLAN Connection" gave up: a device that
// appears later is connected and ticks the indicator, without an automatic Synchronize.
TEST(LinkWithoutDevice, LaterDeviceIsFoundInTheBackground)
{
    sim::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(0));
    const uint16_t port = sim.port();
    sim.stop();
    ScriptedPrompt prompt;
    Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(session.MI_WLANClick());
    ASSERT_TRUE(sim.start(port));
    QSignalSpy connectionsMade(&session, &Session::connectionMade);
    ASSERT_TRUE(waitUntil([&] { return session.wlanTicked(); }));
    EXPECT_EQ(connectionsMade.count(), 0) << "no automatic Synchronize";
}

}  // namespace
}  // namespace lyr::test
