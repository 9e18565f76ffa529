// The program over an emulated WLAN link whose device pauses its sending once, in the
// middle of a recording download: a pause shorter than the download's watchdog is
// ridden out, one longer ends the download with the watchdog's text. The pause is
// placed by byte count, never by chance. In the middle of the data the watchdog runs
// with the interval every send sets (the request for the next sixteen blocks), from
// the last block handled.
#include "recorder/RecordingDownload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "link/Timing.h"
#include "recorder/RecorderTexts.h"
#include "sim/LinkSettings.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

constexpr uint32_t kBlocks = 64;
constexpr uint64_t kDataFrameBytes = 4 + kDataBlockBytes;
// Well inside the download: the short replies before it change the count by little.
constexpr uint64_t kStallAfterBytes = 30 * kDataFrameBytes;

struct StallCase {
    const char* name;
    double ofWatchdog;  // the pause's length, as a share of the download's watchdog
    bool succeeds;
};

void PrintTo(const StallCase& stall, std::ostream* out)
{
    *out << stall.name;
}

class StalledDownload : public RecorderSimFixture, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledDownload, EndsAsTheWatchdogSays)
{
    const auto watchdog = std::chrono::milliseconds(timing::ms(timing::WatchdogMs));
    sim::SimConfig config = sim.config();
    config.link = *sim::LinkProfile("wlan-field");
    config.link.stallOnceAfterBytes = kStallAfterBytes;
    config.link.stallOnceLength = std::chrono::milliseconds(std::llround(watchdog.count() * GetParam().ofWatchdog));
    sim.setConfig(config);
    useRecordings({sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0,
                                        kBlocks)});
    connectSession();

    recorder::RecordingDownload operation(*session, picture);
    const Outcome outcome = Finish(operation.download(choice(0, false)));

    if (GetParam().succeeds) {
        ASSERT_TRUE(outcome.success()) << outcome.text.toStdString();
        EXPECT_TRUE(ReadAll(operation.savedFile()) == ConcatenatedBlocks(stored[0]));
    } else {
        EXPECT_FALSE(outcome.success());
        EXPECT_EQ(outcome.text, recorder::text::Q(recorder::text::NoAnswer));
        EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Pauses, StalledDownload,
                         ::testing::Values(StallCase{"UnderTheWatchdog", 0.8, true},
                                           StallCase{"OverTheWatchdog", 1.25, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyr::test
