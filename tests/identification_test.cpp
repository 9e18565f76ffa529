// "Synchronize" against the simulated device: which reply enables the update group,
// when the versions are requested, and that device operations never run inside
// one another.
#include "link/Identification.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "firmware/FirmwareUpdate.h"
#include "link/Protocol.h"
#include "tests/support/Finish.h"
#include "tests/support/SimFixture.h"

namespace lyr {
namespace {

using Bytes = std::vector<uint8_t>;

// Failing table rows are named by their label rather than dumped as bytes.
template <class Row>
    requires requires(const Row& row) { row.label; }
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

// No device command starts with this byte; the simulator skips it.

class IdentificationTest : public test::SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        identification = std::make_unique<Identification>(*session);
        connectSession();
    }
    void TearDown() override
    {
        identification.reset();
        SimFixture::TearDown();
    }

    // A first, successful run, so a later run has a result to clear.
    void synchronizeSuccessfully()
    {
        test::Finish(identification->identify());
        ASSERT_TRUE(identification->softwareActive());
        ASSERT_TRUE(test::waitUntil([&] { return !session->versionText().isEmpty(); }));
        ASSERT_TRUE(sim.waitForReceived(2, 2000));
        sim.clearReceived();
    }

    std::unique_ptr<Identification> identification;
};

struct AcceptedReply {
    const char* label;
    int reply;
    bool factoryImage;
    bool software;
};

class IdentificationAcceptedTest : public IdentificationTest,
                                   public ::testing::WithParamInterface<AcceptedReply> {};

TEST_P(IdentificationAcceptedTest, EnablesUpdateAndRequestsVersions)
{
    const AcceptedReply& param = GetParam();
    auto config = sim.config();
    config.identifyReply = param.reply;
    sim.setConfig(config);

    const Outcome outcome = test::Finish(identification->identify());

    EXPECT_TRUE(outcome.success());
    EXPECT_EQ(identification->factoryImageActive(), param.factoryImage);
    EXPECT_EQ(identification->softwareActive(), param.software);
    EXPECT_TRUE(identification->updateEnabled());
    EXPECT_TRUE(identification->syncEnabled());
    EXPECT_TRUE(prompt.messages.isEmpty());
    ASSERT_TRUE(sim.waitForReceived(2, 2000));
    EXPECT_EQ(sim.received(), (Bytes{CMD_IDENTIFY, CMD_VERSIONS}));
    // The version reply is not waited for; it fills the text when it comes.
    EXPECT_TRUE(test::waitUntil([&] { return session->versionText() == "LAN V03; LYR0001 V010"; }))
        << session->versionText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Replies, IdentificationAcceptedTest,
                         ::testing::Values(AcceptedReply{"FactoryImage", ACK_FACTORY_IMAGE, true, false},
                                           AcceptedReply{"Software", ACK_APPLICATION, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusedReply {
    const char* label;
    std::optional<int> reply;  // nullopt: the device stays silent
    int32_t replyCode;         // what the run ends with
};

class IdentificationRefusedTest : public IdentificationTest,
                                  public ::testing::WithParamInterface<RefusedReply> {};

TEST_P(IdentificationRefusedTest, ClearsEarlierResultAndRequestsNoVersions)
{
    const RefusedReply& param = GetParam();
    synchronizeSuccessfully();
    sim.setIdentifyOverride(param.reply);

    const Outcome outcome = test::Finish(identification->identify());

    EXPECT_FALSE(outcome.success());
    EXPECT_FALSE(identification->factoryImageActive());
    EXPECT_FALSE(identification->softwareActive());
    EXPECT_FALSE(identification->updateEnabled());
    EXPECT_TRUE(identification->syncEnabled());
    EXPECT_FALSE(session->operationRunning());
    EXPECT_EQ(outcome.replyCode, param.replyCode);
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(writtenSoFar(), Bytes{CMD_IDENTIFY});
}

INSTANTIATE_TEST_SUITE_P(Replies, IdentificationRefusedTest,
                         ::testing::Values(RefusedReply{"Ack", ACK, ACK},
                                           RefusedReply{"ErrorCode", NACK_RX_Queue, NACK_RX_Queue},
                                           RefusedReply{"UnknownCode", 33, 33},
                                           RefusedReply{"SilenceEndsByWatchdog", std::nullopt, NACK_RX_Time}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(IdentificationTest, LinkDownClearsResultAndSendsNothing)
{
    synchronizeSuccessfully();
    session->setWlanTicked(false);

    test::Finish(identification->identify());

    EXPECT_FALSE(identification->softwareActive());
    EXPECT_FALSE(identification->updateEnabled());
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_TRUE(writtenSoFar().empty());
}

TEST_F(IdentificationTest, OtherOperationsAreRefusedWhileOneWaits)
{
    sim.setIdentifyOverride(std::optional<int>{});  // the first run waits for its watchdog
    FirmwareUpdate update(*session);
    std::vector<Outcome> refused;
    QTimer::singleShot(20, [&] {
        refused.push_back(test::Finish(identification->identify()));
        refused.push_back(test::Finish(update.update()));
    });

    const Outcome outcome = test::Finish(identification->identify());

    ASSERT_EQ(refused.size(), 2u);
    for (const Outcome& other : refused)
        EXPECT_EQ(other.show, Outcome::Show::Nothing);
    EXPECT_EQ(outcome.replyCode, NACK_RX_Time);
    EXPECT_FALSE(session->operationRunning());
    // A refused "Start" does not even report its missing file.
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(writtenSoFar(), Bytes{CMD_IDENTIFY});
}

// "Find WLAN Connection" stays available while an operation waits, and leaves the
// operation's own state alone: it ends by its watchdog.
TEST_F(IdentificationTest, FindConnectionStaysAvailableWhileAnOperationWaits)
{
    sim.setIdentifyOverride(std::optional<int>{});
    std::optional<bool> found;
    QTimer::singleShot(20, [&] { found = test::Finish(session->findConnection()); });

    const Outcome outcome = test::Finish(identification->identify());

    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(*found);
    EXPECT_EQ(outcome.replyCode, NACK_RX_Time);
    EXPECT_FALSE(identification->updateEnabled());
    EXPECT_TRUE(session->wlanTicked());
}

}  // namespace
}  // namespace lyr
