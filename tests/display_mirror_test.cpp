// The live copy on a Session against the simulator's moving screen: every complete
// frame is the screen the device showed for it, and however the copy ends the picture
// holds the last complete frame, never parts of two.
#include <gtest/gtest.h>

#include <QTimer>
#include <memory>
#include <vector>

#include "display/DisplayMirror.h"
#include "display/ScanArea.h"
#include "display/ScanPicture.h"
#include "tests/support/MovingScreen.h"
#include "tests/support/SimFixture.h"

namespace lyr::test {
namespace {

constexpr uint32_t kFrameColor = 0x123456;

class DisplayMirrorTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        sim.setConfig(MovingScreenConfig());
        area.applyArea(ScanArea::Preset::FullWvga, kMovingArea);
        picture.setFrameColor(QColor::fromRgb(kFrameColor));
        mirror = std::make_unique<DisplayMirror>(*session, area, picture);
        session->setPage(Page::Display);
        QObject::connect(mirror.get(), &DisplayMirror::frameCompleted, mirror.get(), [this](int frame, double) {
            frameNumbers.push_back(frame);
            frames.push_back(mirror->lastFrame());
        });
    }
    void TearDown() override
    {
        mirror.reset();
        SimFixture::TearDown();
    }
    // The picture that frame `number` (counted from 1) must be: the screen after
    // number - 1 completed scans.
    static QImage expectedFrame(int number) { return ExpectedPicture(number - 1, kMovingArea, RgbOf(kFrameColor)); }

    ScanArea area;
    ScanPicture picture;
    std::unique_ptr<DisplayMirror> mirror;
    std::vector<int> frameNumbers;
    std::vector<QImage> frames;
};

TEST_F(DisplayMirrorTest, EachFrameIsTheScreenOfItsScanUntilStopped)
{
    connectSession();
    QObject::connect(mirror.get(), &DisplayMirror::frameCompleted, mirror.get(), [this](int frame, double rate) {
        EXPECT_GT(rate, 0.0);
        if (frame == 3)
            mirror->stop();
    });
    const Outcome outcome = Finish(mirror->run());
    EXPECT_TRUE(outcome.success()) << outcome.text.toStdString();
    EXPECT_EQ(outcome.text, QStringLiteral("Live copy stopped after 3 frames."));
    EXPECT_EQ(frameNumbers, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(frames.size(), 3u);
    for (int number = 1; number <= 3; ++number)
        EXPECT_EQ(PictureDifference(frames[size_t(number - 1)], expectedFrame(number)), QString()) << "frame " << number;
    EXPECT_EQ(PictureDifference(picture.image(), expectedFrame(3)), QString());
    EXPECT_FALSE(mirror->running());
    EXPECT_FALSE(session->operationRunning());
}

// A stop in the middle of a frame cancels that scan; the half-drawn frame gives way to
// the last complete one.
TEST_F(DisplayMirrorTest, StopDuringAScanPutsBackTheLastCompleteFrame)
{
    connectSession();
    QObject::connect(&mirror->scan(), &DisplayScan::progressChanged, mirror.get(), [this] {
        if (mirror->frames() == 2 && mirror->scan().columnText().toInt() >= kMovingArea.w / 2)
            mirror->stop();
    });
    const Outcome outcome = Finish(mirror->run());
    EXPECT_TRUE(outcome.success()) << outcome.text.toStdString();
    // The last complete frame's answer, not what the cut scan was still waiting for.
    EXPECT_EQ(outcome.replyCode, ACK);
    EXPECT_EQ(mirror->frames(), 2);
    EXPECT_EQ(PictureDifference(picture.image(), expectedFrame(2)), QString());
    EXPECT_EQ(PictureDifference(mirror->lastFrame(), expectedFrame(2)), QString());
    EXPECT_TRUE(waitUntil([&] {
        bool active = true;
        sim.withModel([&](sim::DeviceModel& model) { active = model.screenScan().active(); });
        return !active;
    })) << "the device was told to stop scanning";
}

// With a long interval the mirror waits before the next scan; a stop cuts the wait short.
TEST_F(DisplayMirrorTest, StopDuringThePauseBetweenScans)
{
    connectSession();
    mirror->setIntervalMs(600000);
    QObject::connect(mirror.get(), &DisplayMirror::frameCompleted, mirror.get(),
                     [this] { QTimer::singleShot(0, mirror.get(), [this] { mirror->stop(); }); });
    const Outcome outcome = Finish(mirror->run());
    EXPECT_TRUE(outcome.success()) << outcome.text.toStdString();
    EXPECT_EQ(frameNumbers, std::vector<int>{1});
    EXPECT_EQ(PictureDifference(picture.image(), expectedFrame(1)), QString());
}

// An area changed between two frames is framed afresh: the narrower frame's border
// is the frame colour, not what the wider frame left there.
TEST_F(DisplayMirrorTest, ChangedAreaIsFramedAfresh)
{
    connectSession();
    ScanRect narrower = kMovingArea;
    narrower.w = kMovingArea.w / 2;
    QObject::connect(mirror.get(), &DisplayMirror::frameCompleted, mirror.get(), [&](int frame) {
        if (frame == 1)
            area.applyArea(ScanArea::Preset::FullWvga, narrower);
        else
            mirror->stop();
    });
    const Outcome outcome = Finish(mirror->run());
    EXPECT_TRUE(outcome.success()) << outcome.text.toStdString();
    const QRect control(QPoint(0, 0), area.controlSize());
    const QImage expected = ExpectedPicture(1, narrower, RgbOf(kFrameColor));
    EXPECT_EQ(PictureDifference(picture.image().copy(control), expected.copy(control)), QString());
}

struct FaultCase {
    const char* name;
    sim::ScanFaults faults;
    const char* text;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class MirrorEndsOnAFault : public DisplayMirrorTest, public ::testing::WithParamInterface<FaultCase> {};

// A fault in the second frame ends the mirror with the scan's own text; the columns
// of the second frame drawn before the fault are gone again.
TEST_P(MirrorEndsOnAFault, WithTheScansTextAndTheLastCompleteFrame)
{
    connectSession();
    QObject::connect(mirror.get(), &DisplayMirror::frameCompleted, mirror.get(), [this] {
        sim.withModel([](sim::DeviceModel& model) { model.setScanFaults(GetParam().faults); });
    });
    const Outcome outcome = Finish(mirror->run());
    EXPECT_FALSE(outcome.success());
    EXPECT_EQ(outcome.text, QString::fromLatin1(GetParam().text));
    EXPECT_EQ(frameNumbers, std::vector<int>{1});
    EXPECT_EQ(PictureDifference(picture.image(), expectedFrame(1)), QString());
    EXPECT_FALSE(mirror->running());
}

INSTANTIATE_TEST_SUITE_P(DisplayMirror, MirrorEndsOnAFault,
                         ::testing::Values(FaultCase{"Status", {5, -1, -1, -1}, "Device doesn't respond!"},
                                           FaultCase{"SilenceMidFrame", {std::nullopt, -1, -1, 40},
                                                     "Timeout: Device doesn't respond!"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayMirrorRate, TextHasOneDecimal)
{
    EXPECT_EQ(DisplayMirror::RateText(2.44), QStringLiteral("2.4 frames/s"));
    EXPECT_EQ(DisplayMirror::RateText(12), QStringLiteral("12.0 frames/s"));
}

}  // namespace
}  // namespace lyr::test
