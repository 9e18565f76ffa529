// The simulated device screen and its side of a display scan, without sockets.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/Protocol.h"
#include "sim/DeviceModel.h"
#include "sim/DeviceScreen.h"
#include "sim/ScreenScan.h"

namespace lyr::sim {

// Checks the simulated screen and the scan that copies it column by column, first on ScreenScan
// itself and then through DeviceModel, where command bytes go in and frames come out. A scan
// offers a status word, then columns, and pauses while four of them are unacknowledged; Drain
// takes what is offered, and RunScan alternates that with acknowledgements until the end.
// ExpectColumnOf compares a column with the screen's own pixels. PrintTo is in the namespace of
// ScreenRect, where gtest finds it by argument lookup, so a failed comparison shows an area as
// "10,93 7x387".
void PrintTo(const ScreenRect& r, std::ostream* out)
{
    *out << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ScanCommand(int x, int y, int w, int h)
{
    // A request is ten bytes: the code 8, four 16-bit numbers with the low byte first, and a
    // closing 0. A width of 800, for instance, becomes 32 and 3, since 3 * 256 + 32 = 800.
    Bytes command{8};
    for (int v : {x, y, w, h}) {
        command.push_back(static_cast<uint8_t>(v & 0xFF));
        command.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
    }
    command.push_back(0);
    return command;
}

std::vector<Bytes> Drain(ScreenScan& scan)
{
    std::vector<Bytes> payloads;
    // Nothing is acknowledged here, so the loop stops at the latest when the scan's limit of
    // waiting columns is reached.
    while (std::optional<Bytes> payload = scan.nextPayload())
        payloads.push_back(*payload);
    return payloads;
}

// Runs a whole scan the way the program paces it: take what is offered, then
// acknowledge up to `acksPerRound` columns. Stops when the scan is over or falls silent.
std::vector<Bytes> RunScan(ScreenScan& scan, int acksPerRound)
{
    std::vector<Bytes> payloads;
    while (scan.active()) {
        std::vector<Bytes> offered = Drain(scan);
        // Checked after each round of taking, when the number of waiting columns is at its
        // highest.
        EXPECT_LE(scan.columnsSent() - scan.columnsAcknowledged(), ScreenScan::kMaxUnacknowledged);
        // Nothing offered and nothing to acknowledge means no further round could change anything.
        // Without this exit a scan that falls silent but stays active would loop forever.
        if (offered.empty() && !scan.expectsAcknowledgement())
            break;
        payloads.insert(payloads.end(), offered.begin(), offered.end());
        // The second condition keeps a large acksPerRound from acknowledging columns that were not
        // sent yet.
        for (int i = 0; i < acksPerRound && scan.expectsAcknowledgement(); ++i)
            scan.acknowledge();
    }
    return payloads;
}

int ColumnNumber(const Bytes& payload)
{
    // The column number is in the first two bytes, low byte first: 31 and 3 give 799. It counts
    // from the left edge of the area, not of the screen.
    return payload[0] | payload[1] << 8;
}

void ExpectColumnOf(const DeviceScreen& screen, const Bytes& payload, int column, ScreenRect area)
{
    // Two number bytes plus the pixels, rounded up to a multiple of four. A height of 387 gives
    // 389 and so 392 with three fill bytes, 480 gives 484, and 2 gives exactly 4 with no fill.
    const size_t size = static_cast<size_t>((area.h + 2 + 3) / 4 * 4);
    // The size has to be asserted first, because the loops below index the payload by it. A failed
    // ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(payload.size(), size) << "column " << column;
    EXPECT_EQ(ColumnNumber(payload), column);
    for (int r = 0; r < area.h; ++r)
        ASSERT_EQ(payload[static_cast<size_t>(r) + 2], screen.pixel(area.x + column, area.y + r)) << column << "/" << r;
    for (size_t i = static_cast<size_t>(area.h) + 2; i < size; ++i)
        EXPECT_EQ(payload[i], ScreenScan::kFillByte);
}

TEST(DeviceScreen, PatternShowsUpAMisplacedPixel)
{
    for (auto [mode, width] : {std::pair{DeviceScreen::Mode::Wvga, 800}, std::pair{DeviceScreen::Mode::Vga, 640}}) {
        const DeviceScreen screen(mode);
        ASSERT_EQ(screen.width(), width);
        ASSERT_EQ(screen.height(), 480);
        const DeviceScreen again(mode);
        bool columnsDiffer = true;
        for (int x = 0; x + 1 < width; ++x) {
            bool differ = false;
            for (int y = 0; y < 480; ++y) {
                ASSERT_EQ(screen.pixel(x, y), again.pixel(x, y)) << "the pattern is fixed";
                differ = differ || screen.pixel(x, y) != screen.pixel(x + 1, y);
            }
            // Stays true only if every pair of neighbouring columns differs in at least one row; a
            // single equal pair would let a shift by one column go unnoticed there.
            columnsDiffer = columnsDiffer && differ;
        }
        EXPECT_TRUE(columnsDiffer) << "neighbouring columns differ somewhere";
        for (int y = 0; y + 1 < 480; ++y) {
            bool differ = false;
            for (int x = 0; x < width; ++x)
                differ = differ || screen.pixel(x, y) != screen.pixel(x, y + 1);
            if (y >= 160) {  // the colour bars above are the same all the way down
                EXPECT_TRUE(differ) << "rows " << y << " and " << y + 1;
            }
        }
        EXPECT_EQ(screen.pixel(0, 0), 0xFF) << "white bar on the left";
        EXPECT_EQ(screen.pixel(width - 1, 0), 0x00) << "black bar on the right";
        // Reading outside the screen is allowed and gives 0, on the left, on the right and below.
        EXPECT_EQ(screen.pixel(-1, 0), 0);
        EXPECT_EQ(screen.pixel(width, 0), 0);
        EXPECT_EQ(screen.pixel(0, 480), 0);
    }
}

// A moving screen changes only inside its band, differently from frame to frame, and
// the same frame number always gives the same screen.
TEST(DeviceScreen, FramesDifferOnlyInTheMotionBand)
{
    constexpr int kTop = DeviceScreen::kMotionBandTop;
    constexpr int kBottom = kTop + DeviceScreen::kMotionBandHeight;
    for (const DeviceScreen::Mode mode : {DeviceScreen::Mode::Wvga, DeviceScreen::Mode::Vga}) {
        const DeviceScreen still(mode);
        // A screen that was not given a frame reports -1, which keeps it apart from frame 0.
        EXPECT_EQ(still.frame(), -1);
        DeviceScreen previous(mode);
        previous.showFrame(0);
        for (int frame : {1, 2, 3, 47, 1000}) {  // 47 and 1000 wrap the block at both widths
            DeviceScreen screen(mode);
            screen.showFrame(frame);
            DeviceScreen again(mode);
            // Showing frame 99 first proves that a frame depends on its number alone and that
            // nothing of the frame shown before is left behind.
            again.showFrame(99);
            again.showFrame(frame);
            bool changed = false;
            for (int y = 0; y < screen.height(); ++y) {
                for (int x = 0; x < screen.width(); ++x) {
                    ASSERT_EQ(screen.pixel(x, y), again.pixel(x, y)) << frame << " at " << x << "," << y;
                    const bool inBand = y >= kTop && y < kBottom;
                    if (!inBand) {
                        ASSERT_EQ(screen.pixel(x, y), still.pixel(x, y)) << frame << " at " << x << "," << y;
                    }
                    // The comparison is with the frame before it in the list, so 47 is held
                    // against 3 and 1000 against 47.
                    changed = changed || screen.pixel(x, y) != previous.pixel(x, y);
                }
            }
            EXPECT_TRUE(changed) << "frame " << frame << " differs from the one shown before";
            previous = screen;
        }
    }
}

TEST(ScreenScan, StatusZeroThenEveryColumnOfTheArea)
{
    const DeviceScreen screen;
    ScreenScan scan;
    ASSERT_TRUE(scan.start(screen, ScanCommand(10, 93, 7, 387)));
    const std::vector<Bytes> payloads = RunScan(scan, 1);
    // One status word and seven columns.
    ASSERT_EQ(payloads.size(), 8u);
    EXPECT_EQ(payloads[0], (Bytes{0, 0, 0, 0}));
    for (int c = 0; c < 7; ++c)
        ExpectColumnOf(screen, payloads[static_cast<size_t>(c) + 1], c, {10, 93, 7, 387});
    EXPECT_FALSE(scan.active()) << "every column acknowledged";
    // The false result is what lets a caller tell an acknowledgement from a 0 byte that is a
    // command of its own.
    EXPECT_FALSE(scan.acknowledge()) << "a further 0 byte is not the scan's";
}

TEST(ScreenScan, NeverMoreThanFourColumnsAwaitAnAcknowledgement)
{
    const DeviceScreen screen;
    ScreenScan scan;
    ASSERT_TRUE(scan.start(screen, ScanCommand(0, 0, 800, 480)));
    EXPECT_EQ(Drain(scan).size(), 1u + 4u) << "status and four columns";
    EXPECT_TRUE(Drain(scan).empty());
    ASSERT_TRUE(scan.acknowledge());
    // Each acknowledgement makes room for exactly one more column; the two given together below
    // make room for two.
    EXPECT_EQ(Drain(scan).size(), 1u);
    ASSERT_TRUE(scan.acknowledge());
    ASSERT_TRUE(scan.acknowledge());
    EXPECT_EQ(Drain(scan).size(), 2u);

    for (int acksPerRound : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(acksPerRound);
        // The first pass starts while the scan above still has columns waiting, so a new start
        // must also clear the old counts. The 7 is more than can ever wait, and RunScan stops at
        // the columns really sent.
        ASSERT_TRUE(scan.start(screen, ScanCommand(0, 0, 800, 480)));
        const std::vector<Bytes> payloads = RunScan(scan, acksPerRound);
        ASSERT_EQ(payloads.size(), 801u);
        EXPECT_EQ(payloads[1].size(), 484u);
        EXPECT_EQ(ColumnNumber(payloads.back()), 799);
        EXPECT_FALSE(scan.active());
    }
}

TEST(ScreenScan, AreaIsCutToTheScreen)
{
    struct Case {
        std::string name;
        DeviceScreen::Mode mode;
        Bytes command;
        ScreenRect area;
    };
    const Case cases[] = {
        {"corner of WVGA", DeviceScreen::Mode::Wvga, ScanCommand(790, 470, 800, 480), {790, 470, 10, 10}},
        {"wide area on VGA", DeviceScreen::Mode::Vga, ScanCommand(600, 0, 200, 480), {600, 0, 40, 480}},
        {"height of 2", DeviceScreen::Mode::Wvga, ScanCommand(5, 5, 3, 2), {5, 5, 3, 2}},
        {"largest numbers", DeviceScreen::Mode::Wvga, ScanCommand(0, 0, 0xFFFF, 0xFFFF), {0, 0, 800, 480}},
        {"beyond the last line", DeviceScreen::Mode::Wvga, ScanCommand(0, 600, 3, 10), {0, 480, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceScreen screen(c.mode);
        ScreenScan scan;
        ASSERT_TRUE(scan.start(screen, c.command));
        EXPECT_EQ(scan.area(), c.area);
        const std::vector<Bytes> payloads = RunScan(scan, 1);
        ASSERT_EQ(payloads.size(), static_cast<size_t>(c.area.w) + 1);
        for (int col = 0; col < c.area.w; ++col)
            ExpectColumnOf(screen, payloads[static_cast<size_t>(col) + 1], col, c.area);
    }
}

TEST(ScreenScan, AreaWithoutColumnsEndsAfterTheStatus)
{
    const DeviceScreen screen;
    ScreenScan scan;
    ASSERT_TRUE(scan.start(screen, ScanCommand(100, 0, 0, 480)));
    EXPECT_EQ(Drain(scan), (std::vector<Bytes>{{0, 0, 0, 0}}));
    // With a width of 0 there is no column to wait for, so the scan ends as soon as the status is
    // taken, without an acknowledgement.
    EXPECT_FALSE(scan.active());
}

TEST(ScreenScan, FaultsChangeWhatIsSent)
{
    struct Case {
        std::string name;
        ScanFaults faults;
        size_t payloads;        // status word included
        bool activeAfterwards;  // still waiting for something
    };
    // The four values are the status, the column with a wrong size, the column with a wrong number
    // and the column from which nothing more is sent; -1 or an empty status switches that one off.
    // A wrong size or number does not stop the scan, so all nine payloads come. Silence leaves it
    // active, and RunScan gives up by itself.
    const Case cases[] = {
        {"status 5 instead of the columns", {5, -1, -1, -1}, 1, false},
        {"wrong size at column 2", {std::nullopt, 2, -1, -1}, 9, false},
        {"column number W at column 3", {std::nullopt, -1, 3, -1}, 9, false},
        {"silent from column 2", {std::nullopt, -1, -1, 2}, 3, true},
        {"silent from the start", {std::nullopt, -1, -1, 0}, 1, true},
    };
    const DeviceScreen screen;
    const ScreenRect area{4, 4, 8, 387};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenScan scan;
        scan.setFaults(c.faults);
        ASSERT_TRUE(scan.start(screen, ScanCommand(area.x, area.y, area.w, area.h)));
        const std::vector<Bytes> payloads = RunScan(scan, 1);
        ASSERT_EQ(payloads.size(), c.payloads);
        EXPECT_EQ(scan.active(), c.activeAfterwards);
        EXPECT_EQ(payloads[0], (Bytes{c.faults.status.value_or(0), 0, 0, 0}));
        for (size_t i = 1; i < payloads.size(); ++i) {
            const int column = static_cast<int>(i) - 1;
            if (column == c.faults.wrongSizeColumn) {
                // The right size for 387 lines is 392, so this column is one 4-byte word too long
                // while its number stays correct.
                EXPECT_EQ(payloads[i].size(), 396u);
                EXPECT_EQ(ColumnNumber(payloads[i]), column);
            } else if (column == c.faults.badNumberColumn) {
                // Columns count from 0 to 7 here, so 8 is the first number outside the area.
                EXPECT_EQ(ColumnNumber(payloads[i]), area.w);
                EXPECT_EQ(payloads[i].size(), 392u);
            } else {
                ExpectColumnOf(screen, payloads[i], column, area);
            }
        }
    }
}

TEST(ScreenScan, CancelEndsTheScan)
{
    const DeviceScreen screen;
    ScreenScan scan;
    ASSERT_TRUE(scan.start(screen, ScanCommand(0, 0, 800, 480)));
    EXPECT_EQ(Drain(scan).size(), 5u);
    scan.cancel();
    EXPECT_FALSE(scan.active());
    // Four columns were still waiting when the scan was cancelled. They must be forgotten, or the
    // next 0 byte would be taken for their acknowledgement.
    EXPECT_FALSE(scan.expectsAcknowledgement()) << "0 bytes are commands again";
    EXPECT_FALSE(scan.acknowledge());
    EXPECT_TRUE(Drain(scan).empty());
}

TEST(ScreenScan, NewRequestStartsAfresh)
{
    const DeviceScreen screen;
    ScreenScan scan;
    ASSERT_TRUE(scan.start(screen, ScanCommand(0, 0, 800, 480)));
    // Leaves four columns waiting and, after one acknowledgement, an unfinished scan. If its
    // counts survived the new start, the number of payloads or the column numbers below would be
    // off.
    Drain(scan);
    scan.acknowledge();
    ASSERT_TRUE(scan.start(screen, ScanCommand(20, 30, 2, 5)));
    const std::vector<Bytes> payloads = RunScan(scan, 1);
    ASSERT_EQ(payloads.size(), 3u);
    ExpectColumnOf(screen, payloads[1], 0, {20, 30, 2, 5});
    ExpectColumnOf(screen, payloads[2], 1, {20, 30, 2, 5});
}

TEST(ScreenScan, RejectsWhatIsNoScanRequest)
{
    const DeviceScreen screen;
    ScreenScan scan;
    // One byte short of the ten a request needs; the second request has the full length but
    // another code, and the third is empty.
    Bytes tooShort = ScanCommand(0, 0, 10, 10);
    tooShort.pop_back();
    Bytes otherCode = ScanCommand(0, 0, 10, 10);
    otherCode[0] = 9;
    EXPECT_FALSE(scan.start(screen, tooShort));
    EXPECT_FALSE(scan.start(screen, otherCode));
    EXPECT_FALSE(scan.start(screen, {}));
    EXPECT_FALSE(scan.active());
    EXPECT_TRUE(Drain(scan).empty());
}


// --- the scan in the device model: command bytes in, frame payloads out -----------

class ScanInTheModel : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so no test sees a scan left over from another.
    // The argument lets a derived fixture choose the model's settings before the model exists.
    explicit ScanInTheModel(SimConfig config = {}) : model(config) {}
    // The payloads of the frames the model writes in answer to `bytes`.
    std::vector<Bytes> feed(const Bytes& bytes)
    {
        model.receive(bytes, DeviceModel::Clock::now());
        std::vector<Bytes> payloads;
        // A frame has four bytes in front of its payload, which are dropped here; the iterator
        // arithmetic relies on every frame being at least that long.
        for (const Bytes& frame : model.takeWrites())
            payloads.emplace_back(frame.begin() + 4, frame.end());
        return payloads;
    }
    DeviceModel model;
};

TEST_F(ScanInTheModel, ZeroBytesAcknowledgeColumnsOnlyWhileTheScanWaitsForThem)
{
    const std::vector<Bytes> first = feed(ScanCommand(0, 0, 800, 480));
    ASSERT_EQ(first.size(), 5u) << "status and four columns";
    EXPECT_EQ(first[0], (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(ColumnNumber(first[4]), 3);
    // Two 0 bytes in one call acknowledge two columns, so columns 4 and 5 follow.
    const std::vector<Bytes> next = feed({0, 0});
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(ColumnNumber(next[1]), 5);
    EXPECT_EQ(model.screenScan().columnsAcknowledged(), 2);

    EXPECT_EQ(feed({CMD_SCAN_CANCEL}), std::vector<Bytes>{});
    EXPECT_FALSE(model.screenScan().active());
    EXPECT_EQ(feed({0, 0}), std::vector<Bytes>{}) << "next requests now, unanswered";
    // Still 2: the 0 bytes sent after the cancel were not counted as acknowledgements.
    EXPECT_EQ(model.screenScan().columnsAcknowledged(), 2);
}

TEST_F(ScanInTheModel, AnyOtherCommandOrANewClientEndsTheScan)
{
    feed(ScanCommand(0, 0, 800, 480));
    // The command is answered as usual, and the scan is given up although four of its columns were
    // waiting.
    EXPECT_EQ(feed({CMD_IDENTIFY}), (std::vector<Bytes>{{85, 0, 0, 0}}));
    EXPECT_FALSE(model.screenScan().active());
    EXPECT_EQ(feed({0}), std::vector<Bytes>{});

    feed(ScanCommand(0, 0, 800, 480));
    model.resetConnection();
    EXPECT_FALSE(model.screenScan().active());
    EXPECT_EQ(feed({0}), std::vector<Bytes>{});
}

TEST_F(ScanInTheModel, FaultsAndTheVgaScreenComeFromTheModel)
{
    SimConfig config;
    config.screenMode = DeviceScreen::Mode::Vga;
    model.setConfig(config);
    const std::vector<Bytes> payloads = feed(ScanCommand(600, 0, 200, 480));
    EXPECT_EQ(model.screenScan().area(), (ScreenRect{600, 0, 40, 480}));
    // The status and the first four of the 40 columns, since nothing has been acknowledged yet.
    ASSERT_EQ(payloads.size(), 5u);
    ExpectColumnOf(DeviceScreen(DeviceScreen::Mode::Vga), payloads[1], 0, {600, 0, 40, 480});

    model.setScanFaults({5, -1, -1, -1});
    EXPECT_EQ(feed(ScanCommand(0, 0, 10, 10)), (std::vector<Bytes>{{5, 0, 0, 0}}));
    model.setScanFaults({});
    model.setSilent(true);
    // A silent model does not even send the status word, unlike a scan that falls silent at its
    // first column.
    EXPECT_EQ(feed(ScanCommand(0, 0, 10, 10)), std::vector<Bytes>{});
}

class MovingScreenInTheModel : public ScanInTheModel {
protected:
    MovingScreenInTheModel() : ScanInTheModel(MovingConfig()) {}
    // Static because it is called to build the base class's argument, before this object's own
    // part exists.
    static SimConfig MovingConfig()
    {
        SimConfig config;
        config.screenMotion = true;
        return config;
    }
    // Runs a scan of the motion band to its end (or until the model falls silent),
    // acknowledging each column as it comes, and returns its column payloads.
    std::vector<Bytes> scanBand(int width, int acknowledgedColumns)
    {
        std::vector<Bytes> offered = feed(ScanCommand(0, DeviceScreen::kMotionBandTop, width, kBandHeight));
        std::vector<Bytes> columns;
        // Starts at 1 to leave out the status word, so an index in the result is also the column
        // number.
        for (size_t i = 1; i < offered.size(); ++i)
            columns.push_back(offered[i]);
        // With a width of 200 the request brings four columns and each of the first 196
        // acknowledgements one more; the last four bring none but complete the scan. With 10
        // acknowledgements the result is 14 columns, four of them still waiting.
        for (int acked = 0; acked < acknowledgedColumns && model.screenScan().expectsAcknowledgement(); ++acked) {
            for (const Bytes& payload : feed({0}))
                columns.push_back(payload);
        }
        return columns;
    }
    static constexpr int kBandHeight = DeviceScreen::kMotionBandHeight;
};

// The frame counts completed scans only: a cancelled scan shows the same frame again.
TEST_F(MovingScreenInTheModel, EachCompletedScanCopiesTheNextFrame)
{
    constexpr int kWidth = 200;
    const ScreenRect area{0, DeviceScreen::kMotionBandTop, kWidth, kBandHeight};
    // Checks just the columns it is given, and an empty list would pass, so the full scans assert
    // their size first or are confirmed by the count of completed scans.
    const auto expectFrame = [&](const std::vector<Bytes>& columns, int frame) {
        DeviceScreen screen;
        screen.showFrame(frame);
        for (size_t c = 0; c < columns.size(); ++c)
            ExpectColumnOf(screen, columns[c], static_cast<int>(c), area);
    };
    std::vector<Bytes> columns = scanBand(kWidth, kWidth);
    ASSERT_EQ(columns.size(), size_t{kWidth});
    expectFrame(columns, 0);
    EXPECT_EQ(model.scansCompleted(), 1);

    columns = scanBand(kWidth, 10);
    expectFrame(columns, 1);
    feed({CMD_SCAN_CANCEL});
    EXPECT_EQ(model.scansCompleted(), 1) << "a cancelled scan is not a completed one";

    columns = scanBand(kWidth, kWidth);
    ASSERT_EQ(columns.size(), size_t{kWidth});
    // Frame 1 again: the cancelled scan had shown it but did not move the count on.
    expectFrame(columns, 1);
    columns = scanBand(kWidth, kWidth);
    expectFrame(columns, 2);
    EXPECT_EQ(model.scansCompleted(), 3);
}

}  // namespace
}  // namespace lyr::sim
