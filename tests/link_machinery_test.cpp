// The link's machinery as the operations use it: the watchdog's interval for each
// kind of wait, and the moment a download asks for its next blocks.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "firmware/FirmwareUpdate.h"
#include "link/Identification.h"
#include "link/Operation.h"
#include "link/Protocol.h"
#include "link/Timing.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"
#include "sim/Frame.h"
#include "tests/support/Finish.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

// --- the watchdog's interval ------------------------------------------------------

class WatchdogInterval;

struct WatchdogCase {
    const char* name;
    // Starts the operation and brings it to the wait.
    void (WatchdogInterval::*reachWait)();
    int designedMs;
};

void PrintTo(const WatchdogCase& c, std::ostream* os) { *os << c.name; }

class WatchdogInterval : public SimFixture, public ::testing::WithParamInterface<WatchdogCase> {
public:
    void identifyAgainstASilentDevice()
    {
        sim.setSilent(true);
        identification.emplace(*session);
        running.emplace(identification->identify());
    }
    // The device answers the start with 90 and its ready 0 at once, then "work in
    // progress" after the first packet.
    void updateUntilWorkInProgress()
    {
        sim.setSilent(true);
        startFirmwareUpdate();
        ASSERT_TRUE(waitUntil([&] { return !sim.received().empty(); })) << "the start command";
        const size_t startBytes = sim.received().size();
        ASSERT_TRUE(sim.sendFrames({sim::Word(ACK_FACTORY_IMAGE), sim::Word(ACK)}));
        ASSERT_TRUE(waitUntil([&] { return sim.received().size() > startBytes; })) << "the first packet";
        ASSERT_TRUE(sim.sendFrame(sim::Word(ACK_APPLICATION)));
    }
    void updateWhileTheDeviceClears()
    {
        sim.setSilent(true);
        startFirmwareUpdate();
        ASSERT_TRUE(waitUntil([&] { return !sim.received().empty(); })) << "the start command";
        ASSERT_TRUE(sim.sendFrame(sim::Word(ACK_FACTORY_IMAGE)));
    }
    void startFirmwareUpdate()
    {
        ASSERT_TRUE(folder.isValid());
        update.emplace(*session);
        update->selectKind(FirmwareKind::LanDriver);
        update->setFirmwareFile(WriteFirmwareFile(folder.path(), QStringLiteral("LAN00700.BIN"), FirmwareBytes(700)));
        running.emplace(update->update());
    }

    QTemporaryDir folder;
    std::optional<Identification> identification;
    std::optional<FirmwareUpdate> update;
    std::optional<QCoro::Task<Outcome>> running;
};

TEST_P(WatchdogInterval, IsTheOneDesignedForTheWait)
{
    connectSession();
    (this->*GetParam().reachWait)();
    ASSERT_TRUE(running.has_value());
    const int expected = timing::ms(GetParam().designedMs);

    EXPECT_TRUE(waitUntil([&] {
        const Operation* op = session->runningOperation();
        return op && op->watchdogActive() && op->watchdogIntervalMs() == expected;
    }, 3000)) << "interval " << (session->runningOperation() ? session->runningOperation()->watchdogIntervalMs() : -1)
              << " ms, expected " << expected;

    sim.closeConnection();  // ends the operation
    EXPECT_FALSE(Finish(std::move(*running)).success());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WatchdogInterval,
    ::testing::Values(
        WatchdogCase{"AfterASend", &WatchdogInterval::identifyAgainstASilentDevice, timing::WatchdogMs},
        WatchdogCase{"AfterWorkInProgress", &WatchdogInterval::updateUntilWorkInProgress, timing::ProgressWatchdogMs},
        WatchdogCase{"WhileTheDeviceClears", &WatchdogInterval::updateWhileTheDeviceClears, timing::ClearingWatchdogMs}),
    [](const auto& info) { return std::string(info.param.name); });

// --- when a download asks for more ------------------------------------------------------

class DownloadRequestTest : public RecorderSimFixture {};

// The device holds back the last block of every sixteen for a while and notes, at
// every request for more, how many it still held: a request is due only once all
// sixteen are here, so it never holds one then.
TEST_F(DownloadRequestTest, TheNextBlocksAreAskedForOnlyOnceTheLastAreAllHere)
{
    useRecordings({sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 64)});
    sim::DownloadFaults faults;
    faults.holdLastBlock = std::chrono::milliseconds(100);
    sim.withModel([&faults](sim::DeviceModel& model) { model.recorder().setDownloadFaults(faults); });
    connectSession();
    recorder::RecordingList list(*session);
    ASSERT_TRUE(Finish(list.load()).success());
    recorder::RecordingDownload download(*session, picture);

    const Outcome outcome = Finish(download.download(choice(0)));

    EXPECT_TRUE(outcome.success()) << outcome.text.toStdString();
    std::vector<int> unsent;
    sim.withModel([&unsent](sim::DeviceModel& model) { unsent = model.blocksUnsentAtRequests(); });
    EXPECT_EQ(unsent, std::vector<int>(4, 0)) << "one request after the header and one after each sixteen but the last";
}

}  // namespace
}  // namespace lyr::test
