/*
 * Builds the main window's controls without the program logic behind them and compares them with
 * fixed tables of names, captions, menu orders, ranges and sizes. The fixture fills a fresh
 * QMainWindow through setupMainWindowUi before each of its tests, which then reach the controls
 * through the pointers in MainWindowUi. The window stays unshown except where positions are
 * measured, because layouts need a visible window and handled layout events. The tests after the
 * fixture's own cover the colour swatch, the picture view, the file filter conversion and the info
 * dialog, each without a main window.
 */
#include "ui/ColorSwatch.h"
#include "ui/DialogPrompt.h"
#include "ui/InfoDialog.h"
#include "ui/MainWindowUi.h"
#include "ui/PictureView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

namespace lyr {
namespace {

// The controls are children of window, while ui gives access to them by name. A test that changes
// a control cannot affect another test, since both members are created anew each time.
class MainWindowUiTest : public ::testing::Test {
protected:
    void SetUp() override { setupMainWindowUi(&window, ui); }

    // What the user reads on a control: button or label text, group title, tab text.
    QString captionOf(QObject* object) const
    {
        // QAbstractButton covers push buttons, check boxes and radio buttons in one branch.
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return button->text();
        if (auto* label = qobject_cast<QLabel*>(object))
            return label->text();
        if (auto* group = qobject_cast<QGroupBox*>(object))
            return group->title();
        if (auto* action = qobject_cast<QAction*>(object))
            return action->text();
        // Comes last because a tab page has no class of its own to recognise. indexOf returns -1
        // for a widget that is not a page, which then falls through to the empty string.
        if (auto* page = qobject_cast<QWidget*>(object); page && ui.PC_main->indexOf(page) >= 0)
            return ui.PC_main->tabText(ui.PC_main->indexOf(page));
        return {};
    }

    QMainWindow window;
    MainWindowUi ui;
};

// One table row. The getter is a plain function pointer, so the table can be written without a
// window and applied to the fixture's ui later.
struct DesignedControl {
    QObject* (*get)(const MainWindowUi&);
    const char* name;
    const char* caption;  // null: the control shows no caption of its own
};

// The one token gives both the member to read and, through #name, the object name to search for,
// so the two cannot drift apart in the table. The lambda captures nothing and therefore converts
// to the function pointer.
#define CONTROL(name, caption) \
    DesignedControl{[](const MainWindowUi& ui) -> QObject* { return ui.name; }, #name, caption}

TEST_F(MainWindowUiTest, EveryDesignedControlExistsOnceWithItsCaption)
{
    const DesignedControl controls[] = {
        CONTROL(Bevel1, nullptr), CONTROL(GroupBox2, nullptr),
        CONTROL(CB_WLAN, "WLAN Access to Device:"), CONTROL(EWLANDevice, nullptr),
        CONTROL(PC_main, nullptr), CONTROL(TS_Download, "Update Software"),
        CONTROL(L_File, "File"), CONTROL(LB_Applikation, nullptr), CONTROL(B_Sync, "Synchronize"),
        CONTROL(GB_Download, "Update Firmware"), CONTROL(RB_Portable, "LYR Software"),
        CONTROL(RB_LAN, "LAN Driver"), CONTROL(RB_VTX, "VTX/MUQ Firmware"), CONTROL(B_Start, "Start"),
        CONTROL(PB_Sent, nullptr), CONTROL(L_Send, "Bytes sent:"), CONTROL(L_Bytes, "0"),
        CONTROL(GroupBox3, nullptr), CONTROL(CB_Boot, "Factory Image active"),
        CONTROL(CB_Konfiguration, "LYR Software active"), CONTROL(TS_Dispcpy, "Display Copy"),
        CONTROL(I_Scan, nullptr), CONTROL(L_Column, "Column:"), CONTROL(L_Spalte, "0"),
        CONTROL(B_Dispcpy, "Scan"), CONTROL(B_Abort, "Cancel"), CONTROL(B_Clip, "To Clipboard"),
        CONTROL(PB_Scan, nullptr), CONTROL(GB_Area, "Area"), CONTROL(L_X, "X:"), CONTROL(L_Y, "Y:"),
        CONTROL(L_W, "W:"), CONTROL(L_H, "H:"), CONTROL(SE_X, nullptr), CONTROL(SE_Y, nullptr),
        CONTROL(SE_B, nullptr), CONTROL(SE_H, nullptr), CONTROL(RB_GVGA, "Full VGA"),
        CONTROL(RB_GWVGA, "Full WVGA"), CONTROL(RB_DVGA, "Diagram VGA"),
        CONTROL(RB_DWVGA, "Diagram WVGA"), CONTROL(L_Frame, "Frame:"), CONTROL(S_Rahmen, nullptr),
        CONTROL(TS_LYR74, "LYR35E"), CONTROL(I_Display, nullptr), CONTROL(S_Wheel, nullptr),
        CONTROL(S_Grip, nullptr), CONTROL(E_Ebene, nullptr), CONTROL(SB_Display, nullptr),
        CONTROL(CB_Audio, nullptr), CONTROL(TS_Speicher, "Speicherplätze"),
        CONTROL(SG_Speicher, nullptr), CONTROL(LB_Speicher, nullptr),
        CONTROL(Label10, "Speicherplätze:"), CONTROL(Label11, "Datei:"), CONTROL(Label12, "Bytes:"),
        CONTROL(L_SBytes, "0"), CONTROL(B_Laden, "Laden vom LYR74"),
        CONTROL(B_Speichern, "Speichern im LYR74"), CONTROL(B_Loeschen, "Alles Löschen"),
        CONTROL(TS_Recorder, "Recorder"), CONTROL(B_List, "Load List"), CONTROL(B_Files, "Copy File"),
        CONTROL(B_Upload, "Upload File"), CONTROL(SG_Files, nullptr), CONTROL(PB_Files, nullptr),
        CONTROL(CB_Deco, "Decompress to WAV"), CONTROL(CB_Swap, "Swap L/R (Invert Spectrum)"),
        CONTROL(CB_Sigmf, "SigMF"),
        CONTROL(L_Deco, "Compression Rate:"), CONTROL(DCB_Rec, nullptr), CONTROL(DLB_RFile, nullptr),
        CONTROL(FLB_Files, nullptr), CONTROL(MM_LYR35, nullptr), CONTROL(MI_Oeffnen, "&Open"),
        CONTROL(MI_Speichern, "&Save"), CONTROL(MI_Beenden, "&Close"),
        CONTROL(MI_WLAN, "Find &WLAN Connection"), CONTROL(MI_DeviceAddress, "Device &Address..."),
        CONTROL(MI_Info, "&Info"),
        // Beyond the design: previews, offline decoding, the memory page's tab, the status bar.
        CONTROL(B_Preview, "Preview"), CONTROL(MI_DecodeRaw, "&Decode Raw File..."),
        CONTROL(MI_MemorySlots, "Memory &Slots"), CONTROL(L_DeviceAddress, nullptr), CONTROL(L_Link, nullptr),
        CONTROL(L_Outcome, nullptr), CONTROL(B_Live, "Live"), CONTROL(L_Rate, ""),
    };
    for (const DesignedControl& control : controls) {
        SCOPED_TRACE(control.name);
        QObject* object = control.get(ui);
        // The search goes through all levels below the window and covers actions as well as
        // widgets. A size of 1 excludes both a missing object name and one used twice.
        const QList<QObject*> found = window.findChildren<QObject*>(QString::fromLatin1(control.name));
        ASSERT_EQ(found.size(), 1);
        // The object found by name must also be the one that the ui member points to, not merely
        // one of the same name.
        EXPECT_EQ(found.front(), object);
        // A null caption skips the comparison, whereas an empty one is compared: L_Rate has to
        // start without text.
        if (control.caption != nullptr) {
            // The table holds UTF-8, which matters for captions with umlauts such as
            // "Speicherplätze".
            EXPECT_EQ(captionOf(object), QString::fromUtf8(control.caption));
        }
    }
    EXPECT_EQ(window.windowTitle(), "WLAN Interface to LYR 71/72");
}

TEST_F(MainWindowUiTest, MenusHoldTheirItemsInDesignedOrder)
{
    // Separators have no text worth comparing and become "-", so their places in the menu are
    // checked along with the items.
    auto texts = [](const QList<QAction*>& actions) {
        QStringList result;
        for (QAction* action : actions)
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    };
    const QList<QAction*> menus = ui.MM_LYR35->actions();
    // Fatal on a mismatch, because the four menus are indexed directly below.
    ASSERT_EQ(texts(menus), QStringList({"&File", "&View", "&Interface", "&Help"}));
    EXPECT_EQ(texts(menus[0]->menu()->actions()),
              QStringList({"&Open", "&Save", "-", "&Decode Raw File...", "-", "&Close"}));
    EXPECT_EQ(texts(menus[1]->menu()->actions()), QStringList({"Memory &Slots"}));
    EXPECT_TRUE(ui.MI_MemorySlots->isCheckable());
    EXPECT_EQ(texts(menus[2]->menu()->actions()),
              QStringList({"Find &WLAN Connection", "Device &Address..."}));
    EXPECT_EQ(texts(menus[3]->menu()->actions()), QStringList({"&Info"}));
}

TEST_F(MainWindowUiTest, HiddenPagesAreSkippedByVisibleTabIndexes)
{
    QTabWidget* tabs = ui.PC_main;
    // The order of all five pages, including the two hidden ones, which still occupy positions 2
    // and 3 in the tab widget.
    const QList<QWidget*> designOrder{ui.TS_Download, ui.TS_Dispcpy, ui.TS_LYR74, ui.TS_Speicher,
                                      ui.TS_Recorder};
    for (int i = 0; i < designOrder.size(); ++i)
        EXPECT_EQ(tabs->widget(i), designOrder[i]) << i;
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(ui.TS_LYR74)));
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(ui.TS_Speicher)));

    EXPECT_EQ(tabs->currentWidget(), ui.TS_Download);
    EXPECT_EQ(visibleTabIndex(tabs), 0);

    // Visible indexes leave out the hidden pages: index 2 means the recorder, although it is
    // widget 4 of the tab widget. The last row returns to index 0, the starting point for the
    // check after the loop.
    const std::pair<int, QWidget*> visible[] = {{1, ui.TS_Dispcpy}, {2, ui.TS_Recorder}, {0, ui.TS_Download}};
    for (auto [index, page] : visible) {
        setVisibleTabIndex(tabs, index);
        EXPECT_EQ(tabs->currentWidget(), page) << index;
        EXPECT_EQ(visibleTabIndex(tabs), index);
    }
    // Three tabs are shown, so the valid indexes are 0 to 2. Index 3 must leave the page from the
    // last row in place.
    setVisibleTabIndex(tabs, 3);  // beyond the shown tabs
    EXPECT_EQ(tabs->currentWidget(), ui.TS_Download);
}

TEST_F(MainWindowUiTest, ControlsStartInTheirDesignedState)
{
    EXPECT_FALSE(ui.GB_Download->isEnabled());
    EXPECT_EQ(ui.GB_Download->palette().color(QPalette::Active, QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(ui.GroupBox2->isEnabled());
    EXPECT_FALSE(ui.GroupBox3->isEnabled());
    // A child of a disabled group box is disabled with it, so the parent decides whether the user
    // can click this check box.
    EXPECT_EQ(ui.CB_WLAN->parentWidget(), ui.GroupBox2);
    EXPECT_FALSE(ui.EWLANDevice->isEnabled());
    EXPECT_TRUE(ui.EWLANDevice->isReadOnly());
    const QPalette versionPalette = ui.EWLANDevice->palette();
    // The field is disabled, and a style would normally grey its text. Equal colours in both
    // colour groups keep the version readable.
    for (auto role : {QPalette::Text, QPalette::Base})
        EXPECT_EQ(versionPalette.color(QPalette::Disabled, role), versionPalette.color(QPalette::Active, role))
            << "the version text reads like an enabled field's";
    // Asks isHidden because the window is not shown here: isVisible would be false for every
    // control and prove nothing.
    EXPECT_TRUE(ui.B_Abort->isHidden());
    EXPECT_FALSE(ui.B_Speichern->isEnabled());
    EXPECT_TRUE(ui.CB_Deco->isChecked());
    EXPECT_FALSE(ui.CB_Swap->isChecked());
    EXPECT_FALSE(ui.CB_WLAN->isChecked());

    // Each row holds the box, its maximum and its starting value. The position starts at 0, 0 and
    // the size at its maximum, so the initial area is 800 by 480, with the "Full WVGA" preset
    // checked below.
    const std::tuple<QSpinBox*, int, int> spins[] = {
        {ui.SE_X, 790, 0}, {ui.SE_Y, 470, 0}, {ui.SE_B, 800, 800}, {ui.SE_H, 480, 480}};
    for (auto [spin, maximum, value] : spins) {
        SCOPED_TRACE(spin->objectName().toStdString());
        EXPECT_EQ(spin->minimum(), 0);
        EXPECT_EQ(spin->maximum(), maximum);
        EXPECT_EQ(spin->value(), value);
    }
    EXPECT_TRUE(ui.RB_GWVGA->isChecked());
    for (QRadioButton* preset : {ui.RB_GVGA, ui.RB_DVGA, ui.RB_DWVGA})
        EXPECT_FALSE(preset->isChecked());

    EXPECT_TRUE(ui.firmwareKinds->exclusive());
    EXPECT_EQ(ui.firmwareKinds->buttons().size(), 3);
    // Although the group is exclusive, nothing is chosen at first, so code that reads
    // checkedButton has to expect null until the user picks a kind.
    EXPECT_EQ(ui.firmwareKinds->checkedButton(), nullptr);

    // All three bars run from 0 to 100, so progress is set in percent and not in bytes or columns.
    for (QProgressBar* bar : {ui.PB_Sent, ui.PB_Scan, ui.PB_Files}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_EQ(ui.S_Rahmen->color(), QColor(Qt::black));
    EXPECT_EQ(ui.I_Scan->geometry(), QRect(8, 8, 810, 490));
    EXPECT_EQ(ui.LB_Applikation->count(), 0);
    // Fatal on a mismatch, because item(0) is null for an empty list.
    ASSERT_EQ(ui.LB_Speicher->count(), 1);
    EXPECT_EQ(ui.LB_Speicher->item(0)->text(), "keine");
}

// While an operation runs, its "Cancel" shows beside the buttons it cancels, inside
// the page: they keep their places, so a second click meant for one of them cannot
// land on "Cancel".
TEST_F(MainWindowUiTest, CancelShowsBesideTheButtonsItCancels)
{
    // A page, its cancel button and the buttons that must not move when the cancel button appears.
    struct Case {
        QWidget* page;
        QPushButton* cancel;
        std::vector<QPushButton*> cancelled;
    };
    const Case cases[] = {{ui.TS_Dispcpy, ui.B_Abort, {ui.B_Dispcpy}},
                          {ui.TS_Recorder, ui.B_RecAbort, {ui.B_List, ui.B_Files, ui.B_Upload}}};
    // Positions are only meaningful in a shown window; before that the layouts have not placed the
    // buttons.
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancel->objectName().toStdString());
        // Gives a widget's rectangle in page coordinates, so that buttons with different parents
        // can be compared with each other and with the page.
        const auto placeOf = [&c](const QWidget* widget) { return QRect(widget->mapTo(c.page, QPoint()), widget->size()); };
        // Showing or hiding a widget only posts a layout request. Delivering it here recalculates
        // the positions at once; otherwise the comparison would see the old ones.
        const auto layOut = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
        ui.PC_main->setCurrentWidget(c.page);
        layOut();
        // The places are recorded before the cancel button is shown and serve as the reference for
        // both checks in the inner loop.
        std::vector<QRect> before;
        for (const QPushButton* button : c.cancelled)
            before.push_back(placeOf(button));

        c.cancel->show();
        layOut();

        const QRect cancel = placeOf(c.cancel);
        // A button that had been pushed past the edge of the page would be cut off and could not
        // be clicked.
        EXPECT_TRUE(c.page->rect().contains(cancel)) << testing::PrintToString(cancel);
        for (size_t i = 0; i < c.cancelled.size(); ++i) {
            SCOPED_TRACE(c.cancelled[i]->objectName().toStdString());
            EXPECT_EQ(placeOf(c.cancelled[i]), before[i]);
            // Keeping their places is not enough: a cancel button laid over one of them would
            // still catch a click meant for it.
            EXPECT_FALSE(cancel.intersects(before[i]));
        }
        c.cancel->hide();
    }
}

TEST_F(MainWindowUiTest, GridsHaveTheirDesignedShape)
{
    QTableWidget* memory = ui.SG_Speicher;
    // The sizes are fatal because the loops below fetch cells up to row 63 and column 11 without
    // testing for null.
    ASSERT_EQ(memory->rowCount(), 64);
    ASSERT_EQ(memory->columnCount(), 12);
    const int widths[] = {40, 152, 75, 60, 58, 72, 55, 48, 72, 49, 47, 41};
    // Designed widths are the least; a column is wider where its heading needs it.
    for (int column = 0; column < 12; ++column)
        EXPECT_GE(memory->columnWidth(column), widths[column]) << column;
    const QStringList headings{"Platz", "Name", "Frequenz", "Modus", "Zahl", QString::fromUtf8("± Zahl"),
                               "kHz", "Ohm", "dB", "Band A", "Band B", "Nr."};
    for (int column = 0; column < 12; ++column)
        EXPECT_EQ(memory->item(0, column)->text(), headings[column]);
    // Row 0 holds the headings and column 0 the numbers, which leaves rows 1 to 63 for data, so a
    // row's index is also the number shown in it.
    for (int row = 1; row < 64; ++row)
        EXPECT_EQ(memory->item(row, 0)->text(), QString::number(row));
    EXPECT_EQ(memory->rowHeight(0), 20);
    EXPECT_EQ(memory->rowHeight(63), 20);
    // The table's own headers are hidden because the first row and column already do their work.
    EXPECT_TRUE(memory->horizontalHeader()->isHidden());
    EXPECT_TRUE(memory->verticalHeader()->isHidden());
    EXPECT_EQ(memory->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Fixed cells cannot be selected or edited; data cells exist and start empty.
    for (auto [row, column] : {std::pair{0, 0}, {0, 5}, {17, 0}, {63, 0}}) {
        ASSERT_NE(memory->item(row, column), nullptr);
        // The mask combines both flags, so the result is zero only if the cell can be neither
        // selected nor edited.
        EXPECT_FALSE(memory->item(row, column)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEditable));
    }
    // The first and the last data cell stand for the whole range. They must exist from the start,
    // so that code filling the grid can set their text without creating items.
    for (auto [row, column] : {std::pair{1, 1}, {63, 11}}) {
        ASSERT_NE(memory->item(row, column), nullptr);
        EXPECT_TRUE(memory->item(row, column)->flags() & Qt::ItemIsSelectable);
        EXPECT_TRUE(memory->item(row, column)->text().isEmpty());
    }

    QTableWidget* files = ui.SG_Files;
    EXPECT_EQ(files->rowCount(), 1);
    EXPECT_EQ(files->columnCount(), 1);
    EXPECT_EQ(files->columnWidth(0), 210);
    EXPECT_EQ(files->rowHeight(0), 20);
    EXPECT_TRUE(files->horizontalHeader()->isHidden());
    EXPECT_TRUE(files->verticalHeader()->isHidden());
    EXPECT_TRUE(files->font().bold());
    // Monospaced, so the entries' fixed-width fields line up (some monospaced
    // families, e.g. Noto Sans Mono, are not reported as fixed pitch).
    const QFontMetrics metrics(files->font());
    // In a proportional font i is much narrower than W, so equal widths show that the font is
    // monospaced, whatever the font system reports about it.
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    // Spaces pad the fields and digits fill them, so these two must also be equally wide for
    // columns to line up.
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(' ')), metrics.horizontalAdvance(QLatin1Char('0')));
}

TEST_F(MainWindowUiTest, RecorderFolderControlsFollowEachOther)
{
    // The home folder, wherever the program was started from.
    EXPECT_EQ(recorderFolder(ui), QDir::homePath());
    // The tree's current entry and the folder reported by recorderFolder must agree from the
    // start.
    EXPECT_EQ(ui.folderModel->filePath(ui.DLB_RFile->currentIndex()), QDir::homePath());

    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The folder has to exist before its index is requested, because the model returns an invalid
    // index for a path it cannot find.
    ASSERT_TRUE(QDir(temp.path()).mkdir("sub"));
    const QString folder = temp.path() + "/sub";

    // Selecting a folder in the tree is enough; both the reported folder and the file list must
    // follow without a further call.
    ui.DLB_RFile->setCurrentIndex(ui.folderModel->index(folder));
    EXPECT_EQ(recorderFolder(ui), folder);
    // The list shows the files through a sorting proxy, so its root index belongs to the proxy and
    // must be mapped back before the file model can turn it into a path.
    EXPECT_EQ(ui.fileModel->filePath(ui.fileOrder->mapToSource(ui.FLB_Files->rootIndex())), folder);

    // The checks above have already run at this point; only the change of drive needs a second
    // root.
    if (ui.DCB_Rec->count() < 2)
        GTEST_SKIP() << "only one file-system root to choose from";
    // Picks an entry other than the current one, since setting the same index again would signal
    // no change and nothing would follow.
    ui.DCB_Rec->setCurrentIndex(ui.DCB_Rec->currentIndex() == 0 ? 1 : 0);
    const QString drive = ui.DCB_Rec->currentText();
    // A change of drive moves the root of the tree as well as the current folder, so the tree no
    // longer shows folders of the former drive.
    EXPECT_EQ(ui.folderModel->filePath(ui.DLB_RFile->rootIndex()), drive);
    EXPECT_EQ(recorderFolder(ui), drive);
}

TEST(ColorSwatch, ReportsTheReleaseOfAnyMouseButton)
{
    ColorSwatch swatch;
    // The spy is attached before the clicks, as it records only what is emitted afterwards. Each
    // click is a press and a release, and only the release may be reported, which makes two in
    // all.
    QSignalSpy released(&swatch, &ColorSwatch::mouseReleased);
    QTest::mouseClick(&swatch, Qt::LeftButton);
    QTest::mouseClick(&swatch, Qt::RightButton);
    EXPECT_EQ(released.count(), 2);
}

TEST(PictureView, ShowsThePictureFromItsTopLeftCornerUnscaled)
{
    // The picture is far larger than the 30 by 20 view, which tells cropping from scaling. Shrunk
    // to fit, the green pixel at 20, 10 would land at about 0, 0 instead of keeping its place.
    QImage picture(810, 490, QImage::Format_RGB888);
    picture.fill(Qt::black);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(20, 10, qRgb(0, 255, 0));

    PictureView view;
    view.resize(30, 20);
    // The view is given a pointer to the picture. The picture is declared first and therefore
    // outlives the view.
    view.setImage(&picture);
    // grab renders the widget without showing it on screen. The image has the view's size only at
    // a device pixel ratio of 1, which the following check confirms before pixels are read.
    const QImage shown = view.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(30, 20));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(20, 10), qRgb(0, 255, 0));
    // The far corner is black because the picture covers it; the view's own background must not
    // show through.
    EXPECT_EQ(shown.pixel(29, 19), qRgb(0, 0, 0));
}

TEST(DialogPrompt, TurnsDesignedFiltersAndExtensionsIntoQtForms)
{
    // The designed form alternates description and patterns, separated by a bar. In the Qt form
    // the patterns follow in parentheses, several of them are separated by a space instead of a
    // semicolon, and ";;" divides the filters. An empty filter stays empty.
    const std::pair<const char*, const char*> filters[] = {
        {"Portable Software *.QFW|*.QFW|LAN Driver *.BIN|*.BIN",
         "Portable Software *.QFW (*.QFW);;LAN Driver *.BIN (*.BIN)"},
        {"Portable Software *.Qfw|*.Qfw", "Portable Software *.Qfw (*.Qfw)"},
        {"Pictures|*.BMP;*.PNG", "Pictures (*.BMP *.PNG)"},
        {"", ""},
    };
    for (auto [designed, qt] : filters)
        EXPECT_EQ(toQtFileFilter(designed), qt) << designed;

    // The suffix is what follows the dot, with its case kept. "*.*" names no particular extension
    // and gives an empty suffix, just as an empty input does.
    const std::pair<const char*, const char*> extensions[] = {
        {"*.Qfw", "Qfw"}, {"*.BMP", "BMP"}, {".Mem", "Mem"}, {"*.*", ""}, {"", ""}};
    for (auto [designed, suffix] : extensions)
        EXPECT_EQ(toDefaultSuffix(designed), suffix) << designed;
}

TEST(InfoDialog, ShowsTitleAndVersionAndClosesWithOk)
{
    TDLG_Info dialog;
    EXPECT_EQ(dialog.windowTitle(), "Info");
    EXPECT_EQ(dialog.size(), QSize(299, 248));
    QStringList texts;
    // The labels are gathered by their text, so the checks below do not depend on object names or
    // on the order of the labels.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Interfaceprogramm für LYR71/72"));
    EXPECT_TRUE(texts.contains(TDLG_Info::versionText()));
    // Only the beginning is fixed, which lets the version number change without touching this
    // test.
    EXPECT_TRUE(TDLG_Info::versionText().startsWith("Version "));

    auto* ok = dialog.findChild<QPushButton*>("OKButton");
    // Fatal on a mismatch, because the button is used directly afterwards.
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->size(), QSize(75, 25));
    dialog.show();
    ok->click();
    // A dialog's result is Rejected until it is accepted, so this value can only come from the
    // click on the button.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace lyr
