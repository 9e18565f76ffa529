// File > "Download All New..." in the window, offscreen, against the simulator: the
// item follows the Recorder page, the sync takes the page's folder and ticks,
// "Cancel" stops it within a recording, and the sync keeps the device from the list
// to the last recording.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <vector>

#include "link/Identification.h"
#include "recorder/RecorderTexts.h"
#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"
#include "tests/support/EventWait.h"
#include "tests/support/RecorderSim.h"
#include "tests/support/ScriptedPrompt.h"
#include "ui/MainWindow.h"
#include "ui/RecorderPage.h"
#include "ui/SyncDialog.h"
#include "ui/UpdatePage.h"

namespace lyr::test {
namespace {

// How the sync of startSlowSync() ends when it is cancelled.
const QString kCancelledSummary = QStringLiteral("Sync cancelled: 1 done, 0 skipped, 1 failed, 1 not fetched.");

class SyncDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
        QSettings(QStringLiteral("LYR"), QStringLiteral("lyr71")).remove(QStringLiteral("recorder/sigmf"));
    }
    void openWindow()
    {
        auto scripted = std::make_unique<ScriptedPrompt>();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), sim.port()}, std::move(scripted));
        window->show();
        // The automatic "Synchronize" after connecting holds the device for a moment.
        ASSERT_TRUE(waitUntil([&] { return !window->controls().EWLANDevice->text().isEmpty(); }));
    }
    MainWindowUi& ui() { return window->controls(); }
    QAction* menuItem() { return window->findChild<QAction*>(QStringLiteral("MI_DownloadAllNew")); }
    // Opens the Recorder page on the test's folder and starts the sync from the menu.
    SyncDialog* startSync()
    {
        setVisibleTabIndex(ui().PC_main, 2);
        showRecorderFolder(ui(), folder.path());
        EXPECT_TRUE(waitUntil([&] { return recorderFolder(ui()) == folder.path(); }));
        menuItem()->trigger();
        return window->findChild<SyncDialog*>();
    }
    // Short recordings, 7.1 MHz for the first, 7.2 MHz for the second, ...; `longRow` has
    // 40 blocks.
    void storeRecordings(int count, int longRow = -1)
    {
        sim.withModel([=](sim::DeviceModel& model) {
            auto& store = model.recorder().recordings();
            store.clear();
            for (int row = 0; row < count; ++row)
                store.push_back(sim::SampleRecording(sim::ListEntryLine(row + 1, "B3", "09:15", 7100000 + 100000 * row),
                                                     sim::Signal::TwoTones, 0xC0, row == longRow ? 40 : 2));
        });
    }
    static QString fileOfRow(int row)
    {
        return QStringLiteral("File%1_327680Spls_%2Hz.WAV").arg(row + 1).arg(7100000 + 100000 * row);
    }
    static bool ended(SyncDialog* dialog) { return dialog->B_SyncCancel->text() == QStringLiteral("Close"); }
    // A sync of three recordings, the second of them long, caught while it fetches that one.
    SyncDialog* startSlowSync()
    {
        sim.withModel([](sim::DeviceModel& model) {
            model.recorder().recordings() = {
                sim::SampleRecording(sim::ListEntryLine(1, "B3", "09:15", 7100000), sim::Signal::TwoTones, 0xC0, 2),
                sim::SampleRecording(sim::ListEntryLine(2, "B3", "09:20", 7200000), sim::Signal::TwoTones, 0xC0, 4000),
                sim::SampleRecording(sim::ListEntryLine(3, "B3", "09:25", 7300000), sim::Signal::TwoTones, 0xC0, 2)};
        });
        openWindow();
        SyncDialog* dialog = startSync();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog && waitUntil([&] {
            return dialog->L_SyncRow->text().startsWith(QStringLiteral("Recording 2 of 3")) &&
                   dialog->sync().download().unitsReceived() > 0;
        }));
        return dialog;
    }
    // A key as the user types it: to the dialog's focused control, which passes on what it does not take.
    static void press(SyncDialog* dialog, Qt::Key key)
    {
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    std::unique_ptr<TFMain> window;
};

TEST_F(SyncDialogTest, MenuItemSyncsIntoThePagesFolderWithItsTicks)
{
    openWindow();
    ASSERT_NE(menuItem(), nullptr);
    EXPECT_FALSE(menuItem()->isEnabled()) << "not on the first page";
    const QImage displayCopy = window->picture().image();
    ui().CB_Sigmf->setChecked(true);

    SyncDialog* dialog = startSync();
    EXPECT_TRUE(menuItem()->isEnabled());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return ended(dialog); }, 20000));

    EXPECT_EQ(dialog->L_SyncRow->text(), QStringLiteral("9 recordings: 9 done, 0 skipped, 0 failed."));
    EXPECT_EQ(dialog->M_SyncRows->blockCount(), 9);
    EXPECT_EQ(dialog->PB_SyncAll->value(), 100);
    const QRegularExpression complete(QStringLiteral(R"(^(\d+\.\d) of \1 (KiB|MiB)\b)"));
    EXPECT_TRUE(complete.match(dialog->L_SyncRate->text()).hasMatch()) << dialog->L_SyncRate->text().toStdString();
    const QStringList files = FilesIn(folder.path());
    EXPECT_EQ(files.size(), 7 * 2 + 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("File1_327680Spls_7100000Hz.sigmf-meta")));
    EXPECT_TRUE(files.contains(QStringLiteral("File9_0Hz.BMP")));
    EXPECT_EQ(window->picture().image(), displayCopy) << "the picture went to its file, not into the display copy";

    dialog->B_SyncCancel->click();
    EXPECT_TRUE(waitUntil([&] { return window->findChild<SyncDialog*>() == nullptr; }));
    setVisibleTabIndex(ui().PC_main, 1);
    EXPECT_FALSE(menuItem()->isEnabled());
}

TEST_F(SyncDialogTest, CancelStopsWithinARecordingAndFetchesNothingMore)
{
    SyncDialog* dialog = startSlowSync();
    ASSERT_FALSE(HasFailure());

    dialog->B_SyncCancel->click();

    ASSERT_TRUE(waitUntil([&] { return ended(dialog); }));
    EXPECT_EQ(dialog->L_SyncRow->text(), kCancelledSummary);
    EXPECT_EQ(dialog->M_SyncRows->toPlainText(),
              QStringLiteral("File1_327680Spls_7100000Hz.WAV: done\nFile2_327680Spls_7200000Hz.WAV: failed: Download cancelled."));
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("File1_327680Spls_7100000Hz.WAV")});
    EXPECT_FALSE(window->session().operationRunning());
}

// Return, typed for something else, does not end a running sync: "Cancel" is not the
// dialog's default button. Esc cancels. Once the sync has ended, Return closes.
TEST_F(SyncDialogTest, ReturnLeavesTheSyncRunningAndEscCancelsIt)
{
    SyncDialog* dialog = startSlowSync();
    ASSERT_FALSE(HasFailure());

    press(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->sync().running());
    EXPECT_TRUE(dialog->B_SyncCancel->isEnabled());

    press(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ended(dialog); }));
    EXPECT_EQ(dialog->L_SyncRow->text(), kCancelledSummary);
    EXPECT_TRUE(dialog->isVisible()) << "the summary stays to be read";

    press(dialog, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return window->findChild<SyncDialog*>() == nullptr; }));
}

// A recording whose download breaks off mid-exchange has the link made afresh, which
// arms the automatic "Synchronize". The sync keeps the device: every other recording
// is fetched, and "Synchronize" runs once, after the sync, whether it came due during
// a download or between two of them.
TEST_F(SyncDialogTest, AReconnectWithinTheSyncLeavesTheDeviceToIt)
{
    storeRecordings(4, 1);
    sim.withModel([](sim::DeviceModel& model) {
        sim::DownloadFaults faults;
        faults.wrongSequenceAtBlock = 1;
        faults.onlyRow = 1;
        model.recorder().setDownloadFaults(faults);
    });
    openWindow();
    const int connections = sim.connectionCount();
    std::vector<Outcome> shown;
    QObject::connect(&window->session(), &Session::outcomeShown, window.get(),
                     [&](const Outcome& outcome) { shown.push_back(outcome); });
    // "Synchronize" comes due while the sync still needs the device: the device reads
    // nothing on the new connection until then.
    QObject::connect(&window->session(), &Session::connectionUp, window.get(), [&] { sim.setReading(false); });
    bool dueWhileSyncing = false;
    QObject::connect(&window->page<UpdatePage>().Timer3, &QTimer::timeout, window.get(), [&] {
        dueWhileSyncing = window->session().deviceBusy();
        sim.setReading(true);
    });

    SyncDialog* dialog = startSync();

    ASSERT_NE(dialog, nullptr);
    // And as Timer3 would run it, coming due between two recordings on the new
    // connection, when no download runs.
    Identification& identification = window->page<UpdatePage>().identification();
    QObject::connect(&dialog->sync(), &recorder::RecordingSync::rowFinished, dialog,
                     [&identification](const recorder::SyncRow& row) {
                         if (row.row == 2)
                             identification.identifyWhenIdle();
                     });
    ASSERT_TRUE(waitUntil([&] { return ended(dialog); }));
    const QString summary = QStringLiteral("4 recordings: 3 done, 0 skipped, 1 failed.");
    EXPECT_EQ(dialog->L_SyncRow->text(), summary);
    EXPECT_EQ(dialog->M_SyncRows->toPlainText(),
              QStringList({fileOfRow(0) + QStringLiteral(": done"),
                           fileOfRow(1) + QStringLiteral(": failed: ") + recorder::text::Q(recorder::text::ReadError),
                           fileOfRow(2) + QStringLiteral(": done"), fileOfRow(3) + QStringLiteral(": done")})
                  .join(u'\n'));
    EXPECT_EQ(sim.connectionCount(), connections + 1) << "the link was made afresh within the sync";
    EXPECT_TRUE(dueWhileSyncing);
    // The sync's summary first, then the automatic "Synchronize".
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 2; }));
    EXPECT_EQ(shown[0].text, summary);
    EXPECT_EQ(shown[1].text, QStringLiteral("LYR Software active"));
    EXPECT_TRUE(shown[1].success());
}

// "Load List" while the sync loads its list and between its recordings, when no
// download runs: refused, and the sync goes on as if nothing had been clicked.
TEST_F(SyncDialogTest, LoadListDuringTheSyncIsRefused)
{
    storeRecordings(3);
    openWindow();
    int refused = 0;
    QObject::connect(&window->session(), &Session::operationRefused, window.get(), [&] { ++refused; });

    SyncDialog* dialog = startSync();
    ASSERT_NE(dialog, nullptr);
    ui().B_List->click();
    QObject::connect(&dialog->sync(), &recorder::RecordingSync::rowFinished, dialog, [&] { ui().B_List->click(); });

    ASSERT_TRUE(waitUntil([&] { return ended(dialog); }));
    EXPECT_EQ(dialog->L_SyncRow->text(), QStringLiteral("3 recordings: 3 done, 0 skipped, 0 failed."));
    EXPECT_EQ(FilesIn(folder.path()), QStringList({fileOfRow(0), fileOfRow(1), fileOfRow(2)}));
    EXPECT_EQ(refused, 4);
    EXPECT_TRUE(window->page<RecorderPage>().list().entries().isEmpty()) << "the page's list never ran";
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Please wait: another device operation is running."));
}

}  // namespace
}  // namespace lyr::test
