// The "Display Copy" page driven through its controls, offscreen, against the
// simulator: the area fields and presets, scans, the frame colour, saving.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

#include "link/Protocol.h"
#include "display/ScanPicture.h"
#include "sim/DeviceSimulator.h"
#include "sim/Frame.h"
#include "tests/support/EventWait.h"
#include "tests/support/MovingScreen.h"
#include "tests/support/SavedPicture.h"
#include "tests/support/ScriptedPrompt.h"
#include "ui/ColorSwatch.h"
#include "ui/DisplayPage.h"
#include "ui/MainWindow.h"
#include "ui/PictureView.h"

namespace lyr::test {
namespace {

constexpr uint32_t kFrameColor = 0x336699;
constexpr uint16_t kNoDevicePort = 1;  // nothing listens there

class DisplayPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Opens the window on the "Display Copy" page; with a device, once the automatic
    // "Synchronize" is over.
    void openWindow(uint16_t port)
    {
        auto scripted = std::make_unique<ScriptedPrompt>();
        prompt = scripted.get();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), port}, std::move(scripted));
        window->show();
        if (port != kNoDevicePort) {
            ASSERT_TRUE(waitUntil([&] { return !control<QLineEdit>("EWLANDevice")->text().isEmpty(); }));
        }
        setVisibleTabIndex(control<QTabWidget>("PC_main"), 1);
    }
    template <class T>
    T* control(const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    void click(const char* button) { control<QAbstractButton>(button)->click(); }
    // A click starts its operation and returns; this waits until it has ended.
    void clickAndWait(const char* button)
    {
        click(button);
        ASSERT_TRUE(waitUntil([&] { return !window->session().operationRunning(); }, 10000));
    }
    DisplayPage& page() { return window->page<DisplayPage>(); }

    void chooseFrameColor(uint32_t rgb)
    {
        prompt->colors.push_back(rgb);
        QTest::mouseClick(control<ColorSwatch>("S_Rahmen"), Qt::LeftButton);
    }
    SavedPicture saveAs(const QString& name)
    {
        const QString path = folder.filePath(name);
        prompt->files.push_back(path);
        window->MI_SpeichernClick();
        return SavedPicture::Read(path);
    }

    sim::DeviceSimulator sim;
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<TFMain> window;
    QTemporaryDir folder;
};

// --- area fields and presets ------------------------------------------------

struct AreaStep {
    enum Kind { Click, Type, Leave, ArrowUp } kind;
    const char* control;
    const char* text = "";
};

struct AreaCase {
    const char* name;
    std::vector<AreaStep> steps;
    std::array<int, 4> shown;  // X, Y, W, H as the fields read
    QSize control;             // of the picture
    const char* preset;        // the radio button checked
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class AreaFields : public DisplayPageTest, public ::testing::WithParamInterface<AreaCase> {
protected:
    void run(const AreaStep& step)
    {
        if (step.kind == AreaStep::Click) {
            click(step.control);
            return;
        }
        auto* spin = control<QSpinBox>(step.control);
        switch (step.kind) {
        case AreaStep::Type:
            spin->selectAll();
            if (QString(step.text).isEmpty())
                QTest::keyClick(spin, Qt::Key_Backspace);
            else
                QTest::keyClicks(spin, step.text);
            break;
        case AreaStep::Leave: QTest::keyClick(spin, Qt::Key_Return); break;
        case AreaStep::ArrowUp: QTest::keyClick(spin, Qt::Key_Up); break;
        case AreaStep::Click: break;
        }
    }
};

TEST_P(AreaFields, RulesRunOnEveryChange)
{
    openWindow(kNoDevicePort);
    for (const AreaStep& step : GetParam().steps)
        run(step);
    const char* fields[] = {"SE_X", "SE_Y", "SE_B", "SE_H"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(control<QSpinBox>(fields[i])->text().toInt(), GetParam().shown[i]) << fields[i];
    EXPECT_EQ(control<PictureView>("I_Scan")->size(), GetParam().control);
    EXPECT_TRUE(control<QRadioButton>(GetParam().preset)->isChecked());
}

using S = AreaStep;
INSTANTIATE_TEST_SUITE_P(
    DisplayPage, AreaFields,
    ::testing::Values(
        AreaCase{"WidthCutAtTheRightEdge",
                 {{S::Type, "SE_B", "700"}, {S::Leave, "SE_B"}, {S::Type, "SE_X", "100"}, {S::Leave, "SE_X"},
                  {S::Type, "SE_B", "800"}},
                 {100, 0, 700, 480}, {710, 490}, "RB_GWVGA"},
        AreaCase{"XBackToZeroOnFullVga", {{S::Click, "RB_GVGA"}, {S::Type, "SE_X", "200"}},
                 {0, 0, 640, 480}, {650, 490}, "RB_GVGA"},
        AreaCase{"HeightCutAtTheBottom",
                 {{S::Type, "SE_H", "387"}, {S::Leave, "SE_H"}, {S::Type, "SE_Y", "93"}, {S::Leave, "SE_Y"},
                  {S::Type, "SE_H", "480"}},
                 {0, 93, 800, 387}, {810, 397}, "RB_GWVGA"},
        AreaCase{"DiagramVgaAfterFullWvga", {{S::Click, "RB_DVGA"}}, {0, 93, 520, 387}, {530, 397}, "RB_DVGA"},
        AreaCase{"DiagramWvgaAfterDiagramVga", {{S::Click, "RB_DVGA"}, {S::Click, "RB_DWVGA"}},
                 {0, 93, 648, 387}, {658, 397}, "RB_DWVGA"},
        AreaCase{"PresetDoesNotFollowTypedWidth",
                 {{S::Click, "RB_GVGA"}, {S::Type, "SE_B", "800"}, {S::Leave, "SE_B"}},
                 {0, 0, 640, 480}, {650, 490}, "RB_GVGA"},
        AreaCase{"WidthTypedBeyondItsRange", {{S::Type, "SE_B", "900"}}, {0, 0, 800, 480}, {810, 490}, "RB_GWVGA"},
        AreaCase{"TypedYKeptWhileTyping",
                 {{S::Type, "SE_H", "0"}, {S::Leave, "SE_H"}, {S::Type, "SE_Y", "475"}},
                 {0, 475, 800, 0}, {810, 10}, "RB_GWVGA"},
        AreaCase{"TypedYBroughtIntoRangeOnLeaving",
                 {{S::Type, "SE_H", "0"}, {S::Leave, "SE_H"}, {S::Type, "SE_Y", "475"}, {S::Leave, "SE_Y"}},
                 {0, 470, 800, 0}, {810, 10}, "RB_GWVGA"},
        AreaCase{"ArrowsKeepTheRange",
                 {{S::Type, "SE_H", "0"}, {S::Leave, "SE_H"}, {S::Type, "SE_Y", "470"}, {S::Leave, "SE_Y"},
                  {S::ArrowUp, "SE_Y"}},
                 {0, 470, 800, 0}, {810, 10}, "RB_GWVGA"},
        AreaCase{"EmptyWidthReadsAsZero", {{S::Type, "SE_B", ""}}, {0, 0, 0, 480}, {10, 490}, "RB_GWVGA"},
        AreaCase{"EmptyWidthLeftShowsZero", {{S::Type, "SE_B", ""}, {S::Leave, "SE_B"}},
                 {0, 0, 0, 480}, {10, 490}, "RB_GWVGA"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- scans --------------------------------------------------------------------

struct ScanCase {
    const char* name;
    const char* preset;
    sim::DeviceScreen::Mode screen;
    ScanRect area;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class WholeScan : public DisplayPageTest, public ::testing::WithParamInterface<ScanCase> {};

// Every pixel of the saved file: the device's pixel bytes expanded, in a frame of the
// chosen colour, and the black of the start beyond the picture control. In Diagram
// VGA (H = 387) each column frame ends in three fill bytes that the simulator sets
// to white: the frame rows below the copy show they are not drawn.
TEST_P(WholeScan, SavedPictureHoldsTheScreenInItsFrame)
{
    const ScanCase& c = GetParam();
    sim::SimConfig config;
    config.screenMode = c.screen;
    sim.setConfig(config);
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    click(c.preset);
    chooseFrameColor(kFrameColor);

    clickAndWait("B_Dispcpy");
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("All data received!"));
    EXPECT_EQ(control<QLabel>("L_Spalte")->text(), QString::number(c.area.w));
    EXPECT_EQ(control<QProgressBar>("PB_Scan")->value(), 100);
    EXPECT_TRUE(control<PictureView>("I_Scan")->isVisible());

    const SavedPicture saved = saveAs(QStringLiteral("copy.bmp"));
    ASSERT_TRUE(saved.isBitmap());
    const sim::DeviceScreen screen(c.screen);
    for (int y = 0; y < ScanPicture::kHeight; ++y) {
        for (int x = 0; x < ScanPicture::kWidth; ++x) {
            ASSERT_EQ(saved.bitmapPixel(x, y), ExpectedAfterScan(screen, c.area, x, y, RgbOf(kFrameColor), Rgb{}))
                << "at " << x << "," << y;
        }
    }
    // The device's pure blue lands in the file as blue, green, red = FF 00 00.
    const int blueColumn = screen.width() * 6 / 8 + 1 - c.area.x;  // inside the blue bar at the top
    ASSERT_EQ(screen.pixel(c.area.x + blueColumn, c.area.y), 0xE0);
    EXPECT_EQ(saved.bytes.mid(saved.offsetOf(blueColumn + 5, 5), 3), QByteArray("\xFF\x00\x00", 3));
}

INSTANTIATE_TEST_SUITE_P(DisplayPage, WholeScan,
                         ::testing::Values(ScanCase{"FullWvga", "RB_GWVGA", sim::DeviceScreen::Mode::Wvga,
                                                    {0, 0, 800, 480}},
                                           ScanCase{"DiagramVga", "RB_DVGA", sim::DeviceScreen::Mode::Vga,
                                                    {0, 93, 520, 387}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scan's columns go to the scan whatever tab is in front: one switched to while
// it runs changes nothing.
TEST_F(DisplayPageTest, ScanGoesOnWhenTheTabChanges)
{
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    bool switched = false;
    const auto switchOnce = QObject::connect(&page().scan(), &DisplayScan::progressChanged, [&] {
        if (!switched && page().scan().progress() > 0) {
            switched = true;
            setVisibleTabIndex(control<QTabWidget>("PC_main"), 2);
        }
    });
    clickAndWait("B_Dispcpy");
    QObject::disconnect(switchOnce);
    EXPECT_TRUE(switched);
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("All data received!"));
    EXPECT_EQ(control<QLabel>("L_Spalte")->text(), QStringLiteral("800"));
}

TEST_F(DisplayPageTest, ScanWithoutLinkPaintsTheFrameAndSaysSo)
{
    openWindow(kNoDevicePort);
    const uint8_t green[] = {0x1C, 0x1C};
    window->picture().drawColumn(100, 100, green);
    ASSERT_NE(window->picture().image().pixelColor(100, 100), QColor(Qt::black));

    clickAndWait("B_Dispcpy");
    EXPECT_EQ(prompt->messages, QStringList{QStringLiteral("No connection available!")});
    EXPECT_EQ(window->picture().image().pixelColor(100, 100), QColor(Qt::black));
    EXPECT_EQ(window->picture().image().pixelColor(100, 101), QColor(Qt::black));
    EXPECT_TRUE(control<QPushButton>("B_Dispcpy")->isEnabled());
    EXPECT_TRUE(control<PictureView>("I_Scan")->isVisible());
}

// While the columns come in "Scan" is disabled, "Cancel" shown and the picture
// hidden. "Cancel" ends the scan with its own text. Columns still on their way
// after "Cancel" are dropped: a column numbered 18 would otherwise be read as a
// version reply.
TEST_F(DisplayPageTest, CancelledScanLeavesTheNextOperationAlone)
{
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    const QString versions = control<QLineEdit>("EWLANDevice")->text();
    struct {
        bool seen = false;
        bool scanEnabled = true;
        bool cancelShown = false;
        bool pictureShown = true;
    } during;
    QObject::connect(&page().scan(), &DisplayScan::progressChanged, window.get(), [&] {
        if (during.seen || page().scan().columnText() != QStringLiteral("10"))
            return;
        during = {true, control<QPushButton>("B_Dispcpy")->isEnabled(), control<QPushButton>("B_Abort")->isVisible(),
                  control<PictureView>("I_Scan")->isVisible()};
        QTimer::singleShot(0, window.get(), [&] { click("B_Abort"); });
    });

    clickAndWait("B_Dispcpy");
    EXPECT_TRUE(during.seen);
    EXPECT_FALSE(during.scanEnabled);
    EXPECT_TRUE(during.cancelShown);
    EXPECT_FALSE(during.pictureShown);
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("Scan cancelled."));
    EXPECT_TRUE(control<QPushButton>("B_Abort")->isHidden());
    EXPECT_TRUE(control<PictureView>("I_Scan")->isVisible());

    // Once the simulator has the cancel, it has sent every column it will; two more
    // late frames follow them, the last one a status word the idle page takes.
    ASSERT_TRUE(waitUntil([&] { return !sim.received().empty() && sim.received().back() == CMD_SCAN_CANCEL; }));
    QTest::qWait(20);
    std::vector<uint8_t> lateColumn(484, 0x03);
    lateColumn[0] = 18;
    lateColumn[1] = 0;
    const uint64_t received = window->session().eventsReceived();
    ASSERT_TRUE(sim.sendFrames({lateColumn, sim::Word(4)}));
    ASSERT_TRUE(waitUntil([&] {
        return window->session().eventsReceived() >= received + 2 && window->session().eventsQueued() == 0;
    }));
    EXPECT_EQ(control<QLineEdit>("EWLANDevice")->text(), versions);

    setVisibleTabIndex(control<QTabWidget>("PC_main"), 0);
    clickAndWait("B_Sync");
    EXPECT_TRUE(control<QCheckBox>("CB_Konfiguration")->isChecked());
    EXPECT_EQ(control<QLineEdit>("EWLANDevice")->text(), versions);
}

// A double click on "Scan": its second click lands where the first did, after the
// page has shown "Cancel". That spot is still "Scan" (disabled while the scan runs):
// "Cancel" shows beside it, never in its place, so the scan goes on to its end.
TEST_F(DisplayPageTest, DoubleClickOnScanLeavesTheScanRunning)
{
    ASSERT_TRUE(sim.start(0));
    openWindow(sim.port());
    // The layouts asked for so far are done, as they are on the screen long before a
    // second click comes.
    const auto layOut = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
    layOut();
    QWidget* panel = control<QPushButton>("B_Dispcpy")->parentWidget();
    const QPoint spot = control<QPushButton>("B_Dispcpy")->geometry().center();
    const auto clickAtSpot = [&] {
        layOut();
        QWidget* under = panel->childAt(spot);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(panel, spot));
    };

    clickAtSpot();
    ASSERT_TRUE(page().scan().running());
    ASSERT_TRUE(control<QPushButton>("B_Abort")->isVisible());
    clickAtSpot();

    ASSERT_TRUE(waitUntil([&] { return !window->session().operationRunning(); }, 10000));
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("All data received!"));
}

// --- frame colour and export --------------------------------------------------

TEST_F(DisplayPageTest, NewFrameColourPaintsOnlyTheVisiblePart)
{
    openWindow(kNoDevicePort);
    click("RB_DVGA");  // 530 x 397 visible
    const uint8_t green[] = {0x1C};
    window->picture().drawColumn(600, 450, green);

    prompt->colors.push_back(std::nullopt);
    QTest::mouseClick(control<ColorSwatch>("S_Rahmen"), Qt::RightButton);
    EXPECT_EQ(window->picture().frameColor(), QColor(Qt::black)) << "cancelled";

    chooseFrameColor(kFrameColor);
    EXPECT_EQ(prompt->colorDialogs, (std::vector<uint32_t>{0x000000, 0x000000}));
    EXPECT_EQ(control<ColorSwatch>("S_Rahmen")->color(), QColor::fromRgb(kFrameColor));
    const QImage& image = window->picture().image();
    EXPECT_EQ(image.pixelColor(0, 0), QColor::fromRgb(kFrameColor));
    EXPECT_EQ(image.pixelColor(529, 396), QColor::fromRgb(kFrameColor));
    EXPECT_EQ(image.pixelColor(530, 396), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(600, 450), QColor(0, 255, 0)) << "outside the visible part";
}

TEST_F(DisplayPageTest, SaveRightAfterStartWritesAnAllBlackBitmap)
{
    openWindow(kNoDevicePort);
    const SavedPicture saved = saveAs(QStringLiteral("start.bmp"));
    ASSERT_TRUE(saved.isBitmap());
    EXPECT_EQ(saved.bytes.mid(54).count('\0'), kBitmapFileBytes - 54);
    ASSERT_EQ(prompt->saveDialogs.size(), 1u);
    EXPECT_EQ(prompt->saveDialogs[0].defaultExtension, QStringLiteral("*.BMP"));
    EXPECT_EQ(prompt->saveDialogs[0].filter, QStringLiteral("Bilddatei *.BMP|*.BMP|PNG picture *.png|*.png"));
    EXPECT_TRUE(prompt->messages.isEmpty());

    // The dialog's second file type: a name ending in .png gets a PNG file.
    const QString png = folder.filePath(QStringLiteral("start.png"));
    prompt->files.push_back(png);
    window->MI_SpeichernClick();
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(810, 490));
    EXPECT_EQ(image.pixelColor(400, 200), QColor(Qt::black));
}

TEST_F(DisplayPageTest, SaveActsOnlyOnThisPageAndReportsAFailedWrite)
{
    openWindow(kNoDevicePort);
    setVisibleTabIndex(control<QTabWidget>("PC_main"), 0);
    prompt->files.push_back(folder.filePath(QStringLiteral("update.bmp")));
    window->MI_SpeichernClick();
    EXPECT_TRUE(prompt->saveDialogs.empty());

    setVisibleTabIndex(control<QTabWidget>("PC_main"), 1);
    prompt->files = {QString()};  // cancelled
    window->MI_SpeichernClick();
    EXPECT_TRUE(prompt->messages.isEmpty());

    const QString missing = folder.filePath(QStringLiteral("no/such/folder/copy.bmp"));
    prompt->files = {missing};
    window->MI_SpeichernClick();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_FALSE(prompt->messages[0].isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(DisplayPageTest, ClipboardGetsTheWholePicture)
{
    openWindow(kNoDevicePort);
    const uint8_t blue[] = {0xE0};
    window->picture().drawColumn(809, 489, blue);
    click("B_Clip");
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(810, 490));
    EXPECT_EQ(copied.pixelColor(809, 489), QColor(0, 0, 255));
}

// --- "Live" ------------------------------------------------------------------------

class LivePage : public DisplayPageTest {
protected:
    // The window on a moving screen, the area around the band that moves.
    void openOnMovingScreen()
    {
        ASSERT_TRUE(sim.start(0));
        sim.setConfig(MovingScreenConfig());
        openWindow(sim.port());
        page().area().applyArea(ScanArea::Preset::FullWvga, kMovingArea);
    }
    DisplayMirror& mirror() { return page().mirror(); }
    // Frame `number` (from 1) in the window's black frame on its black picture.
    static QImage expectedFrame(int number) { return ExpectedPicture(number - 1, kMovingArea, Rgb{}, Rgb{}); }

public:
    // For the ways to stop, which act on the window from outside the fixture.
    using DisplayPageTest::control;
    using DisplayPageTest::window;
};

struct LiveStop {
    const char* name;
    std::function<void(LivePage&)> stop;
};

void PrintTo(const LiveStop& c, std::ostream* os) { *os << c.name; }

class LiveStops : public LivePage, public ::testing::WithParamInterface<LiveStop> {};

// However it is stopped, the picture keeps the last complete frame, and the page is
// back to its resting state.
TEST_P(LiveStops, AfterSomeFramesThePictureIsTheLastCompleteFrame)
{
    openOnMovingScreen();
    click("B_Live");
    EXPECT_TRUE(mirror().running());
    EXPECT_TRUE(control<QPushButton>("B_Live")->isChecked());
    EXPECT_FALSE(control<QPushButton>("B_Dispcpy")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("B_Abort")->isVisible());
    EXPECT_TRUE(control<PictureView>("I_Scan")->isVisible()) << "frames are drawn in view";
    ASSERT_TRUE(waitUntil([&] { return mirror().frames() >= 3; }, 10000));
    EXPECT_TRUE(control<QLabel>("L_Rate")->text().endsWith(QStringLiteral(" frames/s")))
        << control<QLabel>("L_Rate")->text().toStdString();

    GetParam().stop(*this);
    ASSERT_TRUE(waitUntil([&] { return !mirror().running() && !window->session().operationRunning(); }, 10000));
    EXPECT_EQ(PictureDifference(window->picture().image(), expectedFrame(mirror().frames())), QString())
        << mirror().frames() << " frames";
    // The readout describes that frame too, not where a cancelled scan stopped.
    EXPECT_EQ(control<QLabel>("L_Spalte")->text(), QString::number(kMovingArea.w));
    EXPECT_EQ(control<QProgressBar>("PB_Scan")->value(), 100);
    EXPECT_FALSE(control<QPushButton>("B_Live")->isChecked());
    EXPECT_TRUE(control<QPushButton>("B_Dispcpy")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("B_Abort")->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    DisplayPage, LiveStops,
    ::testing::Values(LiveStop{"LiveAgain", [](LivePage& t) { t.control<QAbstractButton>("B_Live")->click(); }},
                      LiveStop{"Cancel", [](LivePage& t) { t.control<QAbstractButton>("B_Abort")->click(); }},
                      LiveStop{"AnotherTab",
                               [](LivePage& t) { setVisibleTabIndex(t.control<QTabWidget>("PC_main"), 2); }},
                      LiveStop{"WindowClosed", [](LivePage& t) { t.window->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// While a frame is being drawn, copy and save take the frame before it, whole.
TEST_F(LivePage, CopyAndSaveTakeTheLastCompleteFrame)
{
    openOnMovingScreen();
    SavedPicture saved;
    bool taken = false;
    QObject::connect(&mirror().scan(), &DisplayScan::progressChanged, window.get(), [&] {
        if (taken || mirror().frames() != 2 || mirror().scan().columnText().toInt() < kMovingArea.w / 2)
            return;
        taken = true;
        click("B_Clip");
        saved = saveAs(QStringLiteral("live.png"));
        click("B_Live");
    });
    click("B_Live");
    ASSERT_TRUE(waitUntil([&] { return !mirror().running(); }, 10000));
    ASSERT_TRUE(taken);
    EXPECT_EQ(PictureDifference(QGuiApplication::clipboard()->image(), expectedFrame(2)), QString());
    QImage savedImage;
    ASSERT_TRUE(savedImage.loadFromData(saved.bytes));
    EXPECT_EQ(PictureDifference(savedImage, expectedFrame(2)), QString());
}

}  // namespace
}  // namespace lyr::test
