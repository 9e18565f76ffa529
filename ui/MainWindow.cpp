#include "ui/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <stdexcept>

#include "ui/DialogPrompt.h"
#include "ui/DisplayPage.h"
#include "ui/InfoDialog.h"
#include "ui/MemoryPage.h"
#include "ui/PictureView.h"
#include "ui/RecorderPage.h"
#include "ui/StartOperation.h"
#include "ui/SyncMenu.h"
#include "ui/UpdatePage.h"

namespace lyr {

Page PageOfVisibleTab(int visibleTab)
{
    switch (visibleTab) {
    case 1: return Page::Display;
    case 2: return Page::Recorder;
    default: return Page::Update;
    }
}

TFMain::TFMain(const DeviceAddress& address, std::unique_ptr<UserPrompt> prompt, QWidget* parent)
    : QMainWindow(parent), prompt_(std::move(prompt))
{
    setupMainWindowUi(this, ui_);
    if (!prompt_)
        prompt_ = std::make_unique<DialogPrompt>(this);
    session_ = std::make_unique<Session>(*prompt_);
    addPages();
    connectMenus();
    FormCreate(address);
}

// FormDestroy: the receive thread ends and is joined before the client is freed.
TFMain::~TFMain()
{
    session_->shutdown();
}

// The window's pages, one binder each.
void TFMain::addPages()
{
    const WindowParts parts{*this, ui_, *session_, *prompt_, memoryImage_, picture_};
    pages_.push_back(std::make_unique<UpdatePage>(parts));
    pages_.push_back(std::make_unique<DisplayPage>(parts));
    pages_.push_back(std::make_unique<MemoryPage>(parts));
    pages_.push_back(std::make_unique<RecorderPage>(parts));
    pages_.push_back(std::make_unique<SyncMenu>(parts));
}

void TFMain::FormCreate(const DeviceAddress& address)
{
    session_->setDeviceAddress(address.host, address.port);
    PC_mainChange();
    session_->firstConnection();
}

void TFMain::connectMenus()
{
    connect(ui_.MI_Oeffnen, &QAction::triggered, this, &TFMain::MI_OeffnenClick);
    connect(ui_.MI_Speichern, &QAction::triggered, this, &TFMain::MI_SpeichernClick);
    connect(ui_.MI_Beenden, &QAction::triggered, this, &TFMain::MI_BeendenClick);
    connect(ui_.MI_WLAN, &QAction::triggered, this, &TFMain::MI_WLANClick);
    connect(ui_.MI_Info, &QAction::triggered, this, &TFMain::MI_InfoClick);
    connect(ui_.MI_DeviceAddress, &QAction::triggered, this, &TFMain::MI_DeviceAddressClick);
    connect(ui_.PC_main, &QTabWidget::currentChanged, this, &TFMain::PC_mainChange);

    connect(session_.get(), &Session::wlanChanged, ui_.CB_WLAN, &QCheckBox::setChecked);
    connect(session_.get(), &Session::versionTextChanged, ui_.EWLANDevice, &QLineEdit::setText);
    connect(session_.get(), &Session::gripMoved, this, &TFMain::moveGrip);
    connect(session_.get(), &Session::operationEnded, this, [this] {
        if (closeWhenIdle_)
            QTimer::singleShot(0, this, &QWidget::close);
    });
    connect(session_.get(), &Session::operationRefused, this, [this] {
        statusBar()->showMessage(QStringLiteral("Please wait: another device operation is running."), 4000);
    });
    ui_.CB_WLAN->setChecked(session_->wlanTicked());
}

void TFMain::PC_mainChange()
{
    // The routing of received frames follows the visible page; nothing else changes.
    session_->setPage(PageOfVisibleTab(visibleTab()));
}

void TFMain::moveGrip(int pixels)
{
    // The shape stays on its page however far the device moves it.
    QWidget* grip = ui_.S_Grip;
    const int maxLeft = std::max(0, grip->parentWidget()->width() - grip->width());
    grip->move(std::clamp(grip->x() + pixels, 0, maxLeft), grip->y());
}

void TFMain::MI_OeffnenClick()
{
    const int tab = visibleTab();
    for (const auto& binder : pages_) {
        if (binder->fileOpen(tab))
            return;
    }
}

void TFMain::MI_SpeichernClick()
{
    const int tab = visibleTab();
    for (const auto& binder : pages_) {
        if (binder->fileSave(tab))
            return;
    }
}

void TFMain::MI_BeendenClick()
{
    if (prompt_->confirm(QStringLiteral("Close application?")))
        close();
}

void TFMain::MI_WLANClick()
{
    StartOperation<bool>(this, session_->MI_WLANClick(), {}, {});
}

void TFMain::MI_InfoClick()
{
    if (!infoDialog_) {
        infoDialog_ = new TDLG_Info(this);  // owned by this window
    }
    infoDialog_->exec();
}

void TFMain::MI_DeviceAddressClick()
{
    const auto text = prompt_->askText(QStringLiteral("Device Address"),
                                       QStringLiteral("Device address (HOST or HOST:PORT):"),
                                       session_->deviceAddressText());
    if (!text)
        return;
    const auto address = ParseDeviceAddress(*text);
    if (!address) {
        prompt_->inform(QStringLiteral("\"%1\" is not a device address (HOST or HOST:PORT).").arg(*text));
        return;
    }
    SaveDeviceAddress(*address);
    // Takes effect for the next connection attempt, whether the link is up or not.
    session_->setDeviceAddress(address->host, address->port);
    statusBar()->showMessage(QStringLiteral("Device address: %1").arg(address->text()), 5000);
}

void TFMain::closeEvent(QCloseEvent* event)
{
    session_->endForClose();
    if (session_->operationRunning()) {
        // An operation waiting for the user's answer ends once it has it; the window
        // closes then.
        closeWhenIdle_ = true;
        event->ignore();
        return;
    }
    session_->closeLink();
    if (visibleTab() == 2) {
        setVisibleTabIndex(ui_.PC_main, 0);
        PC_mainChange();
    }
    event->accept();
}

}  // namespace lyr
