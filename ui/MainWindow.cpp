#include "ui/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "ui/ColorSwatch.h"
#include "ui/DialogPrompt.h"
#include "ui/PictureView.h"
#include "ui/InfoDialog.h"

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

TFMain::TFMain(const DeviceAddress& address, std::unique_ptr<UserPrompt> prompt, QWidget* parent)
    : QMainWindow(parent), prompt_(std::move(prompt))
{
    setupMainWindowUi(this, ui_);
    if (!prompt_)
        prompt_ = std::make_unique<DialogPrompt>(this);
    session_ = std::make_unique<Session>(*prompt_);
    identification_ = std::make_unique<Identification>(*session_);
    firmware_ = std::make_unique<FirmwareUpdate>(*session_);
    connectControls();
    mirrorState();
    FormCreate(address);
}

// FormDestroy: the receive thread ends and is joined before the client is freed.
TFMain::~TFMain()
{
    session_->shutdown();
}

void TFMain::FormCreate(const DeviceAddress& address)
{
    session_->setDeviceAddress(address.host, address.port);
    session_->setPage(visibleTab());
    session_->firstConnection();
    // The picture starts painted in the frame colour.
    scanPicture_ = QImage(810, 490, QImage::Format_RGB888);
    scanPicture_.fill(ui_.S_Rahmen->color());
    ui_.I_Scan->setImage(&scanPicture_);
}

void TFMain::connectControls()
{
    connect(ui_.MI_Oeffnen, &QAction::triggered, this, &TFMain::MI_OeffnenClick);
    connect(ui_.MI_Speichern, &QAction::triggered, this, &TFMain::MI_SpeichernClick);
    connect(ui_.MI_Beenden, &QAction::triggered, this, &TFMain::MI_BeendenClick);
    connect(ui_.MI_WLAN, &QAction::triggered, this, &TFMain::MI_WLANClick);
    connect(ui_.MI_Info, &QAction::triggered, this, &TFMain::MI_InfoClick);
    connect(ui_.MI_DeviceAddress, &QAction::triggered, this, &TFMain::MI_DeviceAddressClick);
    connect(ui_.PC_main, &QTabWidget::currentChanged, this, &TFMain::PC_mainChange);

    // The automatic "Synchronize" after a connection belongs to the window only.
    connect(&session_->Timer3, &QTimer::timeout, identification_.get(), &Identification::Timer3Timer);
    connect(ui_.B_Sync, &QPushButton::clicked, identification_.get(), &Identification::B_SyncClick);
    connect(ui_.B_Start, &QPushButton::clicked, firmware_.get(), &FirmwareUpdate::B_StartClick);
    connect(ui_.RB_Portable, &QRadioButton::clicked, firmware_.get(), &FirmwareUpdate::RB_PortableClick);
    connect(ui_.RB_LAN, &QRadioButton::clicked, firmware_.get(), &FirmwareUpdate::RB_LANClick);
    connect(ui_.RB_VTX, &QRadioButton::clicked, firmware_.get(), &FirmwareUpdate::RB_VTXClick);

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
    connect(identification_.get(), &Identification::changed, this, &TFMain::showIdentification);
    connect(firmware_.get(), &FirmwareUpdate::selectionChanged, this, &TFMain::showFirmwareSelection);
    connect(firmware_.get(), &FirmwareUpdate::progressChanged, this, &TFMain::showFirmwareProgress);
    connect(firmware_.get(), &FirmwareUpdate::runningChanged, this, &TFMain::showRunning);
}

void TFMain::mirrorState()
{
    ui_.CB_WLAN->setChecked(session_->wlanTicked());
    showIdentification();
    showFirmwareProgress();
}

void TFMain::PC_mainChange()
{
    // The routing of received frames follows the visible page; nothing else changes.
    session_->setPage(visibleTab());
}

void TFMain::showIdentification()
{
    const Identification& id = *identification_;
    ui_.CB_Boot->setChecked(id.factoryImageActive());
    ui_.CB_Konfiguration->setChecked(id.softwareActive());
    ui_.GB_Download->setEnabled(id.updateEnabled());
    setFontColor(ui_.GB_Download, id.updateEnabled() ? Qt::black : Qt::gray);
    ui_.B_Sync->setEnabled(id.syncEnabled() && !firmware_->running());
}

void TFMain::showFirmwareSelection()
{
    ui_.LB_Applikation->clear();
    if (!firmware_->chosenFileName().isEmpty())
        ui_.LB_Applikation->addItem(firmware_->chosenFileName());
}

void TFMain::showFirmwareProgress()
{
    ui_.L_Send->setText(firmware_->sendLabel());
    ui_.L_Bytes->setText(firmware_->bytesLabel());
    ui_.PB_Sent->setValue(firmware_->progress());
}

void TFMain::showRunning()
{
    const bool running = firmware_->running();
    ui_.B_Start->setEnabled(!running);
    ui_.PC_main->setEnabled(!running);
    showIdentification();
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
    switch (visibleTab()) {
    case 0:
        firmware_->openFirmwareFile();
        break;
    default:
        break;
    }
}

void TFMain::MI_SpeichernClick()
{
}

void TFMain::MI_BeendenClick()
{
    if (prompt_->confirm(QStringLiteral("Close application?")))
        close();
}

void TFMain::MI_WLANClick()
{
    session_->MI_WLANClick();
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
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Device Address"),
                                               QStringLiteral("Device address (HOST or HOST:PORT):"),
                                               QLineEdit::Normal, session_->deviceAddressText(), &ok);
    if (!ok)
        return;
    const auto address = ParseDeviceAddress(text);
    if (!address) {
        prompt_->inform(QStringLiteral("\"%1\" is not a device address (HOST or HOST:PORT).").arg(text));
        return;
    }
    SaveDeviceAddress(*address);
    applyDeviceAddress(*address);
}

void TFMain::applyDeviceAddress(const DeviceAddress& address)
{
    session_->setDeviceAddress(address.host, address.port);
    // Dropping the open connection makes the receive thread build a fresh client
    // from the new address and connect there.
    if (const auto client = session_->link().client())
        client->shutdownLink();
    statusBar()->showMessage(QStringLiteral("Device address: %1").arg(address.text()), 5000);
}

void TFMain::closeEvent(QCloseEvent* event)
{
    if (session_->operationRunning()) {
        // End the waiting operation first; the window closes once its handler returned.
        closeWhenIdle_ = true;
        session_->abortForClose();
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
