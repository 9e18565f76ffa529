#pragma once
// One page of the main window bound to its operations: a binder connects the page's
// controls to the operations and mirrors the operations' state back into them. The
// window keeps the menus, the page control, start-up and closing, and asks its
// binders which of them acts on File > Open and File > Save.

class QMainWindow;
class QWidget;

namespace lyr {

class ScanPicture;
class Session;
class UserPrompt;
struct SharedFileDialogs;
struct MainWindowUi;
namespace memory {
class MemoryImage;
}

// What every binder is built from; all of it lives as long as the window.
struct WindowParts {
    QMainWindow& window;
    MainWindowUi& ui;
    Session& session;
    UserPrompt& prompt;
    SharedFileDialogs& dialogs;  // OD_App and SD_Datei
    memory::MemoryImage& memoryImage;  // the memory slots' copy, kept for the program's life
    ScanPicture& picture;  // the display-copy picture, shared with the recorder's downloads
};

class PageBinder {
public:
    virtual ~PageBinder() = default;
    // Whether File > Open and File > Save act through this binder while `shownPage`
    // (a page of PC_main, or null) is the page in front. Decided by the page itself,
    // never by its tab index, which shifts when a hidden tab is shown.
    virtual bool opensFilesOn(const QWidget* /*shownPage*/) const { return false; }
    virtual bool savesFilesOn(const QWidget* /*shownPage*/) const { return false; }
    virtual void fileOpen() {}
    virtual void fileSave() {}
};

}  // namespace lyr
