// The "Recorder" page driven through its controls, offscreen, against the simulator:
// the list and its captions, copying into the chosen folder, a picture into the
// display copy, an upload from the folder's file list, and the remembered folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "display/ExpandPixel.h"
#include "link/Protocol.h"
#include "recorder/RecorderTexts.h"
#include "sim/DeviceScreen.h"
#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"
#include "tests/support/ClickAndWait.h"
#include "tests/support/EventWait.h"
#include "tests/support/RecorderSim.h"
#include "tests/support/ScriptedPrompt.h"
#include "ui/MainWindow.h"
#include "ui/RecorderPage.h"

namespace lyr::test {
namespace {

using recorder::text::Q;

// Runs the real main window against a simulator in the same process. A test prepares the
// simulator's recordings first if it needs special ones, then calls openWindow, which connects and
// shows the recorder tab, and then works through the controls. The answers and messages of dialogs
// go through the scripted prompt, so nothing blocks on a user.
class RecorderPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Port 0 lets the system choose a free port; openWindow asks the simulator which one it
        // got.
        ASSERT_TRUE(sim.start(0));
        // Every test starts with "SigMF" as a first run has it: unticked.
        QSettings(QStringLiteral("LYR"), QStringLiteral("lyr71")).remove(QStringLiteral("recorder/sigmf"));
    }
    void openWindow()
    {
        auto scripted = std::make_unique<ScriptedPrompt>();
        // The plain pointer has to be taken before the move empties the unique_ptr. The window
        // owns the prompt from then on, so the pointer is good only as long as this window lives.
        prompt = scripted.get();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), sim.port()}, std::move(scripted));
        window->show();
        // The automatic "Synchronize" after connecting holds the device for a moment.
        ASSERT_TRUE(waitUntil([&] { return !window->controls().EWLANDevice->text().isEmpty(); }));
        // Tab 2 holds the recorder page. Its controls count as visible only while this tab is the
        // current one, which the cancel test relies on.
        setVisibleTabIndex(ui().PC_main, 2);
    }
    MainWindowUi& ui() { return window->controls(); }
    QTableWidget* grid() { return ui().SG_Files; }
    void loadList()
    {
        ASSERT_TRUE(clickAndWait(ui().B_List, window->session()));
        ASSERT_EQ(prompt->lastMessage(), Q(recorder::text::ListLoaded));
    }
    // Waits until the folder's file list shows the file, and returns its index there.
    QModelIndex listedFile(const QString& path)
    {
        // QFileSystemModel picks up new files in the background, hence the wait. If it times out
        // the index stays invalid and is returned as such, so callers check isValid().
        QModelIndex index;
        waitUntil([&] {
            index = recorderFileIndex(ui(), path);
            return index.isValid();
        });
        return index;
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    ScriptedPrompt* prompt = nullptr;
    // Declared last and therefore destroyed first, while the simulator it is connected to and the
    // folder it shows still exist.
    std::unique_ptr<TFMain> window;
};

TEST_F(RecorderPageTest, ListShowsEntriesAndTheirCaptions)
{
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {sim::TextRecording("00001 S  13:10        0", "x"),
                                         sim::TextRecording("0002 T  13:00         0", "x"),
                                         sim::TextRecording("00003 B3 09:15   7,100,000", "x"),
                                         sim::TextRecording("0004 XS 10:00        0", "x")};
    });
    openWindow();
    QCheckBox* deco = ui().CB_Deco;

    loadList();

    ASSERT_EQ(grid()->rowCount(), 4);
    EXPECT_EQ(grid()->item(2, 0)->text(), QStringLiteral("00003 B3 09:15   7,100,000"));
    // Five leading characters put the kind at 7-8, four at 6-7; only its first
    // character counts, and the tick stays as it was.
    const QStringList captions{QStringLiteral("Decompress to BMP"), QStringLiteral("Save to TXT"),
                               QStringLiteral("Decompress to WAV"), QStringLiteral("Decompress to WAV")};
    EXPECT_EQ(deco->text(), captions[0]) << "the first entry's, after the list";
    // The order starts away from row 0, whose caption is already showing, so every step is a real
    // change of row: selecting the current cell again would emit no signal and prove nothing.
    for (const int row : {1, 0, 3, 2}) {
        grid()->setCurrentCell(row, 0);
        EXPECT_EQ(deco->text(), captions[row]) << row;
        EXPECT_TRUE(deco->isChecked());
    }

    // Swap and SigMF can be chosen only while this box is ticked. Moving to another row updates
    // the caption but must not put the tick back.
    deco->click();
    EXPECT_FALSE(ui().CB_Swap->isEnabled());
    EXPECT_FALSE(ui().CB_Sigmf->isEnabled());
    grid()->setCurrentCell(0, 0);
    EXPECT_FALSE(deco->isChecked());
    deco->click();
    EXPECT_TRUE(ui().CB_Swap->isEnabled());
    EXPECT_TRUE(ui().CB_Sigmf->isEnabled());
}

TEST_F(RecorderPageTest, EmptyListLeavesOneEmptyRow)
{
    sim.withModel([](sim::DeviceModel& model) { model.recorder().recordings().clear(); });
    openWindow();
    // Taken before loading, because with no first entry to derive a caption from, the old one has
    // to stay.
    const QString caption = ui().CB_Deco->text();

    loadList();

    EXPECT_EQ(grid()->rowCount(), 1);
    // The remaining row has no item, so code that reads the text of a cell must expect a null
    // pointer here.
    EXPECT_EQ(grid()->item(0, 0), nullptr);
    EXPECT_EQ(ui().CB_Deco->text(), caption);
}

TEST_F(RecorderPageTest, CopiesIntoTheChosenFolderAndUploadsFromIt)
{
    openWindow();
    showRecorderFolder(ui(), folder.path());
    ASSERT_EQ(recorderFolder(ui()), folder.path());
    loadList();
    // Row 1 is recording 2, which is why the file written below begins with File2.
    grid()->setCurrentCell(1, 0);
    bool buttonsOffWhileRunning = false;
    // The buttons are sampled from inside the signal, since they are enabled again by the time
    // clickAndWait returns.
    QObject::connect(&window->page<RecorderPage>().download(), &recorder::RecordingDownload::runningChanged,
                     [&](bool running) {
                         if (running)
                             buttonsOffWhileRunning = !ui().B_List->isEnabled() && !ui().B_Files->isEnabled() &&
                                                      !ui().B_Upload->isEnabled() && !ui().CB_Deco->isEnabled();
                     });

    ASSERT_TRUE(clickAndWait(ui().B_Files, window->session()));

    EXPECT_EQ(prompt->lastMessage(), Q(recorder::text::FileLoaded));
    EXPECT_TRUE(buttonsOffWhileRunning);
    EXPECT_TRUE(ui().B_List->isEnabled() && ui().CB_Swap->isEnabled());
    EXPECT_EQ(ui().PB_Files->value(), 100);
    EXPECT_TRUE(ui().L_Deco->text().startsWith(QStringLiteral("Compression Rate: ")));
    // The whole recording arrived: as much received as announced.
    const QRegularExpression complete(QStringLiteral(R"(^(\d+\.\d) of \1 (KiB|MiB)\b)"));
    // The back-reference demands the same number on both sides: "1.3 of 1.3 KiB" matches, "1.2 of
    // 1.3 KiB" does not.
    EXPECT_TRUE(complete.match(ui().L_Transfer->text()).hasMatch()) << ui().L_Transfer->text().toStdString();
    const QString wav = folder.filePath(QStringLiteral("File2_163840Spls_145500000Hz.WAV"));
    EXPECT_TRUE(listedFile(wav).isValid()) << "the file list shows the new file";

    const QString hex = folder.filePath(QStringLiteral("UP.HEX"));
    ASSERT_TRUE(WriteAll(hex, QByteArray(1280, '\x5A')));
    // The upload takes its file from the selection in the list, so the new file has to appear
    // there before it can be chosen.
    const QModelIndex listed = listedFile(hex);
    ASSERT_TRUE(listed.isValid());
    ui().FLB_Files->setCurrentIndex(listed);

    ASSERT_TRUE(clickAndWait(ui().B_Upload, window->session()));

    EXPECT_EQ(prompt->lastMessage(), QString::fromLatin1(lyr::text::TransferFinished));
    EXPECT_TRUE(ui().PC_main->isEnabled());
    // 1280 bytes are 1.25 KiB, shown with one decimal as 1.3.
    EXPECT_TRUE(ui().L_Transfer->text().startsWith(QStringLiteral("1.3 of 1.3 KiB"))) << ui().L_Transfer->text().toStdString();
    // The window's end message does not prove that the simulator has stored everything yet, so its
    // result is polled. It is copied out within withModel and compared outside.
    ASSERT_TRUE(waitUntil([&] {
        sim::UploadResult result;
        sim.withModel([&result](sim::DeviceModel& model) { result = model.recorder().uploadResult(); });
        return result.complete && result.file == Bytes(1280, 0x5A);
    }));
}

// /dev/zero behind a link in the folder has no size to announce: refused before sending.
TEST_F(RecorderPageTest, UploadRefusesAFileThatIsNoRegularFile)
{
    openWindow();
    showRecorderFolder(ui(), folder.path());
    const QString zero = folder.filePath(QStringLiteral("ZERO.HEX"));
    // Creates a symbolic link, so the list shows an ordinary name in the folder while opening it
    // would reach an endless device.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    ASSERT_TRUE(waitUntil([&] { return listedFile(zero).isValid(); }));
    ui().FLB_Files->setCurrentIndex(listedFile(zero));

    ASSERT_TRUE(clickAndWait(ui().B_Upload, window->session()));

    // The message names the link the user picked, not the device it points to.
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("Cannot read file %1: it is not a regular file").arg(zero));
    // The refusal must leave nothing running, or the button would stay disabled.
    EXPECT_TRUE(ui().B_Upload->isEnabled());
}

TEST_F(RecorderPageTest, PictureRecordingDrawsTheDeviceScreen)
{
    openWindow();
    showRecorderFolder(ui(), folder.path());
    loadList();
    // Row 8 has to be a picture in the simulator's default recordings; the caption check that
    // follows guards this assumption.
    grid()->setCurrentCell(8, 0);
    ASSERT_EQ(ui().CB_Deco->text(), QStringLiteral("Decompress to BMP"));

    ASSERT_TRUE(clickAndWait(ui().B_Files, window->session()));

    // The end text comes with the offer to show the display copy.
    ASSERT_FALSE(prompt->questions.isEmpty());
    EXPECT_TRUE(prompt->questions.last().startsWith(Q(recorder::text::PictureTransferred))) << prompt->questions.last().toStdString();
    // A picture goes to the display copy alone, so the chosen folder stays empty.
    EXPECT_TRUE(FilesIn(folder.path()).isEmpty());
    const sim::DeviceScreen screen;
    const QImage& image = window->picture().image();
    // The steps of 9 and 7 sample the screen across its whole area without comparing every pixel.
    for (int x = 0; x < screen.width(); x += 9) {
        for (int y = 0; y < screen.height(); y += 7) {
            const Rgb colour = ExpandPixel(screen.pixel(x, y));
            // The picture sits five pixels in from the left and top of the image, so device pixel
            // (0, 0) is at (5, 5). ASSERT stops at the first difference, where EXPECT could report
            // thousands.
            ASSERT_EQ(image.pixel(x + 5, y + 5), qRgb(colour.red, colour.green, colour.blue)) << x << ", " << y;
        }
    }
}

TEST_F(RecorderPageTest, ChosenFolderAndSigmfAreRememberedBetweenRuns)
{
    openWindow();
    EXPECT_FALSE(ui().CB_Sigmf->isChecked());
    showRecorderFolder(ui(), folder.path());
    ui().CB_Sigmf->click();
    // Ends the first run. Whatever is to be remembered must be stored by now, because the next
    // window is built from scratch and can find it only in the settings. The prompt pointer
    // dangles until openWindow sets it again.
    window.reset();

    openWindow();

    EXPECT_EQ(recorderFolder(ui()), folder.path());
    ASSERT_TRUE(ui().CB_Sigmf->isChecked());
    // Ticked, "Copy File" writes the SigMF pair instead of the WAV file.
    loadList();
    grid()->setCurrentCell(0, 0);
    ASSERT_TRUE(clickAndWait(ui().B_Files, window->session()));
    EXPECT_EQ(prompt->lastMessage(), Q(recorder::text::FileLoaded));
    // The comparison covers the whole folder, so a WAV file written beside the pair would fail it
    // too.
    EXPECT_EQ(FilesIn(folder.path()), QStringList({QStringLiteral("File1_327680Spls_7100000Hz.sigmf-data"),
                                                   QStringLiteral("File1_327680Spls_7100000Hz.sigmf-meta")}));
}

}  // namespace
}  // namespace lyr::test

namespace lyr::test {
namespace {

// The download's items go to the download whatever tab is visible: switching to
// "Display Copy" while "Copy File" runs changes nothing. "Cancel" is there while it
// runs and ends it with its own text.
TEST_F(RecorderPageTest, CopyFileGoesOnWhenTheTabChangesAndCanBeCancelled)
{
    // 600 blocks keep the download going long enough for progress signals to arrive while it can
    // still be disturbed or cancelled.
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000),
                                                              sim::Signal::TwoTones, 0xC0, 600)};
    });
    openWindow();
    showRecorderFolder(ui(), folder.path());
    loadList();
    grid()->setCurrentCell(0, 0);
    bool switched = false;
    bool cancelShown = false;
    auto& download = window->page<RecorderPage>().download();
    // Waiting for received units makes sure the transfer is under way and not just announced. The
    // flag limits the switch to the first such signal, and the check after the run shows that it
    // happened at all.
    const auto switchOnce = QObject::connect(&download, &recorder::RecordingDownload::progressChanged, [&] {
        if (!switched && download.unitsReceived() > 0) {
            switched = true;
            cancelShown = ui().B_RecAbort->isVisible();
            setVisibleTabIndex(ui().PC_main, 1);
        }
    });

    ASSERT_TRUE(clickAndWait(ui().B_Files, window->session()));

    // The lambda refers to locals of this test, while the download lives on with the window.
    QObject::disconnect(switchOnce);
    EXPECT_TRUE(switched);
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(prompt->lastMessage(), Q(recorder::text::FileLoaded));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("File1_327680Spls_7100000Hz.WAV"))));
    // isHidden() asks for the button's own state. isVisible() would be false here in any case,
    // because the display tab now covers the recorder page.
    EXPECT_TRUE(ui().B_RecAbort->isHidden());

    // Without going back to the recorder tab the button would never count as visible, the lambda
    // below would never click it, and the copy would run to its end.
    setVisibleTabIndex(ui().PC_main, 2);
    // One scripted yes for the second copy, whose target name already exists from the first.
    prompt->answers = {true};
    const auto cancelOnce = QObject::connect(&download, &recorder::RecordingDownload::progressChanged, [&] {
        if (download.unitsReceived() > 0 && ui().B_RecAbort->isVisible())
            ui().B_RecAbort->click();
    });
    ASSERT_TRUE(clickAndWait(ui().B_Files, window->session()));
    QObject::disconnect(cancelOnce);
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("Download cancelled."));
    // The cancelled run was aimed at this same name, so it must not take the finished file away
    // with it.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("File1_327680Spls_7100000Hz.WAV"))))
        << "the earlier copy stays";
}

}  // namespace
}  // namespace lyr::test
