// The "Recorder" page beyond the design, offscreen, against the simulator: the file
// list in natural order, where the folder tree opens, progress that starts afresh,
// the offer to show a picture recording, "Decode Raw File..." and the waterfall
// preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "firmware/FirmwareUpdate.h"
#include "recorder/RawDecode.h"
#include "recorder/RecorderTexts.h"
#include "recorder/WavHeader.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/ClickAndWait.h"
#include "tests/support/EventWait.h"
#include "tests/support/RecorderSim.h"
#include "tests/support/ScriptedPrompt.h"
#include "ui/DisplayPage.h"
#include "ui/FittedPicture.h"
#include "ui/MainWindow.h"
#include "ui/FolderFileList.h"
#include "ui/PreviewDialog.h"
#include "ui/RecorderPage.h"
#include "ui/UpdatePage.h"

namespace lyr::test {
namespace {

using recorder::text::Q;

const QString kFolderKey = QStringLiteral("recorder/folder");
constexpr uint16_t kNoDevicePort = 1;  // nothing listens there

class RecorderToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
        QSettings().remove(kFolderKey);
    }
    void TearDown() override
    {
        window.reset();
        QSettings().remove(kFolderKey);
    }
    void openWindow(uint16_t port)
    {
        auto scripted = std::make_unique<ScriptedPrompt>();
        prompt = scripted.get();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), port}, std::move(scripted));
        window->show();
        if (port != kNoDevicePort) {
            ASSERT_TRUE(waitUntil([&] { return !ui().EWLANDevice->text().isEmpty() && !session().operationRunning(); }));
        }
        ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    }
    // The window on the "Recorder" page with the list loaded and the test's folder chosen.
    void openOnTheList()
    {
        openWindow(sim.port());
        showRecorderFolder(ui(), folder.path());
        ASSERT_TRUE(clickAndWait(ui().B_List, session()));
        ASSERT_EQ(prompt->lastMessage(), Q(recorder::text::ListLoaded));
        prompt->messages.clear();
    }
    MainWindowUi& ui() { return window->controls(); }
    Session& session() { return window->session(); }
    QString path(const QString& name) const { return folder.filePath(name); }
    // "Copy File" of one row, with "Decompress" as given.
    void copyRow(int row, bool decode)
    {
        ui().SG_Files->setCurrentCell(row, 0);
        ui().CB_Deco->setChecked(decode);
        ASSERT_TRUE(clickAndWait(ui().B_Files, session()));
    }
    void chooseListedFile(const QString& file)
    {
        QModelIndex listed;
        ASSERT_TRUE(waitUntil([&] { return (listed = recorderFileIndex(ui(), file)).isValid(); }));
        ui().FLB_Files->setCurrentIndex(listed);
    }
    QStringList listedNames()
    {
        QStringList names;
        const QModelIndex root = ui().FLB_Files->rootIndex();
        for (int row = 0; row < ui().fileOrder->rowCount(root); ++row)
            names << ui().fileOrder->index(row, 0, root).data().toString();
        return names;
    }
    QString treeFolder() { return ui().folderModel->filePath(ui().DLB_RFile->currentIndex()); }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<TFMain> window;
};

TEST(NaturalCompare, NumbersByValueTextWithoutCase)
{
    QCollator text;
    text.setCaseSensitivity(Qt::CaseInsensitive);
    const std::pair<const char*, const char*> ordered[] = {
        {"File2_x.WAV", "File10_x.WAV"}, {"File9", "File10"},       {"a2b3", "a2b10"},
        {"file3.txt", "File10.WAV"},     {"File1", "File1_"},       {"07", "8"},
        {"x", "x1"},                     {"File1", "file1"},        {"File01", "File1"},
        {"99999999999999999998", "99999999999999999999"},            {"", "a"},
    };
    for (auto [before, after] : ordered) {
        EXPECT_LT(NaturalCompare(QString::fromLatin1(before), QString::fromLatin1(after), text), 0) << before << " < " << after;
        EXPECT_GT(NaturalCompare(QString::fromLatin1(after), QString::fromLatin1(before), text), 0) << after << " > " << before;
    }
    EXPECT_EQ(NaturalCompare(u"File10", u"File10", text), 0);
}

TEST_F(RecorderToolsTest, FileListShowsTheFolderFilesInNaturalOrder)
{
    for (const char* name : {"File10_1Hz.WAV", "File2_1Hz.WAV", "file3.txt", "File1_1Hz.HEX"})
        ASSERT_TRUE(WriteAll(path(QLatin1String(name)), "x"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("File5_folder")));  // files only
    openWindow(kNoDevicePort);
    showRecorderFolder(ui(), folder.path());

    ASSERT_TRUE(waitUntil([&] { return listedNames().size() == 4; })) << listedNames().join(',').toStdString();
    EXPECT_EQ(listedNames(), (QStringList{"File1_1Hz.HEX", "File2_1Hz.WAV", "file3.txt", "File10_1Hz.WAV"}));
    // A file that arrives takes its place among them.
    ASSERT_TRUE(WriteAll(path(QStringLiteral("File9_1Hz.WAV")), "x"));
    ASSERT_TRUE(waitUntil([&] { return listedNames().size() == 5; }));
    EXPECT_EQ(listedNames().indexOf(QStringLiteral("File9_1Hz.WAV")), 3);
}

// Where the tree opens: the remembered folder when there is one to open, the home
// folder otherwise, never the top of the file system.
TEST_F(RecorderToolsTest, FolderTreeOpensAtTheRememberedFolderElseAtHome)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), QDir::homePath()},
        {folder.path(), folder.path()},
        {QDir::rootPath(), QDir::homePath()},
        {folder.filePath(QStringLiteral("gone")), QDir::homePath()},
    };
    for (const auto& [remembered, opened] : cases) {
        SCOPED_TRACE(remembered.toStdString());
        if (remembered.isEmpty())
            QSettings().remove(kFolderKey);
        else
            QSettings().setValue(kFolderKey, remembered);
        openWindow(kNoDevicePort);
        EXPECT_EQ(recorderFolder(ui()), opened);
        EXPECT_EQ(treeFolder(), opened);
        window.reset();
    }
}

// What the last run left on a page's progress bar (and the compression readout) goes
// the moment the next operation there starts.
TEST_F(RecorderToolsTest, ProgressStartsAfreshWithEveryOperation)
{
    sim::SimConfig config;
    config.clearingMs = 20;
    sim.setConfig(config);
    openOnTheList();
    copyRow(1, true);
    ASSERT_EQ(ui().PB_Files->value(), 100);
    ASSERT_NE(ui().L_Deco->text(), QStringLiteral("Compression Rate:"));
    ASSERT_FALSE(ui().L_Transfer->text().isEmpty());
    ui().PB_Scan->setValue(70);
    ui().PB_Sent->setValue(100);

    QStringList atStart;
    const auto remember = [&](QProgressBar* bar, QLabel* label = nullptr) {
        return [&atStart, bar, label](bool running) {
            if (running)
                atStart << QString::number(bar->value()) + (label ? QStringLiteral(" ") + label->text() : QString());
        };
    };
    QObject::connect(&window->page<RecorderPage>().download(), &recorder::RecordingDownload::runningChanged,
                     remember(ui().PB_Files, ui().L_Deco));
    QObject::connect(&window->page<RecorderPage>().download(), &recorder::RecordingDownload::runningChanged,
                     remember(ui().PB_Files, ui().L_Transfer));
    QObject::connect(&window->page<DisplayPage>().scan(), &DisplayScan::runningChanged, remember(ui().PB_Scan));
    QObject::connect(&window->page<UpdatePage>().firmware(), &FirmwareUpdate::runningChanged, remember(ui().PB_Sent));

    prompt->answers = {true};  // replace the copy made before
    ASSERT_TRUE(clickAndWait(ui().B_Files, session()));
    ui().PC_main->setCurrentWidget(ui().TS_Dispcpy);
    ASSERT_TRUE(clickAndWait(ui().B_Dispcpy, session()));
    ui().PC_main->setCurrentWidget(ui().TS_Download);
    const QString firmware = path(QStringLiteral("LANDRV03.BIN"));
    ASSERT_TRUE(WriteAll(firmware, QByteArray(700, '\x5A')));
    ui().RB_LAN->click();
    prompt->files = {firmware};
    window->MI_OeffnenClick();
    ASSERT_TRUE(clickAndWait(ui().B_Start, session()));

    EXPECT_EQ(atStart, (QStringList{QStringLiteral("0 Compression Rate:"), QStringLiteral("0 "), QStringLiteral("0"),
                                    QStringLiteral("0")}));
    EXPECT_EQ(prompt->lastMessage(), QStringLiteral("File transfer finished successfully!"));
}

// A picture recording goes into the display copy on another page: its end text comes
// with the offer to go there, and Yes goes.
TEST_F(RecorderToolsTest, PictureRecordingOffersTheDisplayCopy)
{
    openOnTheList();
    const QString question =
        Q(recorder::text::PictureTransferred) + QStringLiteral("\n\nShow the \"Display Copy\" page now?");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        ui().PC_main->setCurrentWidget(ui().TS_Recorder);
        prompt->answers = {yes};
        copyRow(8, true);
        EXPECT_EQ(prompt->questions.last(), question);
        EXPECT_EQ(ui().PC_main->currentWidget(), yes ? ui().TS_Dispcpy : ui().TS_Recorder);
        EXPECT_EQ(ui().L_Outcome->text(), Q(recorder::text::PictureTransferred));
    }
    EXPECT_TRUE(prompt->messages.isEmpty()) << "the question says it all";

    // Other ends are shown as before, without the question.
    ui().PC_main->setCurrentWidget(ui().TS_Recorder);
    const qsizetype asked = prompt->questions.size();
    copyRow(0, true);
    EXPECT_EQ(prompt->lastMessage(), Q(recorder::text::FileLoaded));
    EXPECT_EQ(prompt->questions.size(), asked);
}

// A raw copy and its sidecar, decoded in the window, give byte for byte the file a
// decoded download writes: samples with "Swap L/R", and a word file's text, which its
// raw copy already holds, as `lyrctl decode` gives them.
TEST_F(RecorderToolsTest, DecodeRawFileReproducesTheDecodedDownload)
{
    openOnTheList();
    const struct {
        int row;
        QString stem;
        QString decodedExtension;
    } cases[] = {
        {5, QStringLiteral("File6_327680Spls_14200000Hz"), QStringLiteral(".WAV")},
        {7, QStringLiteral("File8_0Hz"), QStringLiteral(".TXT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const QString hex = path(c.stem + QStringLiteral(".HEX"));
        const QString decoded = path(c.stem + c.decodedExtension);
        ui().CB_Swap->setChecked(true);
        copyRow(c.row, false);
        ASSERT_TRUE(QFile::exists(hex + QStringLiteral(".json")));
        ui().CB_Swap->setChecked(true);
        copyRow(c.row, true);
        const Bytes downloaded = ReadAll(decoded);
        ASSERT_FALSE(downloaded.empty());
        ASSERT_TRUE(QFile::remove(decoded));
        prompt->messages.clear();

        prompt->files = {hex};
        ui().MI_DecodeRaw->trigger();
        // Return, typed for something else while it runs, is not "Cancel". The dialog is
        // shown here at once, as its own timer shows it a moment later.
        auto* decoding = window->findChild<QProgressDialog*>(QStringLiteral("DLG_DecodeRaw"));
        ASSERT_NE(decoding, nullptr);
        decoding->show();
        QTest::keyClick(decoding->focusWidget() ? decoding->focusWidget() : decoding, Qt::Key_Return);
        EXPECT_FALSE(decoding->wasCanceled());

        ASSERT_TRUE(waitUntil([&] { return !prompt->messages.isEmpty(); }));
        EXPECT_EQ(prompt->messages, QStringList{QStringLiteral("Raw file decoded into %1").arg(decoded)});
        EXPECT_TRUE(ReadAll(decoded) == downloaded);
        EXPECT_EQ(prompt->openDialogs.back().filter, QStringLiteral("Raw copy *.HEX|*.HEX"));
        EXPECT_TRUE(waitUntil([&] { return window->findChild<QProgressDialog*>(QStringLiteral("DLG_DecodeRaw")) == nullptr; }));
    }

    // An existing file is replaced only after a Yes, as by a download.
    const QString hex = path(QStringLiteral("File6_327680Spls_14200000Hz.HEX"));
    const QString wav = path(QStringLiteral("File6_327680Spls_14200000Hz.WAV"));
    const QByteArray before("kept");
    ASSERT_TRUE(WriteAll(wav, before));
    prompt->files = {hex};
    prompt->answers = {false};
    ui().MI_DecodeRaw->trigger();
    EXPECT_EQ(prompt->questions.last(), Q(recorder::text::OverwriteQuestion));
    EXPECT_TRUE(ReadAll(wav) == Bytes(before.begin(), before.end()));
}

// Without a sidecar nothing says how the copy is coded: it is refused, not guessed.
TEST_F(RecorderToolsTest, DecodeRawFileRefusesACopyWithoutItsDescription)
{
    openOnTheList();
    copyRow(0, false);
    const QString hex = path(QStringLiteral("File1_327680Spls_7100000Hz.HEX"));
    ASSERT_TRUE(QFile::remove(hex + QStringLiteral(".json")));
    prompt->messages.clear();
    prompt->files = {hex};

    ui().MI_DecodeRaw->trigger();

    ASSERT_EQ(prompt->errors.size(), 1);
    EXPECT_TRUE(prompt->errors[0].contains(QStringLiteral("File1_327680Spls_7100000Hz.HEX.json"))) << prompt->errors[0].toStdString();
    EXPECT_TRUE(prompt->errors[0].contains(QStringLiteral("lyrctl decode --flags N")));
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("File1_327680Spls_7100000Hz.HEX")});
    EXPECT_EQ(ui().L_Outcome->text(), prompt->errors[0]);
}

// A cancelled decode leaves the target as it was and no temporary file.
TEST_F(RecorderToolsTest, CancelledDecodeLeavesNothing)
{
    openOnTheList();
    copyRow(1, false);
    const QString hex = path(QStringLiteral("File2_163840Spls_145500000Hz.HEX"));
    QString why;
    const auto facts = recorder::InspectRawCopy(hex, std::nullopt, why);
    ASSERT_TRUE(facts) << why.toStdString();
    const QString target = path(QStringLiteral("out.WAV"));
    int reports = 0;

    const recorder::RawDecodeResult result =
        recorder::DecodeRawCopy(hex, *facts, target, false, [&](int) { return ++reports < 3; });

    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(FilesIn(folder.path()), (QStringList{QStringLiteral("File2_163840Spls_145500000Hz.HEX"),
                                                   QStringLiteral("File2_163840Spls_145500000Hz.HEX.json")}));
}

TEST_F(RecorderToolsTest, PreviewShowsTheWaterfallOfTheChosenRecording)
{
    openOnTheList();
    copyRow(0, false);
    copyRow(0, true);
    const QString wav = path(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    chooseListedFile(path(QStringLiteral("File1_327680Spls_7100000Hz.HEX")));
    EXPECT_FALSE(ui().B_Preview->isEnabled()) << "a raw copy has no waterfall";
    chooseListedFile(wav);
    ASSERT_TRUE(ui().B_Preview->isEnabled());

    ui().B_Preview->click();

    QPointer<PreviewDialog> dialog = window->findChild<PreviewDialog*>(QStringLiteral("DLG_Preview"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !dialog->building(); }));
    ASSERT_TRUE(dialog->waterfall().ok()) << dialog->waterfall().error.toStdString();
    EXPECT_EQ(dialog->waterfall().centreFrequency, 7100000.0);
    const auto* picture = dialog->findChild<FittedPicture*>(QStringLiteral("I_Preview"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image(), dialog->waterfall().image);
    EXPECT_FALSE(dialog->findChild<QProgressBar*>(QStringLiteral("PB_Preview"))->isVisible());
    dialog->findChild<QPushButton*>(QStringLiteral("B_PreviewCancel"))->click();  // now "Close"
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
}

// A long recording: "Cancel" closes the dialog at once and the work stops with it,
// long before it could have read the whole file (seconds, even at 1 GB/s). Return,
// typed for something else, does not.
TEST_F(RecorderToolsTest, PreviewCanBeCancelledWhileItIsBuilt)
{
    constexpr uint64_t kDataBytes = 4'000'000'000;  // sparse: zeros that take no disk
    const QString wav = path(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const recorder::WavHeader header = recorder::FinalWavHeader(3, kDataBytes);
        file.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
        ASSERT_TRUE(file.resize(qint64(header.size() + kDataBytes)));
    }
    openWindow(kNoDevicePort);
    showRecorderFolder(ui(), folder.path());
    chooseListedFile(wav);
    QPointer<PreviewDialog> dialog = window->page<RecorderPage>().B_PreviewClick();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->building());
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QProgressBar*>(QStringLiteral("PB_Preview"))->value() > 0; }));
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog.data(), Qt::Key_Return);
    ASSERT_TRUE(dialog && dialog->isVisible()) << "Return is not \"Cancel\"";

    dialog->findChild<QPushButton*>(QStringLiteral("B_PreviewCancel"))->click();

    // Closed long before the 4 GB could have been read (that takes minutes).
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }, 20000));
}

}  // namespace
}  // namespace lyr::test
