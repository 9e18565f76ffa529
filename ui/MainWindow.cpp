#include "ui/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTabBar>
#include <algorithm>
#include <stdexcept>

#include "link/DetachedTask.h"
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

namespace {
const char* const kMemoryTabKey = "view/memorySlots";
}  // namespace

Page PageOfTab(const MainWindowUi& ui, const QWidget* shownPage)
{
    if (shownPage == ui.TS_Dispcpy)
        return Page::Display;
    if (shownPage == ui.TS_Speicher)
        return Page::Memory;
    if (shownPage == ui.TS_Recorder)
        return Page::Recorder;
    return Page::Update;
}

TFMain::TFMain(const DeviceAddress& address, std::unique_ptr<UserPrompt> prompt, QWidget* parent)
    : QMainWindow(parent), prompt_(std::move(prompt))
{
    setupMainWindowUi(this, ui_);
    if (!prompt_)
        prompt_ = std::make_unique<DialogPrompt>(this);
    session_ = std::make_unique<Session>(*prompt_);
    // One program at a time has the device; the window lets go when lyrctl asks.
    session_->useDeviceLock(QStringLiteral("lyr71"), DeviceOwnership::WhenAsked::LetGo);
    addPages();
    connectMenus();
    FormCreate(address);
}

// FormDestroy: the link closes and the running operation ends before the window goes.
TFMain::~TFMain()
{
    session_->shutdown();
}

// The window's pages, one binder each.
void TFMain::addPages()
{
    const WindowParts parts{*this, ui_, *session_, *prompt_, dialogs_, memoryImage_, picture_};
    pages_.push_back(std::make_unique<UpdatePage>(parts));
    pages_.push_back(std::make_unique<DisplayPage>(parts));
    pages_.push_back(std::make_unique<MemoryPage>(parts));
    pages_.push_back(std::make_unique<RecorderPage>(parts));
    pages_.push_back(std::make_unique<SyncMenu>(parts));
}

void TFMain::FormCreate(const DeviceAddress& address)
{
    session_->setDeviceAddress(address.host, address.port);
    showDeviceAddress();
    showLink(false);
    restoreMemoryTab();
    PC_mainChange();
    session_->firstConnection();
}

QWidget* TFMain::shownPage() const
{
    const int current = ui_.PC_main->currentIndex();
    return current >= 0 && ui_.PC_main->isTabVisible(current) ? ui_.PC_main->widget(current) : nullptr;
}

void TFMain::connectMenus()
{
    connect(ui_.MI_Oeffnen, &QAction::triggered, this, &TFMain::MI_OeffnenClick);
    connect(ui_.MI_Speichern, &QAction::triggered, this, &TFMain::MI_SpeichernClick);
    connect(ui_.MI_Beenden, &QAction::triggered, this, &TFMain::MI_BeendenClick);
    connect(ui_.MI_WLAN, &QAction::triggered, this, &TFMain::MI_WLANClick);
    connect(ui_.MI_Info, &QAction::triggered, this, &TFMain::MI_InfoClick);
    connect(ui_.MI_DeviceAddress, &QAction::triggered, this, &TFMain::MI_DeviceAddressClick);
    connect(ui_.MI_MemorySlots, &QAction::toggled, this, &TFMain::MI_MemorySlotsClick);
    connect(ui_.PC_main, &QTabWidget::currentChanged, this, &TFMain::PC_mainChange);

    connect(session_.get(), &Session::wlanChanged, ui_.CB_WLAN, &QCheckBox::setChecked);
    connect(session_.get(), &Session::wlanChanged, this, &TFMain::showLink);
    connect(session_.get(), &Session::linkDown, this, [this](const QString& reason) {
        linkDownReason_ = reason;
        showLink(session_->wlanTicked());
    });
    connect(session_->deviceOwnership(), &DeviceOwnership::changed, this,
            [this] { showLink(session_->wlanTicked()); });
    connect(session_.get(), &Session::outcomeShown, this, &TFMain::showOutcome);
    connect(session_.get(), &Session::operationStarted, this, &TFMain::clearOutcome);
    connect(session_.get(), &Session::versionTextChanged, ui_.EWLANDevice, &QLineEdit::setText);
    connect(session_.get(), &Session::gripMoved, this, &TFMain::moveGrip);
    connect(session_.get(), &Session::deviceFree, this, [this] {
        if (closeWhenIdle_)
            close();
    });
    connect(session_.get(), &Session::operationRefused, this, [this] {
        statusBar()->showMessage(QStringLiteral("Please wait: another device operation is running."), 4000);
    });
    ui_.CB_WLAN->setChecked(session_->wlanTicked());
}

void TFMain::PC_mainChange()
{
    // Frames that belong to no operation are read by the rules of the page in front.
    session_->setPage(PageOfTab(ui_, shownPage()));
    updateFileMenu();
}

// Items that would do nothing on the page in front are greyed.
void TFMain::updateFileMenu()
{
    const QWidget* shown = shownPage();
    const auto any = [this](auto acts) { return std::any_of(pages_.begin(), pages_.end(), acts); };
    ui_.MI_Oeffnen->setEnabled(any([shown](const auto& binder) { return binder->opensFilesOn(shown); }));
    ui_.MI_Speichern->setEnabled(any([shown](const auto& binder) { return binder->savesFilesOn(shown); }));
    ui_.MI_DecodeRaw->setEnabled(shown == ui_.TS_Recorder);
}

void TFMain::restoreMemoryTab()
{
    const bool shown = QSettings().value(QLatin1String(kMemoryTabKey), false).toBool();
    const QSignalBlocker quiet(ui_.MI_MemorySlots);
    ui_.MI_MemorySlots->setChecked(shown);
    ui_.PC_main->setTabVisible(ui_.PC_main->indexOf(ui_.TS_Speicher), shown);
}

void TFMain::MI_MemorySlotsClick(bool shown)
{
    QSettings().setValue(QLatin1String(kMemoryTabKey), shown);
    // Hiding the tab in front brings another one forward, which runs PC_mainChange.
    ui_.PC_main->setTabVisible(ui_.PC_main->indexOf(ui_.TS_Speicher), shown);
    // Brought forward when turned on, unless a running operation holds the page in front.
    if (shown && ui_.PC_main->isEnabled() && ui_.PC_main->tabBar()->isEnabled())
        ui_.PC_main->setCurrentWidget(ui_.TS_Speicher);
    PC_mainChange();
}

void TFMain::showDeviceAddress()
{
    ui_.L_DeviceAddress->setText(QStringLiteral("Device %1").arg(session_->deviceAddressText()));
}

void TFMain::showLink(bool up)
{
    const DeviceOwnership* owner = session_->deviceOwnership();
    if (!up && owner && owner->state() == DeviceOwnership::State::Waiting)
        ui_.L_Link->setText(QStringLiteral("Device in use by %1").arg(owner->holderText()));
    else if (up)
        ui_.L_Link->setText(QStringLiteral("Link up"));
    else if (linkDownReason_.isEmpty())
        ui_.L_Link->setText(QStringLiteral("Link down"));
    else
        ui_.L_Link->setText(QStringLiteral("Link down: %1").arg(linkDownReason_));
}

void TFMain::showOutcome(const Outcome& outcome)
{
    // Refused: nothing was done. Declined: the user knows, having answered No.
    if (outcome.wasRefused() || outcome.wasDeclined() || outcome.text.isEmpty())
        return;
    ui_.L_Outcome->setText(outcome.text);
    // A cancel the user asked for is no failure.
    const bool failed = !outcome.success() && !outcome.wasCancelled();
    ui_.L_Outcome->setStyleSheet(failed ? QStringLiteral("color: #a00000") : QString());
}

// The last end text belongs to the last operation: it goes when the next one starts.
void TFMain::clearOutcome()
{
    ui_.L_Outcome->clear();
    ui_.L_Outcome->setStyleSheet(QString());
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
    const QWidget* shown = shownPage();
    for (const auto& binder : pages_) {
        if (binder->opensFilesOn(shown)) {
            binder->fileOpen();
            return;
        }
    }
}

void TFMain::MI_SpeichernClick()
{
    const QWidget* shown = shownPage();
    for (const auto& binder : pages_) {
        if (binder->savesFilesOn(shown)) {
            binder->fileSave();
            return;
        }
    }
}

void TFMain::MI_BeendenClick()
{
    StartDetached(askToClose(), this);
}

QCoro::Task<> TFMain::askToClose()
{
    const bool yes = co_await prompt_->confirm(QStringLiteral("Close application?"));
    if (yes)
        close();
}

void TFMain::MI_WLANClick()
{
    StartOperation<bool>(this, session_->findConnection(), {}, {});
}

void TFMain::MI_InfoClick()
{
    if (!infoDialog_) {
        infoDialog_ = new TDLG_Info(this);  // owned by this window
    }
    infoDialog_->open();
}

void TFMain::MI_DeviceAddressClick()
{
    StartDetached(askDeviceAddress(), this);
}

QCoro::Task<> TFMain::askDeviceAddress()
{
    const std::optional<QString> text = co_await prompt_->askText(
        QStringLiteral("Device Address"), QStringLiteral("Device address (HOST or HOST:PORT):"),
        session_->deviceAddressText());
    if (!text)
        co_return;
    const auto address = ParseDeviceAddress(*text);
    if (!address) {
        prompt_->inform(QStringLiteral("\"%1\" is not a device address (HOST or HOST:PORT).").arg(*text));
        co_return;
    }
    SaveDeviceAddress(*address);
    // The version text was another device's: the identification after the next
    // connection fills it again.
    if (address->text() != session_->deviceAddressText())
        session_->setVersionText(QString());
    // Takes effect for the next connection attempt, whether the link is up or not.
    session_->setDeviceAddress(address->host, address->port);
    showDeviceAddress();
}

void TFMain::closeEvent(QCloseEvent* event)
{
    session_->endForClose();
    if (session_->deviceBusy()) {
        // An operation waiting for the user's answer ends once it has it; the window
        // closes then.
        closeWhenIdle_ = true;
        event->ignore();
        return;
    }
    session_->closeLink();
    if (shownPage() == ui_.TS_Recorder) {
        ui_.PC_main->setCurrentWidget(ui_.TS_Download);
        PC_mainChange();
    }
    event->accept();
}

}  // namespace lyr
