#include "ui/UpdatePage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "firmware/FirmwareNames.h"
#include "link/DetachedTask.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "ui/MainWindowUi.h"
#include "ui/SharedFileDialogs.h"
#include "ui/StartOperation.h"

namespace lyr {

namespace {

void setFontColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(palette);
}

}  // namespace

UpdatePage::UpdatePage(const WindowParts& parts)
    : parts_(parts), identification_(parts.session), firmware_(parts.session)
{
    MainWindowUi& ui = parts_.ui;
    // The automatic "Synchronize" after a connection belongs to the window only. Every
    // connection arms it, also one the link made on its own after a loss or an address
    // change: the device on the other end may not be the one identified before. "Find
    // WLAN Connection" on a link that is already up makes no new connection, but it
    // clears the version text, which is read again all the same.
    Timer3.setSingleShot(true);
    Timer3.setInterval(timing::ms(timing::AutoSyncDelayMs));
    connect(&Timer3, &QTimer::timeout, this, &UpdatePage::Timer3Timer);
    const auto arm = [this] { Timer3.start(); };
    connect(&parts_.session, &Session::connectionUp, this, arm);
    connect(&parts_.session, &Session::connectionMade, this, arm);
    connect(&parts_.session, &Session::sendFailed, &Timer3, &QTimer::stop);
    connect(&parts_.session, &Session::closingStarted, &Timer3, &QTimer::stop);
    // Its end shows no box (Outcome::Show::Nothing); the status bar takes its text.
    connect(ui.B_Sync, &QPushButton::clicked, this,
            [this] { StartAndShow(this, parts_.session, identification_.identify()); });
    ui.B_Start->setToolTip(QStringLiteral("A firmware update cannot be cancelled: a device left half-written "
                                          "has no software to start."));
    connect(ui.B_Start, &QPushButton::clicked, this, &UpdatePage::B_StartClick);
    connect(ui.RB_Portable, &QRadioButton::clicked, this, [this] { selectKind(FirmwareKind::Application); });
    connect(ui.RB_LAN, &QRadioButton::clicked, this, [this] { selectKind(FirmwareKind::LanDriver); });
    connect(ui.RB_VTX, &QRadioButton::clicked, this, [this] { selectKind(FirmwareKind::Module); });

    connect(&identification_, &Identification::changed, this, &UpdatePage::showIdentification);
    connect(&firmware_, &FirmwareUpdate::selectionChanged, this, &UpdatePage::showFirmwareSelection);
    connect(&firmware_, &FirmwareUpdate::progressChanged, this, &UpdatePage::showFirmwareProgress);
    connect(&firmware_, &FirmwareUpdate::runningChanged, this, &UpdatePage::showRunning);
    showIdentification();
    showFirmwareProgress();
}

bool UpdatePage::opensFilesOn(const QWidget* shownPage) const
{
    return shownPage == parts_.ui.TS_Download;
}

void UpdatePage::fileOpen()
{
    StartDetached(chooseFirmwareFile(), this);
}

// RB_PortableClick, RB_LANClick, RB_VTXClick: the kind, and the shared open dialog's
// extension and filter for it.
void UpdatePage::selectKind(FirmwareKind kind)
{
    firmware_.selectKind(kind);
    const DialogSettings settings = DialogSettingsFor(kind);
    parts_.dialogs.OD_App = {QString::fromStdString(settings.defaultExtension), QString::fromStdString(settings.filter)};
}

// File > Open on this page: the shared open dialog as it was left.
QCoro::Task<> UpdatePage::chooseFirmwareFile()
{
    const std::optional<QString> path = co_await parts_.prompt.chooseOpenFile(parts_.dialogs.OD_App);
    if (path)
        firmware_.setFirmwareFile(*path);
}

void UpdatePage::Timer3Timer()
{
    identification_.identifyWhenIdle();
}

void UpdatePage::B_StartClick()
{
    StartAndShow(this, parts_.session, firmware_.update());
}

void UpdatePage::showIdentification()
{
    MainWindowUi& ui = parts_.ui;
    ui.CB_Boot->setChecked(identification_.factoryImageActive());
    ui.CB_Konfiguration->setChecked(identification_.softwareActive());
    ui.GB_Download->setEnabled(identification_.updateEnabled());
    setFontColor(ui.GB_Download, identification_.updateEnabled() ? Qt::black : Qt::gray);
    ui.B_Sync->setEnabled(identification_.syncEnabled() && !firmware_.running());
}

void UpdatePage::showFirmwareSelection()
{
    parts_.ui.LB_Applikation->clear();
    if (!firmware_.chosenFileName().isEmpty())
        parts_.ui.LB_Applikation->addItem(firmware_.chosenFileName());
}

void UpdatePage::showFirmwareProgress()
{
    MainWindowUi& ui = parts_.ui;
    ui.L_Send->setText(firmware_.sendLabel());
    ui.L_Bytes->setText(firmware_.bytesLabel());
    ui.PB_Sent->setValue(firmware_.progress());
}

void UpdatePage::showRunning()
{
    const bool running = firmware_.running();
    if (running)
        parts_.ui.PB_Sent->setValue(0);  // what the last update left goes when the next one starts
    parts_.ui.B_Start->setEnabled(!running);
    parts_.ui.PC_main->setEnabled(!running);
    showIdentification();
}

}  // namespace lyr
