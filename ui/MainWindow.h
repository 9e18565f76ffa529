#pragma once
// TFMain, the main window: builds the designed controls, owns the device session and
// the page binders, and keeps the menus, the page control, start-up and closing.
// It holds no device logic itself: each page's binder connects the page's controls
// to its operations.

#include <QCoroTask>
#include <QMainWindow>
#include <memory>
#include <vector>

#include "display/ScanPicture.h"
#include "link/DeviceAddress.h"
#include "link/Session.h"
#include "memory/MemoryImage.h"
#include "ui/MainWindowUi.h"
#include "ui/PageBinder.h"
#include "ui/SharedFileDialogs.h"

namespace lyr {

class TDLG_Info;

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    // prompt: how questions and messages reach the user; null = dialogs.
    explicit TFMain(const DeviceAddress& address, std::unique_ptr<UserPrompt> prompt = nullptr,
                    QWidget* parent = nullptr);
    ~TFMain() override;

    void setInfoDialog(TDLG_Info* dialog) { infoDialog_ = dialog; }

    Session& session() { return *session_; }
    UserPrompt& prompt() { return *prompt_; }
    MainWindowUi& controls() { return ui_; }
    ScanPicture& picture() { return picture_; }
    int visibleTab() const { return visibleTabIndex(ui_.PC_main); }
    // The page in front: the current page of PC_main when its tab is shown, else null.
    QWidget* shownPage() const;
    // The binder of one page, e.g. page<UpdatePage>().
    template <class Binder>
    Binder& page()
    {
        for (const auto& binder : pages_) {
            if (auto* found = dynamic_cast<Binder*>(binder.get()))
                return *found;
        }
        throw std::logic_error("no such page binder");
    }

    void MI_OeffnenClick();
    void MI_SpeichernClick();
    void MI_BeendenClick();
    void MI_WLANClick();
    void MI_InfoClick();
    void MI_DeviceAddressClick();
    // View > Memory Slots: shows or hides the memory page's tab and remembers it.
    void MI_MemorySlotsClick(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

private:
    void FormCreate(const DeviceAddress& address);
    QCoro::Task<> askToClose();
    QCoro::Task<> askDeviceAddress();
    void addPages();
    void connectMenus();
    void PC_mainChange();
    void updateFileMenu();
    void moveGrip(int pixels);
    void restoreMemoryTab();
    void showDeviceAddress();
    void showLink(bool up);
    void showOutcome(const Outcome& outcome);
    void clearOutcome();

    MainWindowUi ui_;
    ScanPicture picture_;  // the display copy for the program's life
    std::unique_ptr<UserPrompt> prompt_;
    SharedFileDialogs dialogs_;
    std::unique_ptr<Session> session_;
    memory::MemoryImage memoryImage_;
    std::vector<std::unique_ptr<PageBinder>> pages_;
    TDLG_Info* infoDialog_ = nullptr;
    bool closeWhenIdle_ = false;
    QString linkDownReason_;  // of the last time the link went down
};

// The routing rules of the page the window shows (null: none is shown).
Page PageOfTab(const MainWindowUi& ui, const QWidget* shownPage);

}  // namespace lyr
