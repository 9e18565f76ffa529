// The hidden memory-slot page driven through its controls, offscreen, against the
// simulator: the grid mirroring its state and taking edits, the transfer buttons and
// labels, and memory-slot files through File > Open and File > Save.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

#include "memory/MemoryImage.h"
#include "memory/SlotCells.h"
#include "tests/support/ClickAndWait.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/SimMemory.h"
#include "ui/MainWindow.h"
#include "ui/MemoryPage.h"

namespace lyr::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets a fresh simulated device, a temporary folder and a main window connected to that
// device. The tests work the window through clicks, key events and menu handlers, with a scripted
// prompt standing in for the file dialogs and message boxes. They then compare three views of the
// same slots: the texts in the table, the page's grid, and the records held by the simulator or
// written to a file.
class MemoryPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // missing folder, device or window.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
        auto scripted = std::make_unique<ScriptedPrompt>();
        // Taken before the move below, which leaves the unique_ptr empty; the tests script and
        // inspect the prompt through this raw pointer.
        prompt = scripted.get();
        window = std::make_unique<TFMain>(DeviceAddress{QStringLiteral("127.0.0.1"), sim.port()}, std::move(scripted));
        window->show();
        // The automatic "Synchronize" holds the device until it has answered.
        ASSERT_TRUE(waitUntil([&] { return !ui().EWLANDevice->text().isEmpty(); }));
    }

    MainWindowUi& ui() { return window->controls(); }
    memory::MemoryGrid& grid() { return window->page<MemoryPage>().grid(); }
    QTableWidget* table() { return ui().SG_Speicher; }
    // Takes the column first, like grid().cell(), while QTableWidget::item() takes the row first.
    // The item is dereferenced unchecked, so the cell must have one.
    QString shown(int col, int row) { return table()->item(row, col)->text(); }
    // Gives an empty text unless the list holds exactly one entry, so comparing it with a text
    // also checks that no second entry was added.
    QString listItem() { return ui().LB_Speicher->count() == 1 ? ui().LB_Speicher->item(0)->text() : QString(); }
    void showVisibleTab(int index) { setVisibleTabIndex(ui().PC_main, index); }
    QString path(const char* name) { return folder.filePath(QLatin1String(name)); }

    // The editor the grid opened on its current cell; typing a key opens it as a user would.
    QLineEdit* typeIntoCurrentCell(const QString& text)
    {
        // Editors closed before are deleted first, so the one found is the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first key goes to the table, which opens the editor and passes the key on; the rest
        // is typed into the editor itself. The text must not be empty, since front() needs a
        // character.
        QTest::keyClick(table(), text.front().toLatin1());
        auto* editor = table()->findChild<QLineEdit*>();
        // Null if the cell did not open an editor; callers assert on the returned pointer before
        // they go on.
        if (editor)
            QTest::keyClicks(editor, text.mid(1));
        return editor;
    }

    // The slot cells; row 0 and column 0 hold the headings and the slot numbers.
    bool mirrorsTheGrid()
    {
        // Both loops start at 1 to pass over the headings and slot numbers, and the first
        // difference ends the comparison.
        for (int row = 1; row < memory::kGridRows; ++row)
            for (int col = 1; col < memory::kGridColumns; ++col)
                if (shown(col, row) != grid().cell(col, row))
                    return false;
        return true;
    }

    // Members are destroyed in reverse order: the window goes first, while its device still runs,
    // and the folder with the test's files goes last.
    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    // Not owned here: the object was handed to the window, so the pointer is of use only while the
    // window lives.
    ScriptedPrompt* prompt = nullptr;
    std::unique_ptr<TFMain> window;
};

TEST_F(MemoryPageTest, ReadThroughTheButtonFillsGridAndLabels)
{
    // Nothing has been read or opened yet, so there is nothing to write and only reading is
    // offered.
    EXPECT_FALSE(ui().B_Speichern->isEnabled());
    EXPECT_TRUE(ui().B_Laden->isEnabled());
    EXPECT_EQ(listItem(), QStringLiteral("keine"));
    QStringList whileRunning;
    // The running state is gone by the time clickAndWait returns, so it is sampled from inside the
    // transfer, when the first slot has been stored.
    QObject::connect(&window->page<MemoryPage>().transfer(), &memory::MemoryTransfer::slotStored, [&](int slot) {
        if (slot == 1)
            whileRunning = {listItem(), QString::number(ui().B_Laden->isEnabled()),
                            QString::number(ui().B_Speichern->isEnabled()), QString::number(table()->isEnabled())};
    });

    ASSERT_TRUE(clickAndWait(ui().B_Laden, window->session()));

    // QString::number turns the flags into "0" or "1": the read button, the write button and the
    // table are all disabled during the transfer.
    EXPECT_EQ(whileRunning, (QStringList{QStringLiteral("Try to read out..."), "0", "0", "0"}));
    // 63 slots of 256 bytes make 16128.
    EXPECT_EQ(ui().L_SBytes->text(), QStringLiteral("16128  OK!"));
    EXPECT_EQ(listItem(), QStringLiteral("Read from LYR74!"));
    EXPECT_TRUE(ui().B_Laden->isEnabled());
    EXPECT_TRUE(ui().B_Speichern->isEnabled());
    EXPECT_TRUE(table()->isEnabled());
    EXPECT_EQ(shown(1, 1), QStringLiteral("DCF77"));
    EXPECT_EQ(shown(1, 63), grid().cell(1, 63));
    // Without this, the comparison of the last row would also pass if the table and the grid were
    // both empty there.
    EXPECT_FALSE(shown(2, 63).isEmpty());
    EXPECT_TRUE(mirrorsTheGrid());
    EXPECT_TRUE(prompt->messages.isEmpty());
}

// The widest texts a record can give, opened from a file: every cell shows its text
// whole, and no column is narrower than designed.
TEST_F(MemoryPageTest, ColumnsWidenForTheirWidestTextsAndKeepTheirDesignedWidths)
{
    // The least width of each of the twelve columns, indexed by column, with the slot numbers at
    // index 0.
    const int designed[] = {40, 152, 75, 60, 58, 72, 55, 48, 72, 49, 47, 41};
    Bytes content = DeviceImage(sim);
    uint8_t* wide = content.data() + memory::SlotOffset(7);
    // Fills the whole name field without a terminating zero, so all 17 characters are shown.
    std::fill_n(wide + memory::kNameOffset, memory::kNameBytes, uint8_t{'W'});
    const int32_t frequency = -2'000'000'000;  // "-200.000.000,0"
    // memcpy writes a number at any byte offset, where a cast pointer would need an aligned
    // address.
    std::memcpy(wide + memory::kFrequencyOffset, &frequency, sizeof frequency);
    const int16_t signedNumber = -32768;
    std::memcpy(wide + memory::kSignedOffset, &signedNumber, sizeof signedNumber);
    const uint16_t unsignedNumber = 65535;
    std::memcpy(wide + memory::kUnsignedOffset, &unsignedNumber, sizeof unsignedNumber);
    wide[memory::kOhmOffset] = 0;  // "50 Ohm"
    // Only the low four bits are shown, so 15 is the largest number and the only way to get two
    // digits starting from a 1 is 10 to 15.
    wide[memory::kNumberOffset] = 0x0F;
    ASSERT_TRUE(WriteBytes(path("wide.Mem"), content));
    showVisibleTab(2);
    prompt->files = {path("wide.Mem")};

    window->MI_OeffnenClick();

    // Makes sure the file really reached the grid; otherwise the widths would be measured against
    // ordinary or empty texts.
    ASSERT_EQ(shown(1, 7), QString(17, u'W'));
    // The item delegate keeps the focus frame's margin and one pixel free on each side.
    const QFontMetrics metrics(table()->font());
    const int margins = 2 * (table()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table()) + 1);
    for (int col = 0; col < memory::kGridColumns; ++col) {
        EXPECT_GE(table()->columnWidth(col), designed[col]) << col;
        // What is left for the text: with a frame margin of 2, both sides take 2 * (2 + 1) = 6
        // pixels, so a column of 152 leaves 146.
        const int room = table()->columnWidth(col) - margins;
        // Starts at 0, so the headings have to fit as well.
        for (int row = 0; row < memory::kGridRows; ++row) {
            const QString text = shown(col, row);
            // elidedText returns the text unchanged if it fits and puts an ellipsis in it
            // otherwise, so equality means nothing is cut off.
            EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, room), text) << col << ", " << row;
        }
    }
}

TEST_F(MemoryPageTest, OnlyNameAndNumberCellsOpenAnEditor)
{
    // setCurrentCell takes the row first: this is row 4, column 3, as the two checks on the grid
    // confirm.
    table()->setCurrentCell(4, 3);
    EXPECT_EQ(grid().LastCol(), 3);
    EXPECT_EQ(grid().LastRow(), 4);
    EXPECT_EQ(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Without edit triggers the key must neither open an editor nor leave a character in the cell.
    QTest::keyClick(table(), Qt::Key_X);
    EXPECT_EQ(table()->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(shown(3, 4), QString());

    for (const int col : {1, 11}) {
        table()->setCurrentCell(4, col);
        EXPECT_NE(table()->editTriggers(), QAbstractItemView::NoEditTriggers) << col;
    }
    // Coming from the editable column 11, the triggers have to be taken away again, not just left
    // unset from the start.
    table()->setCurrentCell(4, 10);
    EXPECT_EQ(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(MemoryPageTest, TypedNameIsCutTo17AndStoredPaddedWhenTheCellIsLeft)
{
    ASSERT_TRUE(clickAndWait(ui().B_Laden, window->session()));
    table()->setCurrentCell(5, 1);
    // 20 characters are typed; the three exclamation marks exceed the 17 bytes of the name field
    // and are dropped.
    QLineEdit* editor = typeIntoCurrentCell(QStringLiteral("Twenty characters!!!"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Twenty characters"));
    // The cell already shows the typed text while its editor is open.
    EXPECT_EQ(shown(1, 5), QStringLiteral("Twenty characters"));

    table()->setCurrentCell(6, 1);
    table()->setCurrentCell(6, 2);  // leaving row 6 untouched still pads its name
    ASSERT_TRUE(clickAndWait(ui().B_Speichern, window->session()));

    // The name has 13 characters, so four blanks fill it up to 17.
    EXPECT_EQ(shown(1, 6), QStringLiteral("DWD Pinneberg    "));
    EXPECT_TRUE(mirrorsTheGrid());
    const sim::SlotRecordBytes slot5 = DeviceRecord(sim, 5);
    // The name occupies bytes 18 to 34; the end iterator at 35 is exclusive. Reading it from the
    // simulator shows that the edit went through the transfer and not just into the table.
    EXPECT_EQ(std::string(slot5.begin() + 18, slot5.begin() + 35), "Twenty characters");
    const sim::SlotRecordBytes slot6 = DeviceRecord(sim, 6);
    EXPECT_EQ(std::string(slot6.begin() + 18, slot6.begin() + 35), "DWD Pinneberg    ");
}

TEST_F(MemoryPageTest, SaveButtonSendsTheCellStillBeingEdited)
{
    ASSERT_TRUE(clickAndWait(ui().B_Laden, window->session()));
    const sim::SlotRecordBytes before = DeviceRecord(sim, 3);
    table()->setCurrentCell(3, 11);
    ASSERT_NE(typeIntoCurrentCell(QStringLiteral("7")), nullptr);
    // Moving to another column of the same row stores the 7 first, so both edits must end up in
    // one record.
    table()->setCurrentCell(3, 1);
    ASSERT_NE(typeIntoCurrentCell(QStringLiteral("Edited")), nullptr);

    ASSERT_TRUE(clickAndWait(ui().B_Speichern, window->session()));  // the editor is still open

    const sim::SlotRecordBytes after = DeviceRecord(sim, 3);
    EXPECT_EQ(std::string(after.begin() + 18, after.begin() + 35), "Edited           ");
    // The typed 7 is the low half of byte 1; the upper half, 0xC, is not part of the number and
    // must survive the edit.
    EXPECT_EQ(after[1], 0xC7);
    // Byte 35 comes right after the name; padding the name to 17 characters must not run into it.
    EXPECT_EQ(after[35], before[35]);
    EXPECT_EQ(ui().L_SBytes->text(), QStringLiteral("16128  OK!"));
    EXPECT_TRUE(prompt->messages.isEmpty());
}

TEST_F(MemoryPageTest, FocusLeavingTheGridStoresTheCellButMovingIntoTheEditorDoesNot)
{
    ASSERT_TRUE(clickAndWait(ui().B_Laden, window->session()));
    // Focus needs the page on screen: for this test its tab is shown.
    ui().PC_main->setTabVisible(ui().PC_main->indexOf(ui().TS_Speicher), true);
    ui().PC_main->setCurrentWidget(ui().TS_Speicher);
    // Qt gives keyboard focus only to widgets of the active window, so the focus changes below
    // would otherwise not happen.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    table()->setFocus();
    table()->setCurrentCell(2, 1);
    QLineEdit* editor = typeIntoCurrentCell(QStringLiteral("Focus"));
    ASSERT_NE(editor, nullptr);
    // Opening the editor takes the focus from the table. If that counted as leaving the grid, the
    // text would be padded already.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor; }));
    EXPECT_EQ(shown(1, 2), QStringLiteral("Focus"));  // not stored yet

    ui().B_Loeschen->setFocus();

    // Five characters and twelve blanks: the padding shows that the cell was stored when the focus
    // went to the button.
    EXPECT_EQ(shown(1, 2), QStringLiteral("Focus            "));
    // Losing the focus stores the cell but does not move the current row.
    EXPECT_EQ(grid().LastRow(), 2);
}

TEST_F(MemoryPageTest, OpenOnTheRecorderPageShowsTheFileSavesItBackAndEnablesWrite)
{
    Bytes content = DeviceImage(sim);
    std::ranges::reverse(content);  // other records than the device holds
    // 256 bytes more than the 16128 of the 63 slots, so the file has a tail that belongs to no
    // slot.
    content.resize(16384, 0xAB);
    ASSERT_TRUE(WriteBytes(path("long.Mem"), content));
    showVisibleTab(2);
    // The prompt hands these out in order: the first name answers the open dialog, the second the
    // save dialog.
    prompt->files = {path("long.Mem"), path("copy.Mem")};

    window->MI_OeffnenClick();

    ASSERT_EQ(prompt->openDialogs.size(), 1u);
    EXPECT_EQ(prompt->openDialogs[0].defaultExtension, QStringLiteral("*.Mem"));
    EXPECT_EQ(prompt->openDialogs[0].filter, QStringLiteral("Memory file *.Mem|*.Mem"));
    EXPECT_EQ(listItem(), QStringLiteral("long.Mem"));
    EXPECT_TRUE(ui().B_Speichern->isEnabled());
    // Decodes the same bytes apart from the page, so the expected texts do not come from the grid
    // under test.
    memory::MemoryImage expected;
    expected.assign(content);
    for (const int slot : {1, 40, 63})
        EXPECT_EQ(shown(11, slot), memory::DecodeSlotRecord(expected.slot(slot), QLocale()).at(11)) << slot;
    EXPECT_TRUE(mirrorsTheGrid());

    window->MI_SpeichernClick();

    ASSERT_EQ(prompt->saveDialogs.size(), 1u);
    EXPECT_EQ(prompt->saveDialogs[0].defaultExtension, QStringLiteral("*.Mem"));
    EXPECT_EQ(prompt->saveDialogs[0].filter, QStringLiteral("Speicherplatz-Datei *.Mem|*.Mem"));
    // The saved copy keeps the tail, all 16384 bytes, while the device below receives only the 63
    // slots.
    EXPECT_EQ(ReadBytes(path("copy.Mem")), content);
    EXPECT_EQ(listItem(), QStringLiteral("copy.Mem"));

    ASSERT_TRUE(clickAndWait(ui().B_Speichern, window->session()));
    EXPECT_EQ(DeviceImage(sim), Bytes(content.begin(), content.begin() + 16128));
    EXPECT_TRUE(prompt->messages.isEmpty());
}

// Zero records fill up a short file in the grid, but they are no slots of the file:
// "Speichern im LYR74" refuses it, naming its size, and sends nothing.
TEST_F(MemoryPageTest, ShortFileIsNotWrittenToTheDevice)
{
    const Bytes before = DeviceImage(sim);
    // 770 = 3 * 256 + 2: three whole slots and two bytes left over.
    ASSERT_TRUE(WriteBytes(path("short.Mem"), Bytes(770, 0x41)));
    showVisibleTab(2);
    prompt->files = {path("short.Mem")};
    window->MI_OeffnenClick();
    ASSERT_TRUE(ui().B_Speichern->isEnabled());
    // Drops what starting up has sent, so the check below sees only what the click causes.
    sim.clearReceived();

    // A plain click, because a refused write starts no transfer to wait for.
    ui().B_Speichern->click();

    ASSERT_EQ(prompt->errors.size(), 1);
    EXPECT_TRUE(prompt->errors[0].startsWith(QStringLiteral("\"short.Mem\" holds 770 bytes, 3 whole slots")))
        << prompt->errors[0].toStdString();
    EXPECT_TRUE(sim.received().empty());
    EXPECT_EQ(DeviceImage(sim), before);

    // Once the device has been read, the image holds all slots again.
    ASSERT_TRUE(clickAndWait(ui().B_Laden, window->session()));
    ASSERT_TRUE(clickAndWait(ui().B_Speichern, window->session()));
    // Still the one error from the short file: the second write was not refused.
    EXPECT_EQ(prompt->errors.size(), 1);
    EXPECT_EQ(ui().L_SBytes->text(), QStringLiteral("16128  OK!"));
}

TEST_F(MemoryPageTest, CancelAndFailedFilesChangeNothing)
{
    ASSERT_TRUE(WriteBytes(path("a.Mem"), DeviceImage(sim)));
    showVisibleTab(2);
    prompt->files = {path("a.Mem")};
    window->MI_OeffnenClick();
    ASSERT_EQ(shown(1, 1), QStringLiteral("DCF77"));
    ui().B_Speichern->setEnabled(false);  // so an open that went through would show

    // Two answers for opening, then two for saving. In each pair the empty name is a cancelled
    // dialog and the other a path that cannot work, so the four calls below must keep this order.
    prompt->files = {QString(), path("missing.Mem"), QString(), path("no folder/b.Mem")};
    window->MI_OeffnenClick();
    window->MI_OeffnenClick();
    window->MI_SpeichernClick();
    window->MI_SpeichernClick();

    EXPECT_EQ(prompt->openDialogs.size(), 3u);
    EXPECT_EQ(prompt->saveDialogs.size(), 2u);
    // Four calls but two errors: cancelling is silent.
    ASSERT_EQ(prompt->errors.size(), 2);
    EXPECT_TRUE(prompt->errors[0].startsWith(QStringLiteral("Cannot open file"))) << prompt->errors[0].toStdString();
    EXPECT_TRUE(prompt->errors[1].startsWith(QStringLiteral("Cannot save file"))) << prompt->errors[1].toStdString();
    EXPECT_EQ(listItem(), QStringLiteral("a.Mem"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("DCF77"));
    EXPECT_FALSE(ui().B_Speichern->isEnabled());
    EXPECT_FALSE(QFile::exists(path("no folder/b.Mem")));
}

TEST_F(MemoryPageTest, SaveAfterReadWrites16128BytesWithTheCellBeingEdited)
{
    ASSERT_TRUE(clickAndWait(ui().B_Laden, window->session()));
    table()->setCurrentCell(4, 1);
    ASSERT_NE(typeIntoCurrentCell(QStringLiteral("Mine")), nullptr);
    showVisibleTab(2);
    prompt->files = {path("read.Mem")};

    window->MI_SpeichernClick();

    const Bytes saved = ReadBytes(path("read.Mem"));
    // After a read there is no file tail to keep, so the saved image is exactly 63 * 256 bytes.
    ASSERT_EQ(saved.size(), 16128u);
    const Bytes device = DeviceImage(sim);
    // Only the first 248 bytes of a record travel in a read block, so the last eight of slot 1 are
    // left out of the comparison.
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 248, device.begin()));
    const size_t name = memory::SlotOffset(4) + memory::kNameOffset;
    EXPECT_EQ(std::string(saved.begin() + name, saved.begin() + name + 17), "Mine             ");
}

TEST_F(MemoryPageTest, FileMenuOnOtherTabsLeavesMemoryFilesAlone)
{
    // On these two tabs the menu handlers may open other dialogs or none.
    for (const int tab : {0, 1}) {
        showVisibleTab(tab);
        window->MI_OeffnenClick();
        window->MI_SpeichernClick();
    }
    // Passes with no dialogs at all; what counts is that none carries the filter for memory files.
    for (const auto& dialog : prompt->openDialogs)
        EXPECT_NE(dialog.filter, QStringLiteral("Memory file *.Mem|*.Mem"));
    for (const auto& dialog : prompt->saveDialogs)  // the picture's, on "Display Copy"
        EXPECT_NE(dialog.filter, QStringLiteral("Speicherplatz-Datei *.Mem|*.Mem"));
    EXPECT_EQ(listItem(), QStringLiteral("keine"));
}

}  // namespace
}  // namespace lyr::test
