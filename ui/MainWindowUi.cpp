/*
 * Builds the main window's widgets and leaves pointers to the controls in the MainWindowUi struct.
 * setupMainWindowUi calls one build function for each part: the menu, the top strip, the five
 * pages and the status bar. The widgets belong to their Qt parents, so the struct owns nothing.
 * PC_main must exist before the pages, because makePage adds each one to it as a tab. The
 * recorder's drive box, folder tree and file list are tied together by linkFileControls. The
 * functions at the end use the filled struct to translate between shown tabs and tab indexes, and
 * between the recorder's list entries and file paths.
 */
#include "ui/MainWindowUi.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/ColorSwatch.h"
#include "ui/FolderFileList.h"
#include "ui/GridColumnFit.h"
#include "ui/PictureView.h"
#include "ui/PlainFileIcons.h"

namespace lyr {

namespace {

constexpr int ClientWidth = 1007;
constexpr int ClientHeight = 586;
constexpr int PageControlWidth = 985;
constexpr int PageControlHeight = 536;
constexpr int PictureWidth = 810;
constexpr int PictureHeight = 490;
constexpr int GridRowHeight = 20;
constexpr int ButtonWidth = 129;
constexpr int ButtonHeight = 25;
constexpr QRgb DesignedGrey = 0xff808080;

// Hands back the pointer with its own type, so a control can be created, named and stored in one
// expression.
template <typename W>
W* named(W* widget, const char* objectName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    return named(new QLabel(text, parent), name);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    return named(new QPushButton(text, parent), name);
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text)
{
    return named(new QCheckBox(text, parent), name);
}

QRadioButton* makeRadio(QWidget* parent, const char* name, const QString& text)
{
    return named(new QRadioButton(text, parent), name);
}

QProgressBar* makeProgressBar(QWidget* parent, const char* name)
{
    auto* bar = named(new QProgressBar(parent), name);
    // The bars count in percent: callers set values from 0 to 100, not byte counts.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QSpinBox* makeSpinBox(QWidget* parent, const char* name, int maximum, int value)
{
    auto* spin = named(new QSpinBox(parent), name);
    // The range comes before the value, because setValue clamps to the current range. With Qt's
    // default maximum of 99, a start value of 800 would end as 99.
    spin->setRange(0, maximum);
    spin->setValue(value);
    return spin;
}

// Adding the tab hands the page to the tab widget. The tab's index follows from the order of these
// calls, so other code looks a page up with indexOf instead of a fixed number.
QWidget* makePage(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* page = named(new QWidget(tabs), name);
    tabs->addTab(page, caption);
    return page;
}

// Child widgets of a disabled group box are disabled too; the status check boxes
// that sit in one only to be out of the user's reach must stay readable all the same.
void keepReadableWhenDisabled(QWidget* widget)
{
    // Copies the active colours of five roles over the disabled ones in the widget's own palette.
    // The widget still counts as disabled and takes no input; it just isn't drawn grey.
    QPalette palette = widget->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::Base, QPalette::Button})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    widget->setPalette(palette);
}

// A list box sized for exactly one entry.
void makeOneLineHigh(QListWidget* list)
{
    // A list without entries has no row to measure, so a sample entry is added, measured and
    // removed. The clear() drops whatever the list holds, so real entries must be added after this
    // call.
    list->addItem(QStringLiteral("X"));
    const int rowHeight = list->sizeHintForRow(0);
    list->clear();
    // The row needs the frame above and below it, plus two pixels to spare. With both scroll bars
    // off, none can cover the single line.
    list->setFixedHeight(rowHeight + 2 * list->frameWidth() + 2);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void setRowHeights(QTableWidget* table, int height)
{
    QHeaderView* rows = table->verticalHeader();
    // A style's own minimum can be larger than the wanted height, so it is lowered before the
    // default size is set. Fixed mode then keeps the user from dragging the rows.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(height);
    rows->setSectionResizeMode(QHeaderView::Fixed);
}

// A control that comes and goes keeps its room while hidden, so that nothing around
// it moves when it shows: a second click meant for a neighbour cannot land on it.
void keepRoomWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// For the pages that keep their designed absolute positions; -1 takes the natural size.
void place(QWidget* widget, int x, int y, int width = -1, int height = -1)
{
    // The hint is read once, at this call. The text must be set before it, and a label whose text
    // grows later needs an explicit width.
    const QSize hint = widget->sizeHint();
    widget->setGeometry(x, y, width < 0 ? hint.width() : width, height < 0 ? hint.height() : height);
}

void buildTopStrip(QWidget* central, QVBoxLayout* outer, MainWindowUi& ui)
{
    ui.Bevel1 = named(new QFrame(central), "Bevel1");
    ui.Bevel1->setFrameShape(QFrame::HLine);
    ui.Bevel1->setFrameShadow(QFrame::Plain);
    ui.Bevel1->setForegroundRole(QPalette::Mid);
    ui.Bevel1->setFixedHeight(1);
    outer->addWidget(ui.Bevel1);

    ui.GroupBox2 = named(new QGroupBox(central), "GroupBox2");
    ui.CB_WLAN = makeCheckBox(ui.GroupBox2, "CB_WLAN", QStringLiteral("WLAN Access to Device:"));
    keepReadableWhenDisabled(ui.CB_WLAN);
    auto* groupLayout = new QHBoxLayout(ui.GroupBox2);
    // The group box has no title, so the layout needs no room at the top and the check box fills
    // the frame.
    groupLayout->setContentsMargins(8, 0, 6, 0);
    groupLayout->addWidget(ui.CB_WLAN);
    // The designed size, unless the caption needs more in the font at hand: the box's
    // own hint counts its frame and margins too.
    const QSize needed = ui.GroupBox2->sizeHint();
    ui.GroupBox2->setFixedSize(std::max(169, needed.width()), std::max(26, needed.height()));
    // Disabling the box disables CB_WLAN with it. Clicks have no effect then, while setChecked
    // from code still works, and that is how TFMain shows the state of the link.
    ui.GroupBox2->setEnabled(false);

    ui.EWLANDevice = named(new QLineEdit(central), "EWLANDevice");
    ui.EWLANDevice->setFixedSize(185, 21);
    ui.EWLANDevice->setReadOnly(true);
    ui.EWLANDevice->setEnabled(false);  // out of the user's reach: no focus, no typing
    keepReadableWhenDisabled(ui.EWLANDevice);

    // Offsets reproduce the designed positions: box at 256,5, edit at 432,7.
    auto* row = new QHBoxLayout;
    // The box starts at x 256 and at y 1 + 4 = 5, below the one-pixel line. The edit follows at
    // 256 + 169 + 7 = 432. If the caption needs a wider box, the edit moves right with it instead
    // of being covered.
    row->setContentsMargins(256, 4, 11, 0);
    row->setSpacing(0);
    row->addWidget(ui.GroupBox2);
    row->addSpacing(7);
    row->addWidget(ui.EWLANDevice, 0, Qt::AlignVCenter);
    row->addStretch(1);
    outer->addLayout(row);
    // Ends the strip at 1 + 4 + 26 + 9 = 40 pixels when the box has its designed height.
    // setupMainWindowUi subtracts the same 40 when it works out the bottom margin of the page
    // area.
    outer->addSpacing(9);
}

QGroupBox* buildFirmwareGroup(QWidget* page, MainWindowUi& ui)
{
    ui.GB_Download = named(new QGroupBox(QStringLiteral("Update Firmware"), page), "GB_Download");
    QWidget* box = ui.GB_Download;
    ui.RB_Portable = makeRadio(box, "RB_Portable", QStringLiteral("LYR Software"));
    ui.RB_LAN = makeRadio(box, "RB_LAN", QStringLiteral("LAN Driver"));
    ui.RB_VTX = makeRadio(box, "RB_VTX", QStringLiteral("VTX/MUQ Firmware"));
    // Exclusive once chosen, yet no kind is preselected.
    ui.firmwareKinds = named(new QButtonGroup(box), "firmwareKinds");
    // Before the first choice checkedButton() is null, so a reader of the group must expect that.
    // Once a kind is chosen, clicking it again doesn't clear it. Buttons added without an id get
    // negative ones from -2 down, so an id here is no position.
    ui.firmwareKinds->setExclusive(true);
    for (QRadioButton* kind : {ui.RB_Portable, ui.RB_LAN, ui.RB_VTX})
        ui.firmwareKinds->addButton(kind);

    ui.B_Start = makeButton(box, "B_Start", QStringLiteral("Start"));
    ui.B_Start->setFixedSize(ButtonWidth, ButtonHeight);
    ui.L_Send = makeLabel(box, "L_Send", QStringLiteral("Bytes sent:"));
    ui.L_Bytes = makeLabel(box, "L_Bytes", QStringLiteral("0"));
    ui.PB_Sent = makeProgressBar(box, "PB_Sent");

    auto* counter = new QHBoxLayout;
    counter->addWidget(ui.L_Send);
    counter->addWidget(ui.L_Bytes);
    counter->addStretch(1);

    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setVerticalSpacing(6);
    layout->addWidget(ui.RB_Portable, 0, 0);
    layout->addWidget(ui.RB_LAN, 1, 0);
    layout->addWidget(ui.RB_VTX, 2, 0);
    layout->addWidget(ui.B_Start, 0, 1, Qt::AlignRight | Qt::AlignTop);
    // Row 3 holds no widget; its minimum height is the gap between the choices and the byte
    // counter.
    layout->setRowMinimumHeight(3, 8);
    layout->addLayout(counter, 4, 0, 1, 2);
    layout->addWidget(ui.PB_Sent, 5, 0, 1, 2);

    // Grey until an identification succeeds; the window switches it back to black.
    QPalette palette = box->palette();
    // setColor without a colour group changes the active, inactive and disabled colours together,
    // and the children inherit them from the box. Enabling the box alone therefore doesn't turn
    // its texts black; the palette has to change too.
    palette.setColor(QPalette::WindowText, QColor::fromRgb(DesignedGrey));
    palette.setColor(QPalette::ButtonText, QColor::fromRgb(DesignedGrey));
    box->setPalette(palette);
    box->setEnabled(false);
    box->setFixedWidth(460);
    return ui.GB_Download;
}

// The two check boxes are indicators set by code. Their group is disabled to keep the user from
// changing them, which is why each one gets the readable palette.
QGroupBox* buildIdentificationGroup(QWidget* page, MainWindowUi& ui)
{
    ui.GroupBox3 = named(new QGroupBox(page), "GroupBox3");
    ui.CB_Boot = makeCheckBox(ui.GroupBox3, "CB_Boot", QStringLiteral("Factory Image active"));
    ui.CB_Konfiguration =
        makeCheckBox(ui.GroupBox3, "CB_Konfiguration", QStringLiteral("LYR Software active"));
    auto* layout = new QHBoxLayout(ui.GroupBox3);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(24);
    for (QCheckBox* indicator : {ui.CB_Boot, ui.CB_Konfiguration}) {
        keepReadableWhenDisabled(indicator);
        layout->addWidget(indicator);
    }
    ui.GroupBox3->setEnabled(false);
    return ui.GroupBox3;
}

void buildDownloadPage(MainWindowUi& ui)
{
    QWidget* page = ui.TS_Download = makePage(ui.PC_main, "TS_Download", QStringLiteral("Update Software"));

    ui.L_File = makeLabel(page, "L_File", QStringLiteral("File"));
    ui.LB_Applikation = named(new QListWidget(page), "LB_Applikation");
    makeOneLineHigh(ui.LB_Applikation);
    // The same 460 pixels as the firmware group, so both share their left and right edges in grid
    // column 1.
    ui.LB_Applikation->setFixedWidth(460);
    ui.B_Sync = makeButton(page, "B_Sync", QStringLiteral("Synchronize"));
    ui.B_Sync->setFixedSize(ButtonWidth, ButtonHeight);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(16);
    grid->addWidget(ui.L_File, 0, 0);
    grid->addWidget(ui.LB_Applikation, 0, 1, Qt::AlignLeft);
    grid->addWidget(ui.B_Sync, 1, 0, Qt::AlignVCenter);
    grid->addWidget(buildIdentificationGroup(page, ui), 1, 1, Qt::AlignLeft);
    grid->addWidget(buildFirmwareGroup(page, ui), 2, 1, Qt::AlignLeft);
    // Column 2 is empty and takes the spare width, so the first two columns stay together at the
    // left when the window grows.
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addLayout(grid);
    layout->addStretch(1);
}

QGroupBox* buildAreaGroup(QWidget* parent, MainWindowUi& ui)
{
    ui.GB_Area = named(new QGroupBox(QStringLiteral("Area"), parent), "GB_Area");
    QWidget* box = ui.GB_Area;
    ui.L_X = makeLabel(box, "L_X", QStringLiteral("X:"));
    ui.L_Y = makeLabel(box, "L_Y", QStringLiteral("Y:"));
    ui.L_W = makeLabel(box, "L_W", QStringLiteral("W:"));
    ui.L_H = makeLabel(box, "L_H", QStringLiteral("H:"));
    // The start position may go up to 10 pixels before the far edge of the 800 × 480 area: 800 -
    // 790 and 480 - 470. Each range limits its own box; nothing here ties X to W or Y to H.
    ui.SE_X = makeSpinBox(box, "SE_X", 790, 0);
    ui.SE_Y = makeSpinBox(box, "SE_Y", 470, 0);
    ui.SE_B = makeSpinBox(box, "SE_B", 800, 800);
    ui.SE_H = makeSpinBox(box, "SE_H", 480, 480);
    // The four presets exclude one another without a button group, because radio buttons with the
    // same parent do so by default.
    ui.RB_GVGA = makeRadio(box, "RB_GVGA", QStringLiteral("Full VGA"));
    ui.RB_GWVGA = makeRadio(box, "RB_GWVGA", QStringLiteral("Full WVGA"));
    ui.RB_DVGA = makeRadio(box, "RB_DVGA", QStringLiteral("Diagram VGA"));
    ui.RB_DWVGA = makeRadio(box, "RB_DWVGA", QStringLiteral("Diagram WVGA"));
    // Agrees with the start values 0, 0, 800 and 480 above. Nothing is connected to these controls
    // yet, so no handler runs.
    ui.RB_GWVGA->setChecked(true);
    ui.L_Frame = makeLabel(box, "L_Frame", QStringLiteral("Frame:"));
    ui.S_Rahmen = named(new ColorSwatch(box), "S_Rahmen");
    ui.S_Rahmen->setColor(Qt::black);

    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setVerticalSpacing(5);
    // The counter moves on as rows are filled: 0 to 3 for the number boxes, 4 for a gap, 5 to 8
    // for the presets, 9 for a gap and 10 for the frame colour. A new row can be put in without
    // renumbering the rest.
    int row = 0;
    for (auto [label, spin] : {std::pair{ui.L_X, ui.SE_X}, std::pair{ui.L_Y, ui.SE_Y},
                               std::pair{ui.L_W, ui.SE_B}, std::pair{ui.L_H, ui.SE_H}}) {
        layout->addWidget(label, row, 0);
        layout->addWidget(spin, row++, 1);
    }
    layout->setRowMinimumHeight(row++, 4);
    for (QRadioButton* preset : {ui.RB_GVGA, ui.RB_GWVGA, ui.RB_DVGA, ui.RB_DWVGA})
        layout->addWidget(preset, row++, 0, 1, 2);
    layout->setRowMinimumHeight(row++, 4);
    layout->addWidget(ui.L_Frame, row, 0);
    layout->addWidget(ui.S_Rahmen, row, 1, Qt::AlignLeft);
    layout->setColumnStretch(1, 1);
    return ui.GB_Area;
}

// "Scan", "Live" and, beside them while a scan runs, their "Cancel": the three share
// the panel's width, whatever their captions would ask for alone.
QLayout* buildScanRow(MainWindowUi& ui)
{
    // The three buttons must already be in ui when this runs.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QPushButton* button : {ui.B_Dispcpy, ui.B_Live, ui.B_Abort}) {
        button->setFixedHeight(ButtonHeight);
        // Ignored makes the layout disregard the caption's width, so the equal stretch factors
        // alone decide. In the 146-pixel panel each button gets (146 - 2 × 6) / 3, about 44
        // pixels, and a translated caption has to fit that.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(button, 1);
    }
    // Without this, the hidden "Cancel" would give up its third, and "Scan" and "Live" would
    // change their width at each start and end of a scan.
    keepRoomWhenHidden(ui.B_Abort);
    return row;
}

void buildDisplayCopyPage(MainWindowUi& ui)
{
    QWidget* page = ui.TS_Dispcpy = makePage(ui.PC_main, "TS_Dispcpy", QStringLiteral("Display Copy"));

    // The picture is resized by the area rules, so it is placed by hand, not by a layout.
    ui.I_Scan = named(new PictureView(page), "I_Scan");
    ui.I_Scan->setGeometry(8, 8, PictureWidth, PictureHeight);

    auto* panel = new QWidget(page);
    // The panel starts at 8 + 810 + 10 = 828 and ends at 974, inside the 985 pixels of the page
    // control. A wider picture area needs a narrower panel or a wider window.
    panel->setGeometry(8 + PictureWidth + 10, 8, 146, PictureHeight);
    ui.L_Column = makeLabel(panel, "L_Column", QStringLiteral("Column:"));
    ui.L_Spalte = makeLabel(panel, "L_Spalte", QStringLiteral("0"));
    ui.PB_Scan = makeProgressBar(panel, "PB_Scan");
    ui.B_Dispcpy = makeButton(panel, "B_Dispcpy", QStringLiteral("Scan"));
    ui.B_Abort = makeButton(panel, "B_Abort", QStringLiteral("Cancel"));
    ui.B_Abort->setVisible(false);
    ui.B_Clip = makeButton(panel, "B_Clip", QStringLiteral("To Clipboard"));
    ui.B_Live = makeButton(panel, "B_Live", QStringLiteral("Live"));
    ui.B_Live->setCheckable(true);
    ui.L_Rate = makeLabel(panel, "L_Rate", QString());

    auto* column = new QHBoxLayout;
    column->addWidget(ui.L_Column);
    column->addWidget(ui.L_Spalte, 1);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(buildAreaGroup(panel, ui));
    layout->addStretch(1);
    layout->addLayout(column);
    layout->addWidget(ui.PB_Scan);
    layout->addWidget(ui.L_Rate);
    layout->addSpacing(6);
    // Comes after the buttons were created above, since buildScanRow takes them from ui.
    layout->addLayout(buildScanRow(ui));
    ui.B_Clip->setFixedHeight(ButtonHeight);
    layout->addWidget(ui.B_Clip);
}

// The page is built in full although setupMainWindowUi hides its tab, so its pointers in ui are
// set and code that uses them, such as TFMain::moveGrip, has a widget to work on.
void buildReceiverPage(MainWindowUi& ui)
{
    QWidget* page = ui.TS_LYR74 = makePage(ui.PC_main, "TS_LYR74", QStringLiteral("LYR35E"));

    ui.I_Display = named(new PictureView(page), "I_Display");
    place(ui.I_Display, 8, 8, 800, 420);
    ui.SB_Display = named(new QScrollBar(Qt::Horizontal, page), "SB_Display");
    place(ui.SB_Display, 8, 434, 800, 17);
    // The grip is moved sideways by the device, so it has no layout to fight with.
    ui.S_Grip = named(new QFrame(page), "S_Grip");
    ui.S_Grip->setFrameShape(QFrame::Box);
    ui.S_Grip->setAutoFillBackground(true);
    ui.S_Grip->setBackgroundRole(QPalette::Dark);
    // The grip starts flush with the display's left edge. TFMain::moveGrip changes x alone and
    // keeps y at 458.
    place(ui.S_Grip, 8, 458, 9, 17);
    ui.S_Wheel = named(new QFrame(page), "S_Wheel");
    ui.S_Wheel->setFrameShape(QFrame::Box);
    place(ui.S_Wheel, 768, 458, 40, 40);
    ui.CB_Spektrum = makeCheckBox(page, "CB_Spektrum", QStringLiteral("Spektrum mit Messgenauigkeit"));
    // Without a size the check box takes what its caption asks for. The next one starts at x 300,
    // so this caption has 260 pixels.
    place(ui.CB_Spektrum, 40, 460);
    ui.CB_Verwendung = makeCheckBox(page, "CB_Verwendung", QStringLiteral("Verwendung möglich"));
    place(ui.CB_Verwendung, 300, 460);

    // Left edge of the right-hand column: the display ends at 8 + 800 = 808, and 16 pixels of
    // space follow.
    constexpr int x = 824;
    ui.L_Sample = makeLabel(page, "L_Sample", QStringLiteral("Sample: 0"));
    place(ui.L_Sample, x, 8, 140);
    ui.L_Samplerate = makeLabel(page, "L_Samplerate", QStringLiteral("Samplerate: 0"));
    place(ui.L_Samplerate, x, 30, 140);
    ui.E_Ebene = named(new QLineEdit(page), "E_Ebene");
    place(ui.E_Ebene, x, 60, 60, 24);
    ui.B_PLus = makeButton(page, "B_PLus", QStringLiteral("+"));
    place(ui.B_PLus, x + 66, 60, 30, 24);
    ui.B_Minus = makeButton(page, "B_Minus", QStringLiteral("-"));
    place(ui.B_Minus, x + 100, 60, 30, 24);
    ui.B_Capture = makeButton(page, "B_Capture", QStringLiteral("Capture"));
    place(ui.B_Capture, x, 100, ButtonWidth, ButtonHeight);
    ui.B_Ende = makeButton(page, "B_Ende", QStringLiteral("Ende"));
    place(ui.B_Ende, x, 132, ButtonWidth, ButtonHeight);
    ui.B_Audio = makeButton(page, "B_Audio", QStringLiteral("Audio"));
    place(ui.B_Audio, x, 180, ButtonWidth, ButtonHeight);
    ui.CB_Audio = named(new QComboBox(page), "CB_Audio");
    ui.CB_Audio->addItem(QStringLiteral("keine Audio-Device"));
    place(ui.CB_Audio, x, 212, 146);
}

// The memory grid's column headings, in the language of its page.
QString MemoryColumnHeading(int column)
{
    // One heading for each entry of ColumnWidths in buildMemoryGrid, in the same order. The index
    // isn't checked, so it must lie between 0 and 11, and a new column needs an entry in both
    // tables.
    static constexpr const char16_t* Headings[] = {u"Platz", u"Name", u"Frequenz", u"Modus", u"Zahl", u"± Zahl",
                                                   u"kHz", u"Ohm", u"dB", u"Band A", u"Band B", u"Nr."};
    return QString::fromUtf16(Headings[column]);
}

void buildMemoryGrid(QWidget* page, MainWindowUi& ui)
{
    // The widths add up to 769, which leaves 32 of the grid's 801 pixels for its frame and the
    // vertical scroll bar. WidenColumnsForTexts may enlarge single columns for the font in use.
    static constexpr int ColumnWidths[] = {40, 152, 75, 60, 58, 72, 55, 48, 72, 49, 47, 41};
    // One heading row and the slots 1 to 63, so a slot's number is also its row.
    constexpr int Rows = 64;
    constexpr int Columns = std::size(ColumnWidths);

    auto* grid = ui.SG_Speicher = named(new QTableWidget(Rows, Columns, page), "SG_Speicher");
    grid->setGeometry(8, 8, 801, 489);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    for (int column = 0; column < Columns; ++column)
        grid->setColumnWidth(column, ColumnWidths[column]);
    setRowHeights(grid, GridRowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);

    // Row 0 and column 0 are the fixed cells: grey, out of reach, with the columns'
    // headings and the slot numbers.
    const QBrush fixedBrush = grid->palette().button();
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            // Every cell gets an item, the empty ones too, because item() returns null for a cell
            // that has none. The table owns the items once they are set.
            auto* item = new QTableWidgetItem;
            if (row == 0 || column == 0) {
                // Enabled but neither selectable nor editable: the cell is drawn in normal
                // colours, yet a click doesn't select it.
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixedBrush);
                item->setTextAlignment(Qt::AlignCenter);
                // In the corner, where both conditions hold, the heading wins: row 0, column 0
                // shows "Platz", while row 5, column 0 shows "5".
                item->setText(row == 0 ? MemoryColumnHeading(column) : QString::number(row));
            }
            grid->setItem(row, column, item);
        }
    }
    // Runs last, because it measures the texts the cells hold at this moment and compares them
    // with the widths set above.
    WidenColumnsForTexts(grid);
}

void buildMemoryPage(MainWindowUi& ui)
{
    QWidget* page = ui.TS_Speicher = makePage(ui.PC_main, "TS_Speicher", QStringLiteral("Speicherplätze"));
    buildMemoryGrid(page, ui);

    ui.Label11 = makeLabel(page, "Label11", QStringLiteral("Datei:"));
    place(ui.Label11, 824, 48);
    ui.LB_Speicher = named(new QListWidget(page), "LB_Speicher");
    makeOneLineHigh(ui.LB_Speicher);
    // Added after makeOneLineHigh, which empties the list.
    ui.LB_Speicher->addItem(QStringLiteral("keine"));
    // The height is the one makeOneLineHigh has fixed. Leaving it out would use the list's general
    // size hint, which is made for several rows.
    place(ui.LB_Speicher, 824, 72, 137, ui.LB_Speicher->height());
    ui.Label10 = makeLabel(page, "Label10", QStringLiteral("Speicherplätze:"));
    place(ui.Label10, 832, 296);
    ui.B_Laden = makeButton(page, "B_Laden", QStringLiteral("Laden vom LYR74"));
    place(ui.B_Laden, 832, 320, ButtonWidth, ButtonHeight);
    ui.Label12 = makeLabel(page, "Label12", QStringLiteral("Bytes:"));
    place(ui.Label12, 840, 360);
    ui.L_SBytes = makeLabel(page, "L_SBytes", QStringLiteral("0"));
    // A fixed width, since the natural size of the present "0" would cut off longer numbers.
    place(ui.L_SBytes, 880, 360, 80);
    ui.B_Speichern = makeButton(page, "B_Speichern", QStringLiteral("Speichern im LYR74"));
    place(ui.B_Speichern, 832, 384, ButtonWidth, ButtonHeight);
    ui.B_Speichern->setEnabled(false);
    ui.B_Loeschen = makeButton(page, "B_Loeschen", QStringLiteral("Alles Löschen"));
    place(ui.B_Loeschen, 832, 456, ButtonWidth, ButtonHeight);
}

QTableWidget* buildRecordingList(QWidget* page, MainWindowUi& ui)
{
    constexpr int ListColumnWidth = 210;
    auto* list = ui.SG_Files = named(new QTableWidget(1, 1, page), "SG_Files");
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->setColumnWidth(0, ListColumnWidth);
    setRowHeights(list, GridRowHeight);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    list->setFont(font);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width is the column, the scroll bar and the frame on both sides. The scroll bar stays on
    // at any number of rows, so the sum holds and the list needs no horizontal scrolling.
    list->setFixedWidth(ListColumnWidth + list->verticalScrollBar()->sizeHint().width() +
                        2 * list->frameWidth());
    return list;
}

QStringList driveRoots()
{
    // The file-system root and the home folder are offered even when the system reports no usable
    // volume, so the result is not empty.
    QStringList roots{QDir::rootPath(), QDir::homePath()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Containers bind-mount single files; only folders can be browsed.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            roots << volume.rootPath();
    }
    // The root usually comes in twice, once from rootPath() and once as a mounted volume: "/",
    // "/home/user", "/", "/media/disk" becomes three entries, and sorting puts "/" first.
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

bool isInside(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    // The slash keeps a folder from matching a longer name: "/home/annex" is not inside
    // "/home/ann". The root already ends in one; a second would give "//", which no normal path
    // starts with.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

// The innermost root that holds the folder, so the tree starts as close to it as possible.
QString driveOf(const QString& folder, const QStringList& roots)
{
    // All roots that hold the folder are beginnings of the same path, so the longest is the
    // innermost. With "/", "/home" and "/home/user", the folder "/home/user/rec" gives
    // "/home/user". If none matches, the file-system root is the answer.
    QString best = QDir::rootPath();
    for (const QString& root : roots) {
        if (isInside(folder, root) && root.size() > best.size())
            best = root;
    }
    return best;
}

// The three file controls as one value, so the signal handlers can hold a copy of it.
struct FileBrowser {
    // The pointers own nothing; the widgets and models belong to the recorder page. folderModel
    // feeds the tree, while fileModel has the shown folder as its root path and reaches the list
    // through fileOrder. Code that fills this struct in braces depends on the order of the fields.
    QComboBox* drives;
    QTreeView* folders;
    QListView* files;
    QFileSystemModel* folderModel;
    QFileSystemModel* fileModel;
    QSortFilterProxyModel* fileOrder;

    void showFolder(const QString& folder) const
    {
        // setRootPath makes the model load and watch the folder and returns its index there. The
        // view stands on the sorted model, so the index must be mapped first. By then
        // rootPathChanged has been sent, and FolderFileList filters by the new folder.
        files->setRootIndex(fileOrder->mapFromSource(fileModel->setRootPath(folder)));
    }
    void showDrive(const QString& root) const
    {
        // Moves the tree's top to the drive; folders outside it can't be reached in the tree until
        // another drive is chosen.
        folders->setRootIndex(folderModel->index(root));
        // Clears the old choice. If that folder stayed current, clicking it again after a drive
        // change would send no currentChanged, and the list would stay at the drive's root.
        folders->setCurrentIndex({});
        showFolder(root);
    }
};

void linkFileControls(const FileBrowser& browser)
{
    const QStringList roots = driveRoots();
    // Not the folder the program happens to be started from (often "/" from a desktop
    // entry): the recorder page restores the remembered folder over this.
    const QString start = QDir::homePath();
    // Filling the box selects its first entry and sends a signal. The handlers are connected
    // further down, so this doesn't load a folder that is left again at once.
    browser.drives->addItems(roots);
    // The box can't be edited, so the text has to be one of its entries. driveOf returns an
    // element of roots or the file-system root, and driveRoots puts that one in too.
    browser.drives->setCurrentText(driveOf(start, roots));
    browser.showDrive(browser.drives->currentText());

    // The last widget named is the context: the connection, and the copy of browser in it, goes
    // when that widget is destroyed.
    QObject::connect(browser.drives, &QComboBox::currentTextChanged, browser.folders,
                     [browser](const QString& root) { browser.showDrive(root); });
    QObject::connect(browser.folders->selectionModel(), &QItemSelectionModel::currentChanged,
                     browser.files, [browser](const QModelIndex& current) {
                         // The index is invalid when showDrive clears the choice; showDrive then
                         // shows the drive's root itself.
                         if (current.isValid())
                             browser.showFolder(browser.folderModel->filePath(current));
                     });

    const QModelIndex startIndex = browser.folderModel->index(start);
    // Made after the handlers are connected, so the file list follows through currentChanged just
    // as it does for a click.
    browser.folders->setCurrentIndex(startIndex);
    browser.folders->scrollTo(startIndex);
}

QLayout* buildFileControls(QWidget* page, MainWindowUi& ui)
{
    ui.DCB_Rec = named(new QComboBox(page), "DCB_Rec");

    ui.folderModel = named(new QFileSystemModel(page), "folderModel");
    ui.folderModel->setIconProvider(PlainFileIcons::shared());
    ui.folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The tree's model keeps the whole file system under it, and showDrive narrows the view alone.
    // The model starts loading with this call.
    ui.folderModel->setRootPath(QDir::rootPath());
    ui.DLB_RFile = named(new QTreeView(page), "DLB_RFile");
    ui.DLB_RFile->setModel(ui.folderModel);
    ui.DLB_RFile->setHeaderHidden(true);
    // Column 0 is the name; size, type and date are hidden.
    for (int column = 1; column < ui.folderModel->columnCount(); ++column)
        ui.DLB_RFile->hideColumn(column);

    ui.fileModel = named(new QFileSystemModel(page), "fileModel");
    // Folders too: see FolderFileList, which shows the files alone.
    ui.fileModel->setIconProvider(PlainFileIcons::shared());
    ui.fileModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    ui.fileOrder = named(new FolderFileList(ui.fileModel, page), "fileOrder");
    // A sorting proxy keeps the source's order until sort() has been called once. After that the
    // dynamic sorting set in FolderFileList places new files by itself.
    ui.fileOrder->sort(0, Qt::AscendingOrder);
    ui.FLB_Files = named(new QListView(page), "FLB_Files");
    ui.FLB_Files->setModel(ui.fileOrder);

    // Needs both views to have their models: setModel creates the tree's selection model, so a
    // connection made earlier would have nothing to attach to.
    linkFileControls({ui.DCB_Rec, ui.DLB_RFile, ui.FLB_Files, ui.folderModel, ui.fileModel, ui.fileOrder});

    auto* lists = new QHBoxLayout;
    lists->addWidget(ui.DLB_RFile, 1);
    lists->addWidget(ui.FLB_Files, 1);
    auto* layout = new QVBoxLayout;
    layout->addWidget(ui.DCB_Rec);
    layout->addLayout(lists, 1);
    return layout;
}

void buildRecorderPage(MainWindowUi& ui)
{
    QWidget* page = ui.TS_Recorder = makePage(ui.PC_main, "TS_Recorder", QStringLiteral("Recorder"));

    ui.B_List = makeButton(page, "B_List", QStringLiteral("Load List"));
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(ui.B_List);
    listColumn->addWidget(buildRecordingList(page, ui), 1);

    ui.B_Files = makeButton(page, "B_Files", QStringLiteral("Copy File"));
    ui.CB_Deco = makeCheckBox(page, "CB_Deco", QStringLiteral("Decompress to WAV"));
    ui.CB_Deco->setChecked(true);
    ui.CB_Swap = makeCheckBox(page, "CB_Swap", QStringLiteral("Swap L/R (Invert Spectrum)"));
    ui.CB_Sigmf = makeCheckBox(page, "CB_Sigmf", QStringLiteral("SigMF"));
    ui.CB_Sigmf->setToolTip(QStringLiteral("Save decoded I/Q samples as a SigMF recording (.sigmf-data and .sigmf-meta) instead of WAV"));
    ui.L_Deco = makeLabel(page, "L_Deco", QStringLiteral("Compression Rate:"));
    ui.PB_Files = makeProgressBar(page, "PB_Files");
    ui.B_Upload = makeButton(page, "B_Upload", QStringLiteral("Upload File"));
    // Cancels "Copy File" or "Upload File"; there only while one of them runs.
    ui.B_RecAbort = makeButton(page, "B_RecAbort", QStringLiteral("Cancel"));
    // Hidden here, but keepRoomWhenHidden below reserves its place beside the progress bar.
    ui.B_RecAbort->setVisible(false);
    ui.B_Preview = makeButton(page, "B_Preview", QStringLiteral("Preview"));
    ui.B_Preview->setToolTip(QStringLiteral("Waterfall of the WAV or SigMF recording chosen in the file list"));
    ui.B_Preview->setEnabled(false);
    auto* actionColumn = new QVBoxLayout;
    actionColumn->setSpacing(8);
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui.B_Files, ui.CB_Deco, ui.CB_Swap, ui.CB_Sigmf, ui.L_Deco})
        actionColumn->addWidget(control);
    // "Cancel" ends a copy or an upload, so it sits beside the progress bar both fill,
    // between the two buttons and in the place of neither.
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(ui.PB_Files, 1);
    progressRow->addWidget(ui.B_RecAbort);
    keepRoomWhenHidden(ui.B_RecAbort);
    actionColumn->addLayout(progressRow);
    // Room for two lines from the start, so that nothing moves when the figures show.
    ui.L_Transfer = makeLabel(page, "L_Transfer", QString());
    ui.L_Transfer->setWordWrap(true);
    ui.L_Transfer->setMinimumHeight(2 * ui.L_Transfer->fontMetrics().lineSpacing());
    actionColumn->addWidget(ui.L_Transfer);
    actionColumn->addSpacing(24);
    actionColumn->addWidget(ui.B_Upload);
    actionColumn->addSpacing(24);
    actionColumn->addWidget(ui.B_Preview);
    actionColumn->addStretch(1);
    for (QPushButton* button : {ui.B_List, ui.B_Files, ui.B_Upload, ui.B_RecAbort, ui.B_Preview})
        button->setFixedHeight(ButtonHeight);

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(16);
    layout->addLayout(listColumn);
    layout->addLayout(actionColumn);
    // The stretch of 1 is the only one in this row, so extra window width goes to the folder
    // browser.
    layout->addLayout(buildFileControls(page, ui), 1);
    // Keep the action column narrow; the folder browser takes what is left. The
    // compression readout changes with every block: at a fixed width its text never
    // moves the column, which would lay out and repaint the folder browser each time.
    ui.B_Files->setFixedWidth(200);
    ui.L_Deco->setFixedWidth(200);
}

QAction* addMenuAction(QMenu* menu, const char* name, const QString& text)
{
    // The menu creates and owns the action; ui just keeps the pointer for connecting and enabling
    // it.
    return named(menu->addAction(text), name);
}

void buildMenu(QMainWindow* window, MainWindowUi& ui)
{
    ui.MM_LYR35 = named(new QMenuBar(window), "MM_LYR35");
    QMenu* file = ui.MM_LYR35->addMenu(QStringLiteral("&File"));
    ui.MI_Oeffnen = addMenuAction(file, "MI_Oeffnen", QStringLiteral("&Open"));
    ui.MI_Speichern = addMenuAction(file, "MI_Speichern", QStringLiteral("&Save"));
    file->addSeparator();
    ui.MI_DecodeRaw = addMenuAction(file, "MI_DecodeRaw", QStringLiteral("&Decode Raw File..."));
    ui.MI_DecodeRaw->setStatusTip(QStringLiteral("Decode a raw copy (.HEX) as a decoded download would, "
                                                 "with the header flags from its .HEX.json"));
    file->addSeparator();
    ui.MI_Beenden = addMenuAction(file, "MI_Beenden", QStringLiteral("&Close"));
    ui.MM_View = named(ui.MM_LYR35->addMenu(QStringLiteral("&View")), "MM_View");
    ui.MI_MemorySlots = addMenuAction(ui.MM_View, "MI_MemorySlots", QStringLiteral("Memory &Slots"));
    // Must be set for the later setChecked to have an effect, since an action that isn't checkable
    // ignores it.
    ui.MI_MemorySlots->setCheckable(true);
    ui.MI_MemorySlots->setStatusTip(QStringLiteral("Show the memory-slot page \"Speicherplätze\" as a tab"));
    QMenu* link = ui.MM_LYR35->addMenu(QStringLiteral("&Interface"));
    ui.MI_WLAN = addMenuAction(link, "MI_WLAN", QStringLiteral("Find &WLAN Connection"));
    ui.MI_DeviceAddress = addMenuAction(link, "MI_DeviceAddress", QStringLiteral("Device &Address..."));
    QMenu* help = ui.MM_LYR35->addMenu(QStringLiteral("&Help"));
    ui.MI_Info = addMenuAction(help, "MI_Info", QStringLiteral("&Info"));
    window->setMenuBar(ui.MM_LYR35);
}

void buildStatusBar(QMainWindow* window, MainWindowUi& ui)
{
    // The first call to statusBar() creates the bar, and the window owns it.
    QStatusBar* bar = window->statusBar();
    bar->setObjectName(QStringLiteral("SB_Status"));
    ui.L_Outcome = makeLabel(bar, "L_Outcome", QString());
    ui.L_Outcome->setToolTip(QStringLiteral("How the last operation ended"));
    ui.L_DeviceAddress = makeLabel(bar, "L_DeviceAddress", QString());
    ui.L_Link = makeLabel(bar, "L_Link", QString());
    // Texts from the device and file names are shown as they are, never as markup.
    for (QLabel* label : {ui.L_Outcome, ui.L_DeviceAddress, ui.L_Link})
        label->setTextFormat(Qt::PlainText);
    // The end text gives way to passing messages; address and link stay in view.
    bar->addWidget(ui.L_Outcome, 1);
    bar->addPermanentWidget(ui.L_DeviceAddress);
    bar->addPermanentWidget(ui.L_Link);
}

}  // namespace

void setupMainWindowUi(QMainWindow* window, MainWindowUi& ui)
{
    window->setWindowTitle(QStringLiteral("WLAN Interface to LYR 71/72"));
    buildMenu(window, ui);

    auto* central = named(new QWidget(window), "centralWidget");
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildTopStrip(central, outer, ui);

    ui.PC_main = named(new QTabWidget(central), "PC_main");
    // Several pages place their controls at fixed positions. The minimum keeps the window from
    // shrinking until those are cut off.
    ui.PC_main->setMinimumSize(PageControlWidth, PageControlHeight);
    // The order of these calls is the order of the tabs: 0 for the update page up to 4 for the
    // recorder.
    buildDownloadPage(ui);
    buildDisplayCopyPage(ui);
    buildReceiverPage(ui);
    buildMemoryPage(ui);
    buildRecorderPage(ui);
    // A hidden tab keeps its index, so the recorder stays at 4. TFMain can show the memory page
    // again from the View menu and the saved setting.
    ui.PC_main->setTabVisible(ui.PC_main->indexOf(ui.TS_LYR74), false);
    ui.PC_main->setTabVisible(ui.PC_main->indexOf(ui.TS_Speicher), false);
    ui.PC_main->setCurrentWidget(ui.TS_Download);

    auto* pageArea = new QVBoxLayout;
    // Gives 1007 - 11 - 985 = 11 pixels on the right and 586 - 40 - 536 = 10 below, where 40 is
    // the height of the top strip.
    pageArea->setContentsMargins(11, 0, ClientWidth - 11 - PageControlWidth,
                                 ClientHeight - 40 - PageControlHeight);
    pageArea->addWidget(ui.PC_main);
    outer->addLayout(pageArea, 1);

    window->setCentralWidget(central);
    buildStatusBar(window, ui);
    // The menu and status bars take their height from the window, so it is added to keep 586
    // pixels for the central widget. Both must be filled by now for their hints to count.
    window->resize(ClientWidth, ClientHeight + ui.MM_LYR35->sizeHint().height() +
                                    window->statusBar()->sizeHint().height());
}

// Position of the current tab among the shown ones, or -1 if there is no current tab or it is
// hidden. With tabs 2 and 3 hidden, the recorder at index 4 has tabs 0 and 1 before it and gives
// 2.
int visibleTabIndex(const QTabWidget* tabs)
{
    const int current = tabs->currentIndex();
    if (current < 0 || !tabs->isTabVisible(current))
        return -1;
    int visibleBefore = 0;
    for (int index = 0; index < current; ++index)
        visibleBefore += tabs->isTabVisible(index) ? 1 : 0;
    return visibleBefore;
}

// The reverse of visibleTabIndex. Its -1 is accepted and changes nothing, and so does a number
// beyond the last shown tab.
void setVisibleTabIndex(QTabWidget* tabs, int index)
{
    if (index < 0)
        return;
    for (int tab = 0, visible = 0; tab < tabs->count(); ++tab) {
        if (!tabs->isTabVisible(tab))
            continue;
        // Compares first and counts afterwards, so the first shown tab is 0. For index 2 with tabs
        // 2 and 3 hidden, tabs 0 and 1 count up to 2 and tab 4 matches.
        if (visible++ == index) {
            tabs->setCurrentIndex(tab);
            return;
        }
    }
}

QString recorderFolder(const MainWindowUi& ui)
{
    // The model's root path is the one record of the shown folder; showFolder sets it for the
    // drive box and the tree alike.
    return ui.fileModel->rootPath();
}

QString recorderFileAt(const MainWindowUi& ui, const QModelIndex& listed)
{
    // The view's index belongs to the sorted model and must be mapped back before fileModel can
    // use it. An invalid index gives an empty string.
    return listed.isValid() ? ui.fileModel->filePath(ui.fileOrder->mapToSource(listed)) : QString();
}

QModelIndex recorderFileIndex(const MainWindowUi& ui, const QString& path)
{
    const QModelIndex listed = ui.fileOrder->mapFromSource(ui.fileModel->index(path));
    // The model may also know files of folders shown earlier. Only an entry directly under the
    // list's present root is returned; others, and those filtered out, give an invalid index.
    return listed.isValid() && listed.parent() == ui.FLB_Files->rootIndex() ? listed : QModelIndex();
}

void showRecorderFolder(const MainWindowUi& ui, const QString& folder)
{
    // The roots are read back from the box instead of asking the system again, so driveOf can't
    // choose a volume mounted since then that the box doesn't list.
    QStringList roots;
    for (int item = 0; item < ui.DCB_Rec->count(); ++item)
        roots << ui.DCB_Rec->itemText(item);
    // The drive comes first: if it changes, showDrive clears the tree's choice and shows the
    // drive's root, which would undo a folder chosen before.
    ui.DCB_Rec->setCurrentText(driveOf(folder, roots));
    const QModelIndex index = ui.folderModel->index(folder);
    // Choosing the folder in the tree is what fills the file list, through currentChanged. If the
    // folder doesn't exist the index is invalid, and the list stays as the drive step left it.
    ui.DLB_RFile->setCurrentIndex(index);
    ui.DLB_RFile->scrollTo(index);
}

}  // namespace lyr
