#pragma once
// Every control of the main window, created with its designed objectName and caption
// and in its designed initial state. Nothing here talks to the device: the window
// class connects these controls to the device operations.

#include <QString>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMainWindow;
class QMenu;
class QModelIndex;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSortFilterProxyModel;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeView;
class QWidget;

namespace lyr {

class ColorSwatch;
class PictureView;

// Member names are the controls' objectNames. Labels the design left unnamed carry
// names of the same style so that every control can be found.
struct MainWindowUi {
    // Top strip
    QFrame* Bevel1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CB_WLAN = nullptr;
    QLineEdit* EWLANDevice = nullptr;
    QTabWidget* PC_main = nullptr;

    // "Update Software"
    QWidget* TS_Download = nullptr;
    QLabel* L_File = nullptr;
    QListWidget* LB_Applikation = nullptr;
    QPushButton* B_Sync = nullptr;
    QGroupBox* GB_Download = nullptr;
    QRadioButton* RB_Portable = nullptr;
    QRadioButton* RB_LAN = nullptr;
    QRadioButton* RB_VTX = nullptr;
    QButtonGroup* firmwareKinds = nullptr;  // exclusive, but nothing chosen at start
    QPushButton* B_Start = nullptr;
    QProgressBar* PB_Sent = nullptr;
    QLabel* L_Send = nullptr;
    QLabel* L_Bytes = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QCheckBox* CB_Boot = nullptr;
    QCheckBox* CB_Konfiguration = nullptr;

    // "Display Copy"
    QWidget* TS_Dispcpy = nullptr;
    PictureView* I_Scan = nullptr;
    QLabel* L_Column = nullptr;
    QLabel* L_Spalte = nullptr;
    QPushButton* B_Dispcpy = nullptr;
    QPushButton* B_Abort = nullptr;
    QPushButton* B_Clip = nullptr;
    QPushButton* B_Live = nullptr;  // checkable: the live copy runs while it is down
    QLabel* L_Rate = nullptr;       // the live copy's frames per second
    QProgressBar* PB_Scan = nullptr;
    QGroupBox* GB_Area = nullptr;
    QLabel* L_X = nullptr;
    QLabel* L_Y = nullptr;
    QLabel* L_W = nullptr;
    QLabel* L_H = nullptr;
    QSpinBox* SE_X = nullptr;
    QSpinBox* SE_Y = nullptr;
    QSpinBox* SE_B = nullptr;
    QSpinBox* SE_H = nullptr;
    QRadioButton* RB_GVGA = nullptr;
    QRadioButton* RB_GWVGA = nullptr;
    QRadioButton* RB_DVGA = nullptr;
    QRadioButton* RB_DWVGA = nullptr;
    QLabel* L_Frame = nullptr;
    ColorSwatch* S_Rahmen = nullptr;

    // "LYR35E" (tab never shown)
    QWidget* TS_LYR74 = nullptr;
    PictureView* I_Display = nullptr;
    QLabel* L_Sample = nullptr;
    QLabel* L_Samplerate = nullptr;
    QFrame* S_Wheel = nullptr;
    QFrame* S_Grip = nullptr;
    QLineEdit* E_Ebene = nullptr;
    QPushButton* B_Capture = nullptr;
    QPushButton* B_Ende = nullptr;
    QPushButton* B_PLus = nullptr;
    QPushButton* B_Minus = nullptr;
    QPushButton* B_Audio = nullptr;
    QScrollBar* SB_Display = nullptr;
    QCheckBox* CB_Spektrum = nullptr;
    QCheckBox* CB_Verwendung = nullptr;
    QComboBox* CB_Audio = nullptr;

    // "Speicherplätze" (its tab shown only through View > Memory Slots)
    QWidget* TS_Speicher = nullptr;
    QTableWidget* SG_Speicher = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QListWidget* LB_Speicher = nullptr;
    QPushButton* B_Laden = nullptr;
    QPushButton* B_Speichern = nullptr;
    QPushButton* B_Loeschen = nullptr;
    QLabel* L_SBytes = nullptr;

    // "Recorder"
    QWidget* TS_Recorder = nullptr;
    QPushButton* B_List = nullptr;
    QPushButton* B_Files = nullptr;
    QPushButton* B_Upload = nullptr;
    QPushButton* B_RecAbort = nullptr;  // "Cancel" of a running download or upload
    QTableWidget* SG_Files = nullptr;
    QProgressBar* PB_Files = nullptr;
    QCheckBox* CB_Deco = nullptr;
    QCheckBox* CB_Swap = nullptr;
    QCheckBox* CB_Sigmf = nullptr;  // decoded samples as a SigMF recording
    QLabel* L_Deco = nullptr;
    QLabel* L_Transfer = nullptr;  // amount, rate and time left of "Copy File" or "Upload File"
    QComboBox* DCB_Rec = nullptr;
    QTreeView* DLB_RFile = nullptr;
    QListView* FLB_Files = nullptr;
    QFileSystemModel* folderModel = nullptr;  // behind DLB_RFile: folders only
    QFileSystemModel* fileModel = nullptr;    // rooted at the folder whose files FLB_Files lists
    QSortFilterProxyModel* fileOrder = nullptr;  // behind FLB_Files: that folder's files in natural order
    QPushButton* B_Preview = nullptr;  // waterfall of the WAV or SigMF file chosen in FLB_Files

    // Main menu
    QMenuBar* MM_LYR35 = nullptr;
    QAction* MI_Oeffnen = nullptr;
    QAction* MI_Speichern = nullptr;
    QAction* MI_Beenden = nullptr;
    QAction* MI_DecodeRaw = nullptr;    // "Decode Raw File...", on the "Recorder" tab
    QMenu* MM_View = nullptr;
    QAction* MI_MemorySlots = nullptr;  // checkable: the memory page's tab
    QAction* MI_WLAN = nullptr;
    QAction* MI_DeviceAddress = nullptr;
    QAction* MI_Info = nullptr;

    // Status bar: the device address, whether the link is up, the last operation's end.
    QLabel* L_DeviceAddress = nullptr;
    QLabel* L_Link = nullptr;
    QLabel* L_Outcome = nullptr;
};

// Builds all controls as children of the window (which owns them from then on).
void setupMainWindowUi(QMainWindow* window, MainWindowUi& ui);

// The designed page logic counts only tabs that are shown. -1 when no tab is
// current or the current page's tab is hidden.
int visibleTabIndex(const QTabWidget* tabs);
// Selects the index-th shown tab; an index beyond the shown tabs changes nothing.
void setVisibleTabIndex(QTabWidget* tabs, int index);

// The folder chosen in the recorder page's folder tree: where downloads are written.
QString recorderFolder(const MainWindowUi& ui);
// The path of a row of the recorder page's file list (an index of FLB_Files); empty
// for none.
QString recorderFileAt(const MainWindowUi& ui, const QModelIndex& listed);
// The row of FLB_Files that shows this file; invalid while it is not listed there.
QModelIndex recorderFileIndex(const MainWindowUi& ui, const QString& path);
// Chooses a folder in the recorder page's drive box and folder tree, as a user would.
void showRecorderFolder(const MainWindowUi& ui, const QString& folder);

}  // namespace lyr
