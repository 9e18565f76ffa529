// The link against the simulator over real loopback TCP: framing, recovery and
// reconnects, and the connection manager's rules.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <sys/socket.h>

#include "link/Link.h"
#include "link/Operation.h"
#include "link/Protocol.h"
#include "sim/Frame.h"
#include "tests/support/Finish.h"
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

// What the link hands on, in order: frames, and "end" for the end of a connection.
class RecordingListener : public LinkListener {
public:
    void frameReceived(uint64_t connection, std::vector<uint8_t> payload) override
    {
        connections.push_back(connection);
        received.push_back(std::move(payload));
    }
    void connectionEnded(uint64_t connection, const QString&) override
    {
        connections.push_back(connection);
        received.push_back(kEnd);
    }
    void receivedAll() override {}

    static inline const std::vector<uint8_t> kEnd = {'e', 'n', 'd'};
    Frames received;
    std::vector<uint64_t> connections;
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start(0));
        ClientSettings settings;
        settings.port = sim.port();
        link.setTemplate(settings);
        link.setLinkEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return link.connected(); }));
        ASSERT_TRUE(sim.waitForConnection(1, 2000));
    }
    bool waitForFrames(size_t count) { return waitUntil([&] { return listener.received.size() >= count; }); }

    sim::DeviceSimulator sim;
    RecordingListener listener;
    Link link{listener};
    Frames& received = listener.received;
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
        // The link reconnects on the event loop, so the test waits there.
        ASSERT_TRUE(waitUntil([&] { return sim.connectionCount() > connections && link.connected(); }, 3000)) << bad;
        const auto good = payloadOf(12, uint8_t(bad));
        ASSERT_TRUE(sim.sendFrame(good));
        ASSERT_TRUE(waitForFrames(2));
        EXPECT_EQ(received, (Frames{RecordingListener::kEnd, good})) << bad;
        received.clear();
    }
}

// The frames that came before the end of a connection are handed on before it, and
// the next connection's frames after it.
TEST_F(LinkTest, ReconnectsAfterThePeerClosesWithTheEndAfterItsFrames)
{
    ASSERT_TRUE(sim.sendFrames({payloadOf(8, 4), payloadOf(4100, 6)}));
    sim.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return listener.received.size() >= 3 && link.connected(); }, 3000));
    // The link counts itself connected once its connect ends; the simulator may take the
    // new client a moment later.
    ASSERT_TRUE(sim.waitForConnection(2, 3000));
    ASSERT_TRUE(sim.sendFrame(payloadOf(8, 5)));
    ASSERT_TRUE(waitForFrames(4));
    EXPECT_EQ(received, (Frames{payloadOf(8, 4), payloadOf(4100, 6), RecordingListener::kEnd, payloadOf(8, 5)}));
    EXPECT_EQ(listener.connections, (std::vector<uint64_t>{1, 1, 1, 2}));
}

class SessionLinkTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        connectSession();
    }
};

// "Find WLAN Connection" while the link is up: the indicator is cleared and set
// again at once, and the connection stays.
TEST_F(SessionLinkTest, FindConnectionWhileUpKeepsTheConnection)
{
    session->setVersionText(QStringLiteral("LAN V03; LYR0001 V00A"));
    EXPECT_TRUE(Finish(session->findConnection()));
    EXPECT_TRUE(session->wlanTicked());
    EXPECT_TRUE(session->versionText().isEmpty());
    EXPECT_EQ(sim.connectionCount(), 1);
}

// A failed send switches the link off: it stays down, although the device is there,
// until "Find WLAN Connection".
TEST_F(SessionLinkTest, FailedSendSwitchesTheLinkOff)
{
    {
        Operation op(*session, Page::Update);
        ASSERT_TRUE(op);
        op.startTransfer();
        // The program's side can no longer write; the device does not see it end.
        sim.setReading(false);
        ::shutdown(session->link().socket(), SHUT_WR);
        EXPECT_EQ(op.SendCommand({CMD_IDENTIFY}), 1);
        EXPECT_EQ(prompt.messages, QStringList{QString::fromLatin1(text::AccessPointNotFound)});
        EXPECT_FALSE(session->wlanTicked());
        EXPECT_FALSE(session->link().linkEnabled());
        EXPECT_EQ(op.replyCode(), NACK_RX_Time);
        EXPECT_FALSE(op.transferActive());
    }
    sim.setReading(true);
    QTest::qWait(300);
    EXPECT_FALSE(session->wlanTicked());
    EXPECT_EQ(sim.connectionCount(), 1);
    EXPECT_TRUE(Finish(session->findConnection()));
    EXPECT_EQ(prompt.messages.size(), 1);
}

TEST(LinkWithoutDevice, FindConnectionReturnsAfterItsWaitWithoutAMessage)
{
    ScriptedPrompt prompt;
    Session session(prompt);
    session.setDeviceAddress(QStringLiteral("127.0.0.1"), 1);  // nothing listens on port 1
    EXPECT_FALSE(session.firstConnection());
    EXPECT_FALSE(session.link().linkEnabled());
    EXPECT_FALSE(Finish(session.findConnection()));
    EXPECT_FALSE(Finish(session.findConnection()));
    EXPECT_FALSE(session.wlanTicked());
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_TRUE(session.link().linkEnabled());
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
    EXPECT_FALSE(Finish(session.findConnection()));
    ASSERT_TRUE(sim.start(port));
    QSignalSpy connectionsMade(&session, &Session::connectionMade);
    ASSERT_TRUE(waitUntil([&] { return session.wlanTicked(); }));
    EXPECT_EQ(connectionsMade.count(), 0) << "no automatic Synchronize";
}

}  // namespace
}  // namespace lyr::test
