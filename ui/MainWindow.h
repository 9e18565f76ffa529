#pragma once
// TFMain, the main window: builds the designed controls, owns the device session and
// the page operations, forwards the controls' events to the operations and mirrors
// the operations' state back into the controls. It holds no device logic itself.

#include <QImage>
#include <QMainWindow>
#include <memory>

#include "firmware/FirmwareUpdate.h"
#include "link/DeviceAddress.h"
#include "link/Identification.h"
#include "link/Session.h"
#include "ui/MainWindowUi.h"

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
    Identification& identification() { return *identification_; }
    FirmwareUpdate& firmware() { return *firmware_; }
    MainWindowUi& controls() { return ui_; }
    int visibleTab() const { return visibleTabIndex(ui_.PC_main); }

    void MI_OeffnenClick();
    void MI_SpeichernClick();
    void MI_BeendenClick();
    void MI_WLANClick();
    void MI_InfoClick();
    void MI_DeviceAddressClick();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

private:
    void FormCreate(const DeviceAddress& address);
    void connectControls();
    void mirrorState();
    void PC_mainChange();
    void showIdentification();
    void showFirmwareSelection();
    void showFirmwareProgress();
    void showRunning();
    void moveGrip(int pixels);
    void applyDeviceAddress(const DeviceAddress& address);

    MainWindowUi ui_;
    QImage scanPicture_;  // the display copy behind I_Scan
    std::unique_ptr<UserPrompt> prompt_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Identification> identification_;
    std::unique_ptr<FirmwareUpdate> firmware_;
    TDLG_Info* infoDialog_ = nullptr;
    bool closeWhenIdle_ = false;
};

}  // namespace lyr
