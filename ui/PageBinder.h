#pragma once
// One page of the main window bound to its operations: a binder connects the page's
// controls to the operations and mirrors the operations' state back into them. The
// window keeps the menus, the page control, start-up and closing, and asks its
// binders which of them acts on File > Open and File > Save.

class QMainWindow;

namespace lyr {

class ScanPicture;
class Session;
class UserPrompt;
struct MainWindowUi;

// What every binder is built from; all of it lives as long as the window.
struct WindowParts {
    QMainWindow& window;
    MainWindowUi& ui;
    Session& session;
    UserPrompt& prompt;
    ScanPicture& picture;  // the display copy, drawn by scans and picture recordings
};

class PageBinder {
public:
    virtual ~PageBinder() = default;
    // File > Open and File > Save with the given visible tab shown: true when this
    // binder acted on the command.
    virtual bool fileOpen(int /*visibleTab*/) { return false; }
    virtual bool fileSave(int /*visibleTab*/) { return false; }
};

}  // namespace lyr
