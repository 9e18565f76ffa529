// lyrctl scan in-process against the simulated device: the picture file it writes
// whatever the end, its last line and its exit status.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Lyrctl.h"
#include "display/ScanPicture.h"
#include "link/Protocol.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovingScreen.h"
#include "tests/support/SavedPicture.h"

namespace lyr::test {
namespace {

// Runs lyrctl scan inside the test program, with string streams in place of the terminal, against
// a device simulator that each test starts afresh. The pictures written are compared with ones
// computed from the simulator's own screen, pixel by pixel where the result must be complete.
// Because the command runs on the test's thread, a timer can fire inside its event loop and raise
// SIGINT in the middle of a scan; this depends on lyrctl blocking that signal while it works. The
// watch tests build on the same fixture with a screen that changes from scan to scan, so each
// frame can be told from its neighbour.
struct LyrctlRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;
    std::string lastLine() const { return lines.empty() ? std::string() : lines.back(); }
};

// Splits the output at line ends, so "a\nb\n" gives two lines and no empty third one, and no
// output gives an empty list. The real command is the function of the same name in cli; this one
// adds the device address and collects the results.
LyrctlRun RunLyrctl(uint16_t port, const QStringList& command)
{
    std::ostringstream out;
    std::ostringstream err;
    LyrctlRun run;
    run.exitCode = cli::RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(port)} +
                                      command,
                                  out, err);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    run.err = err.str();
    return run;
}

class LyrctlScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
    }
    // Options follow the word scan. The simulator's port is asked at each call, so none is fixed
    // in the tests.
    LyrctlRun scan(QStringList options) { return RunLyrctl(sim.port(), QStringList{QStringLiteral("scan")} + options); }
    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

TEST_F(LyrctlScanTest, WritesTheWholeScreenAsABitmap)
{
    const LyrctlRun run = scan({QStringLiteral("--out"), path("screen.bmp")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.lastLine(), "All data received!");
    const SavedPicture saved = SavedPicture::Read(path("screen.bmp"));
    ASSERT_TRUE(saved.isBitmap());
    const sim::DeviceScreen screen;
    // Covers the frame as well as the screen area. The assertion ends the test at the first wrong
    // pixel, where an expectation would report each of several hundred thousand.
    for (int y = 0; y < ScanPicture::kHeight; ++y) {
        for (int x = 0; x < ScanPicture::kWidth; ++x)
            ASSERT_EQ(saved.bitmapPixel(x, y), ExpectedAfterScan(screen, {0, 0, 800, 480}, x, y, Rgb{}, Rgb{}))
                << x << "," << y;
    }
}

// The area goes through the rules after the preset; the whole picture starts in the
// frame colour.
TEST_F(LyrctlScanTest, WritesPngByNameWithPresetAreaAndFrame)
{
    // The simulated screen must match the preset given below, so it is changed before the scan
    // starts.
    sim::SimConfig config;
    config.screenMode = sim::DeviceScreen::Mode::Vga;
    sim.setConfig(config);
    const LyrctlRun run = scan({QStringLiteral("--preset"), QStringLiteral("diagram-vga"), QStringLiteral("--area"),
                          QStringLiteral("630,50,20,30"), QStringLiteral("--frame"), QStringLiteral("336699"),
                          QStringLiteral("--out"), path("area.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.lastLine(), "All data received!");
    QImage image;
    ASSERT_TRUE(image.load(path("area.png"), "PNG"));
    // The picture keeps its full size even though the scanned area is only a small part of it.
    // Checking this first makes the coordinates in the loops below valid.
    ASSERT_EQ(image.size(), QSize(810, 490));
    // The VGA screen is 640 wide and the area starts at 630, so of the 20 columns asked for 640 -
    // 630 = 10 remain. The height of 30 fits and stays.
    const ScanRect cut{630, 50, 10, 30};  // W cut to ScreenWidth - X
    const sim::DeviceScreen screen(sim::DeviceScreen::Mode::Vga);
    // Pixels outside the cut area are checked too, and must have the frame colour 336699, not
    // black.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(RgbOf(image, x, y), ExpectedAfterScan(screen, cut, x, y, RgbOf(0x336699), RgbOf(0x336699)))
                << x << "," << y;
    }
}

TEST_F(LyrctlScanTest, OtherEndsExitOneAndStillWriteThePicture)
{
    // The device is reachable but the scan fails, which gives exit status 1. The second half stops
    // the simulator and expects 3, so a script can tell the two apart. In both cases a readable
    // bitmap has to be there.
    sim.withModel([](sim::DeviceModel& model) { model.setScanFaults({5, -1, -1, -1}); });
    const LyrctlRun run = scan({QStringLiteral("--out"), path("refused.bmp")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lastLine(), "Device doesn't respond!");
    EXPECT_TRUE(SavedPicture::Read(path("refused.bmp")).isBitmap());

    sim.stop();
    const LyrctlRun offline = scan({QStringLiteral("--out"), path("offline.bmp")});
    EXPECT_EQ(offline.exitCode, 3);
    EXPECT_EQ(offline.lastLine(), "No connection available!");
    EXPECT_TRUE(SavedPicture::Read(path("offline.bmp")).isBitmap());
}

// A name the system refuses ends the command before the scan, with the system's reason.
TEST_F(LyrctlScanTest, AnOutputTheSystemRefusesFailsBeforeScanning)
{
    // The first name has missing folders in its path. The second is 300 + 4 = 304 characters long,
    // more than the 255 that usual Linux file systems allow for one name.
    const struct {
        QString out;
        std::string reason;
    } cases[] = {
        {path("no/such/folder/x.bmp"), "No such file or directory"},
        {folder.filePath(QString(300, u'x') + QStringLiteral(".bmp")), "File name too long"},
    };
    for (const auto& c : cases) {
        const LyrctlRun run = scan({QStringLiteral("--out"), c.out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.lastLine().rfind("Cannot save file \"" + c.out.toStdString() + "\"", 0), 0u) << run.lastLine();
        EXPECT_NE(run.lastLine().find(c.reason), std::string::npos) << run.lastLine();
        // The simulator has received nothing, so the output was tried before the device was asked
        // for anything.
        EXPECT_TRUE(sim.received().empty()) << run.lastLine();
    }
    // Hidden entries count as well, so a temporary file left by the failed attempts would show.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(LyrctlScanTest, UsageErrorsExitTwoWithOneLineAndHelpExitsZero)
{
    // The empty list lacks the required --out. Others have an area with too few numbers or with a
    // word in it, or a colour that is not six hexadecimal digits. --count and --frames are refused
    // without --watch, and with it a count of 0 or a negative interval is refused.
    const QStringList cases[] = {
        {},
        {QStringLiteral("--preset"), QStringLiteral("half-vga"), QStringLiteral("--out"), QStringLiteral("x.bmp")},
        {QStringLiteral("--area"), QStringLiteral("1,2,3"), QStringLiteral("--out"), QStringLiteral("x.bmp")},
        {QStringLiteral("--area"), QStringLiteral("1,2,3,four"), QStringLiteral("--out"), QStringLiteral("x.bmp")},
        {QStringLiteral("--frame"), QStringLiteral("12345"), QStringLiteral("--out"), QStringLiteral("x.bmp")},
        {QStringLiteral("--frame"), QStringLiteral("GG0000"), QStringLiteral("--out"), QStringLiteral("x.bmp")},
        {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--out"), QStringLiteral("x.bmp")},
        {QStringLiteral("--frames"), QStringLiteral("d"), QStringLiteral("--out"), QStringLiteral("x.bmp")},
        {QStringLiteral("--watch"), QStringLiteral("--count"), QStringLiteral("0"), QStringLiteral("--out"),
         QStringLiteral("x.bmp")},
        {QStringLiteral("--watch"), QStringLiteral("--interval"), QStringLiteral("-5"), QStringLiteral("--out"),
         QStringLiteral("x.bmp")},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const LyrctlRun run = scan(options);
        EXPECT_EQ(run.exitCode, 2);
        // Asks whether the message starts with the program's name, since rfind from position 0 can
        // match only there. The message goes to the error stream, and standard output must stay
        // empty.
        EXPECT_EQ(run.err.rfind("lyrctl: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.lines.empty());
    }
    const LyrctlRun help = scan({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.lines.size(), 0u);
    EXPECT_EQ(sim.connectionCount(), 0);
}

// Reads the calling thread's mask without changing it, because no new set is given. The comparison
// with 1 keeps an error result of -1 from counting as blocked.
bool InterruptBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1;
}

// Ctrl-C mid-scan: the cancel goes out, the columns so far are saved, exit 1, and
// Ctrl-C is left as it was.
TEST_F(LyrctlScanTest, InterruptCancelsAndSavesWhatArrived)
{
    sim.withModel([](sim::DeviceModel& model) { model.setScanFaults({std::nullopt, -1, -1, 10}); });
    // Checked before the run, so that the same check afterwards shows that lyrctl restored the
    // mask and did not merely leave an earlier state.
    ASSERT_FALSE(InterruptBlocked());
    // Ctrl-C once the tenth column has reached the socket, not when it is only queued:
    // what arrived before the cancel is saved, however late the client reads it.
    std::optional<uint64_t> writesUpToTenth;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The number of writes is noted once, at the first tick that sees ten columns sent. It may
        // already include later writes, which only makes the wait below a little longer.
        sim.withModel([&](sim::DeviceModel& model) {
            if (!writesUpToTenth && model.screenScan().columnsSent() >= 10)
                writesUpToTenth = model.writesMade();
        });
        // Compares writes that are finished with the number noted, which is how the test knows
        // that the tenth column has left the queue. The timer stops before the signal, so exactly
        // one is raised.
        if (writesUpToTenth && sim.writesDone() >= *writesUpToTenth) {
            poll.stop();
            raise(SIGINT);  // to this thread, where lyrctl has it blocked and waits for it
        }
    });
    poll.start(2);

    const LyrctlRun run = scan({QStringLiteral("--out"), path("interrupted.bmp")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(run.lastLine(), "Scan cancelled.");
    // The simulator may read the cancel after the command has returned, so the test waits for it.
    // It must be the last byte received, with nothing sent after it.
    EXPECT_TRUE(waitUntil([&] { return !sim.received().empty() && sim.received().back() == CMD_SCAN_CANCEL; }));
    EXPECT_FALSE(InterruptBlocked());
    const SavedPicture saved = SavedPicture::Read(path("interrupted.bmp"));
    ASSERT_TRUE(saved.isBitmap());
    const sim::DeviceScreen screen;
    // The frame is five pixels wide, so screen column 9, row 0 lies at 14, 5 in the picture.
    // Columns count from 0, which makes column 9 the tenth and last one expected.
    EXPECT_EQ(saved.bitmapPixel(9 + 5, 5), ExpandPixel(screen.pixel(9, 0)));
    EXPECT_EQ(saved.bitmapPixel(10 + 5, 300), ExpandPixel(0)) << "column 10 never came";
    // Screen pixel 10, 295 is the one at 15, 300 in the picture. It must not be black on the
    // device, or the check before would pass even if column 10 had arrived.
    EXPECT_NE(ExpandPixel(screen.pixel(10, 295)), ExpandPixel(0));
}

// --- scan --watch ------------------------------------------------------------------

class LyrctlWatchTest : public LyrctlScanTest {
protected:
    // The base version has to run first, as it starts the simulator; overriding it would otherwise
    // leave the fixture without one.
    void SetUp() override
    {
        LyrctlScanTest::SetUp();
        sim.setConfig(MovingScreenConfig());
    }
    // The arguments common to the watch tests: the area that contains movement, the file that is
    // replaced at each frame, and a folder that keeps each frame under its own number.
    QStringList watch(const QString& out) const
    {
        const ScanRect a = kMovingArea;
        return {QStringLiteral("--area"), QStringLiteral("%1,%2,%3,%4").arg(a.x).arg(a.y).arg(a.w).arg(a.h),
                QStringLiteral("--watch"), QStringLiteral("--out"), out, QStringLiteral("--frames"), path("frames")};
    }
    // Frame `number` (from 1) as lyrctl writes it: the screen after number - 1
    // completed scans, on a black picture in a black frame.
    static QImage expectedFrame(int number) { return ExpectedPicture(number - 1, kMovingArea, Rgb{}, Rgb{}); }
    // The number is padded with zeros to six digits, so frame 1 is frame-000001.png.
    QString framePath(int number) const
    {
        return QDir(path("frames")).filePath(QStringLiteral("frame-%1.png").arg(number, 6, 10, QLatin1Char('0')));
    }
    // Counts a line only if it carries the next number in sequence, so a result of 3 means that
    // frames 1, 2 and 3 were reported in that order. The two spaces after the number keep "Frame
    // 1" from matching "Frame 10".
    static int FrameLines(const LyrctlRun& run)
    {
        int count = 0;
        for (const std::string& line : run.lines)
            count += line.rfind("Frame " + std::to_string(count + 1) + "  ", 0) == 0 ? 1 : 0;
        return count;
    }
};

// Every frame is the screen of its scan; FILE is the last, written by replacing the
// file as a whole: a second name for the file as it was still shows the old bytes.
TEST_F(LyrctlWatchTest, CountFramesEachTheScreenOfItsScanAndFileReplacedAsAWhole)
{
    const QString out = path("live.png");
    {
        // The inner block closes the file before the link is made and the command runs, so the old
        // bytes are really on disk.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Gives the old file a second name. Writing into the file in place would change what this name
    // shows, while putting a new file under the first name leaves it alone.
    ASSERT_EQ(::link(QFile::encodeName(out).constData(), QFile::encodeName(path("kept")).constData()), 0);

    const LyrctlRun run = scan(watch(out) + QStringList{QStringLiteral("--count"), QStringLiteral("3")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.lastLine(), "Live copy stopped after 3 frames.");
    EXPECT_EQ(FrameLines(run), 3);
    for (const std::string& line : run.lines) {
        if (line.rfind("Frame ", 0) == 0) {
            EXPECT_NE(line.find(" frames/s"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(PictureDifference(QImage(out), expectedFrame(3)), QString());

    QFile kept(path("kept"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old")) << "the old file was written over in place";
    struct stat outStat {};
    struct stat keptStat {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &outStat), 0);
    ASSERT_EQ(::stat(QFile::encodeName(path("kept")).constData(), &keptStat), 0);
    // Different inode numbers confirm that the output is a new file and not the old one with new
    // contents.
    EXPECT_NE(outStat.st_ino, keptStat.st_ino);

    EXPECT_EQ(QDir(path("frames")).entryList(QDir::Files).size(), 3);
    QImage before;
    for (int number = 1; number <= 3; ++number) {
        const QImage frame(framePath(number));
        EXPECT_EQ(PictureDifference(frame, expectedFrame(number)), QString()) << "frame " << number;
        // There is nothing to compare the first frame with. A frame that failed to load is skipped
        // too, since reading pixels from a null image is not valid; the comparison just above has
        // already reported it.
        if (before.isNull() || frame.isNull()) {
            before = frame;
            continue;
        }
        // Neighbouring frames differ, and only in the rows of the screen that moves.
        bool differ = false;
        for (int y = 0; y < frame.height(); ++y) {
            // Turns a picture row into a screen row: the frame's border is taken off and the top
            // of the scanned area added. Row kBorder of the picture is thus the area's first row.
            const int screenRow = kMovingArea.y + y - ScanArea::kBorder;
            const bool moving = screenRow >= sim::DeviceScreen::kMotionBandTop &&
                                screenRow < sim::DeviceScreen::kMotionBandTop + sim::DeviceScreen::kMotionBandHeight;
            for (int x = 0; x < frame.width(); ++x) {
                const bool same = frame.pixel(x, y) == before.pixel(x, y);
                differ = differ || !same;
                if (!moving) {
                    // Outside the moving band one differing pixel ends the test. Inside it
                    // differences are allowed, and at least one is required somewhere in the
                    // picture, or the two frames could be copies of the same scan.
                    ASSERT_TRUE(same) << "frame " << number << " at " << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(differ) << "frame " << number;
        before = frame;
    }
}

// Ctrl-C stops the copy: exit 0 and FILE holds the last complete frame.
TEST_F(LyrctlWatchTest, InterruptStopsWithTheLastCompleteFrame)
{
    ASSERT_FALSE(InterruptBlocked());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The second frame's file is the sign that at least two scans are complete. More may
        // finish before lyrctl acts on the signal, so the test does not fix their number.
        if (QFileInfo::exists(framePath(2))) {
            poll.stop();
            raise(SIGINT);  // to this thread, where lyrctl has it blocked and waits for it
        }
    });
    poll.start(1);
    const QString out = path("live.bmp");
    const LyrctlRun run = scan(watch(out));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    // The number of frames reported decides which picture is expected in the file. A frame that
    // was cut short by the interrupt must appear neither in the count nor in the file.
    const int frames = FrameLines(run);
    EXPECT_GE(frames, 2);
    EXPECT_EQ(run.lastLine(), "Live copy stopped after " + std::to_string(frames) + " frames.");
    EXPECT_EQ(PictureDifference(QImage(out), expectedFrame(frames)), QString());
    EXPECT_FALSE(InterruptBlocked());
}

// A scan that fails ends the copy with its text and exit 1.
TEST_F(LyrctlWatchTest, AFailedScanEndsWithItsText)
{
    // The fault is set before the first scan, so the copy ends without a single reported frame,
    // and the last line is the scan's own text and not the one about the live copy.
    sim.withModel([](sim::DeviceModel& model) { model.setScanFaults({5, -1, -1, -1}); });
    const LyrctlRun run = scan(watch(path("live.bmp")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lastLine(), "Device doesn't respond!");
    EXPECT_EQ(FrameLines(run), 0);
}

}  // namespace
}  // namespace lyr::test
