// The window with its real dialogs, offscreen, against the simulator: an end box left
// open while the link goes down and comes back, a close while a question is open or
// while the window's own dialogs are shown, and a scan whose "Cancel" cannot be
// written. Boxes are answered by clicking their buttons, as the user does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <sys/socket.h>

#include "firmware/FirmwareNames.h"
#include "link/Protocol.h"
#include "memory/MemoryTransfer.h"
#include "recorder/RecorderTexts.h"
#include "recorder/TargetName.h"
#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"
#include "tests/support/EventWait.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/RecorderSim.h"
#include "tests/support/SimMemory.h"
#include "ui/DialogPrompt.h"
#include "ui/DisplayPage.h"
#include "ui/MainWindow.h"
#include "ui/PreviewDialog.h"
#include "ui/RecorderPage.h"
#include "ui/SyncDialog.h"
#include "ui/UpdatePage.h"

namespace lyr::test {
namespace {

using recorder::text::Q;

const QString kFolderKey = QStringLiteral("recorder/folder");

// Every dialog on the screen, the prompt's and the window's own.
std::vector<QDialog*> ShownDialogs()
{
    std::vector<QDialog*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            shown.push_back(dialog);
    }
    return shown;
}

// What a folder holds, name by name: a close must leave it exactly so.
QMap<QString, Bytes> FolderContents(const QString& folder)
{
    QMap<QString, Bytes> contents;
    for (const QString& name : FilesIn(folder))
        contents.insert(name, ReadAll(QDir(folder).filePath(name)));
    return contents;
}

class WindowDialogsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QSettings().remove(kFolderKey);
        ASSERT_TRUE(sim.start(0));
    }
    void TearDown() override
    {
        window.reset();
        QSettings().remove(kFolderKey);
    }
    // The window as lyr71 builds it, with its own dialogs, once the automatic
    // "Synchronize" is over.
    void openWindow()
    {
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), sim.port()});
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !ui().EWLANDevice->text().isEmpty() && !session().deviceBusy(); }));
    }
    MainWindowUi& ui() { return window->controls(); }
    Session& session() { return window->session(); }
    DialogPrompt& prompt() { return dynamic_cast<DialogPrompt&>(window->prompt()); }

    // The prompt's boxes, once `count` of them show, in the order they were opened;
    // none when they do not show.
    std::vector<QMessageBox*> waitForBoxes(size_t count)
    {
        std::vector<QMessageBox*> boxes;
        waitUntil([&] {
            boxes.clear();
            for (QDialog* dialog : prompt().openDialogs()) {
                if (auto* box = qobject_cast<QMessageBox*>(dialog))
                    boxes.push_back(box);
            }
            return boxes.size() == count;
        });
        return boxes.size() == count ? boxes : std::vector<QMessageBox*>{};
    }
    QMessageBox* waitForBox()
    {
        const std::vector<QMessageBox*> boxes = waitForBoxes(1);
        return boxes.empty() ? nullptr : boxes.front();
    }
    // Clicks the box's button and waits until the box has gone.
    bool answer(QMessageBox* box, QMessageBox::StandardButton button)
    {
        if (!box || !box->button(button))
            return false;
        const QPointer<QMessageBox> open = box;
        box->button(button)->click();
        return waitUntil([&] { return !open || !open->isVisible(); });
    }

    // The "Recorder" page on the test's folder with the list loaded.
    void openOnTheList()
    {
        ui().PC_main->setCurrentWidget(ui().TS_Recorder);
        showRecorderFolder(ui(), folder.path());
        ASSERT_TRUE(waitUntil([&] { return recorderFolder(ui()) == folder.path(); }));
        ui().B_List->click();
        QMessageBox* box = waitForBox();
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->text(), Q(recorder::text::ListLoaded));
        ASSERT_TRUE(answer(box, QMessageBox::Ok));
    }
    // Each leaves a question open.
    void copyOverExistingFile()
    {
        openOnTheList();
        const QString entry = ui().SG_Files->item(0, 0)->text();
        ui().SG_Files->setCurrentCell(0, 0);
        ui().CB_Deco->setChecked(false);
        ASSERT_TRUE(WriteAll(recorder::FullTargetName(folder.path(), 0, entry, false), "kept"));
        ui().B_Files->click();
    }
    void clearMemorySlots() { ui().B_Loeschen->click(); }
    void installOlderFirmware()
    {
        ui().RB_Portable->click();
        window->page<UpdatePage>().firmware().setFirmwareFile(
            WriteFirmwareFile(folder.path(), QStringLiteral("LYR0001V08.QFW"), FirmwareBytes(100)));
        ui().B_Start->click();
    }

    QString versionText(uint8_t lanVersion) const
    {
        return QStringLiteral("LAN V%1; LYR0001 V010").arg(lanVersion, 2, 10, QLatin1Char('0'));
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    std::unique_ptr<TFMain> window;
};

// The end box is opened from the event loop, not in a loop of its own inside the
// link's call: while it waits for OK, the link notices the device going, connects
// again and the automatic "Synchronize" runs to its end.
TEST_F(WindowDialogsTest, OpenEndBoxLeavesTheLinkRunning)
{
    openWindow();
    ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    ui().B_List->click();
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->text(), Q(recorder::text::ListLoaded));
    // The device comes back as another one, so that its identification shows.
    sim::SimConfig config = sim.config();
    config.lanVersion = 7;
    sim.setConfig(config);

    sim.closeConnection();

    ASSERT_TRUE(waitUntil([&] { return ui().EWLANDevice->text() == versionText(7) && ui().CB_WLAN->isChecked(); }));
    EXPECT_EQ(sim.connectionCount(), 2);
    EXPECT_EQ(prompt().openDialogs(), std::vector<QDialog*>{box});
    EXPECT_TRUE(answer(box, QMessageBox::Ok));
    EXPECT_TRUE(ShownDialogs().empty());
}

// Questions an operation asks before it touches the device or a file. A close (the
// close box, SIGTERM) answers the open one No at once: the operation ends without
// doing anything, and the window closes as soon as it has, with no further input.
struct OpenQuestion {
    const char* name;
    void (WindowDialogsTest::*ask)();
    QString question;
};

void PrintTo(const OpenQuestion& c, std::ostream* os) { *os << c.name; }

class QuestionOnClose : public WindowDialogsTest, public ::testing::WithParamInterface<OpenQuestion> {};

TEST_P(QuestionOnClose, IsAnsweredNoAndTheWindowCloses)
{
    openWindow();
    (this->*GetParam().ask)();
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    EXPECT_EQ(box->text(), GetParam().question);
    const QMap<QString, Bytes> files = FolderContents(folder.path());
    const std::vector<uint8_t> memorySlots = DeviceImage(sim);
    sim.clearReceived();

    window->close();

    EXPECT_TRUE(prompt().openDialogs().empty()) << "the question closes at once";
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(session().deviceBusy());
    EXPECT_TRUE(ShownDialogs().empty());
    EXPECT_EQ(FolderContents(folder.path()), files);
    EXPECT_TRUE(sim.received().empty()) << "nothing was sent after the question";
    EXPECT_EQ(DeviceImage(sim), memorySlots);
    EXPECT_TRUE(sim.firmwareResult().image.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Window, QuestionOnClose,
    ::testing::Values(OpenQuestion{"Overwrite", &WindowDialogsTest::copyOverExistingFile,
                                   Q(recorder::text::OverwriteQuestion)},
                      OpenQuestion{"ClearMemory", &WindowDialogsTest::clearMemorySlots,
                                   QString::fromUtf16(memory::kClearQuestion)},
                      OpenQuestion{"OlderFirmware", &WindowDialogsTest::installOlderFirmware,
                                   QString::fromLatin1(text::OlderFirmwareQuestion)}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's own dialogs (Help > Info, a finished "Download All New", a preview)
// belong to it: none keeps the program running once the window has closed, and the
// program's end closes them.
TEST_F(WindowDialogsTest, ProgramEndsWithItsWindowWhileItsOwnDialogsAreOpen)
{
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {
            sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 2)};
    });
    openWindow();
    ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    showRecorderFolder(ui(), folder.path());
    ASSERT_TRUE(waitUntil([&] { return recorderFolder(ui()) == folder.path(); }));
    ui().CB_Deco->setChecked(true);
    window->findChild<QAction*>(QStringLiteral("MI_DownloadAllNew"))->trigger();
    auto* sync = window->findChild<SyncDialog*>();
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sync->B_SyncCancel->text() == QStringLiteral("Close"); }));
    const QStringList recordings = QDir(folder.path()).entryList({QStringLiteral("*.WAV")});
    ASSERT_EQ(recordings.size(), 1);
    QModelIndex listed;
    ASSERT_TRUE(waitUntil([&] { return (listed = recorderFileIndex(ui(), folder.filePath(recordings[0]))).isValid(); }));
    ui().FLB_Files->setCurrentIndex(listed);
    ASSERT_NE(window->page<RecorderPage>().B_PreviewClick(), nullptr);
    window->MI_InfoClick();
    ASSERT_TRUE(waitUntil([&] { return ShownDialogs().size() == 3; }));
    // As in lyr71, the application's own loop runs until its last window has closed;
    // the deadline only ends a loop that would run on.
    QTimer deadline;
    deadline.setSingleShot(true);
    bool ranOn = false;
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        ranOn = true;
        QCoreApplication::quit();
    });
    deadline.start(5000);
    QTimer::singleShot(0, window.get(), [&] { window->close(); });

    QApplication::exec();

    EXPECT_FALSE(ranOn) << "the program ends with its window";
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(ShownDialogs().empty());
}

// A scan's "Cancel" whose write fails: the link is down, the scan ends and its page
// comes back. The user is told at once, in a box opened once the click has returned,
// and then how the scan ended.
TEST_F(WindowDialogsTest, ScanCancelThatCannotBeWrittenEndsTheScan)
{
    sim::ScanFaults stall;
    stall.silentFrom = 20;  // the device sends twenty columns, then waits
    sim.withModel([stall](sim::DeviceModel& model) { model.setScanFaults(stall); });
    openWindow();
    ui().PC_main->setCurrentWidget(ui().TS_Dispcpy);
    ui().B_Dispcpy->click();
    ASSERT_TRUE(waitUntil([&] { return window->page<DisplayPage>().scan().columnText().toInt() >= 10; }));
    // The device neither reads the end of the stream nor answers it: the write alone fails.
    sim.setReading(false);
    ASSERT_EQ(::shutdown(session().link().socket(), SHUT_WR), 0);

    ui().B_Abort->click();

    EXPECT_TRUE(prompt().openDialogs().empty()) << "no box inside the click";
    const std::vector<QMessageBox*> boxes = waitForBoxes(2);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->text(), QString::fromLatin1(text::AccessPointNotFound));
    EXPECT_EQ(boxes[1]->text(), QStringLiteral("Scan cancelled."));
    EXPECT_FALSE(session().operationRunning());
    EXPECT_FALSE(window->page<DisplayPage>().scan().running());
    EXPECT_TRUE(ui().B_Dispcpy->isEnabled());
    EXPECT_TRUE(ui().B_Abort->isHidden());
    EXPECT_FALSE(ui().CB_WLAN->isChecked());
    EXPECT_TRUE(answer(boxes[1], QMessageBox::Ok));
    EXPECT_TRUE(answer(boxes[0], QMessageBox::Ok));
    EXPECT_TRUE(ShownDialogs().empty());
}

}  // namespace
}  // namespace lyr::test
