#pragma once
// The "Update Software" page: "Synchronize" with its automatic run after a
// connection, the firmware kind and file, and "Start".

#include <QObject>
#include <QTimer>

#include "firmware/FirmwareUpdate.h"
#include "link/Identification.h"
#include "ui/PageBinder.h"

namespace lyr {

class UpdatePage : public QObject, public PageBinder {
    Q_OBJECT
public:
    explicit UpdatePage(const WindowParts& parts);

    Identification& identification() { return identification_; }
    FirmwareUpdate& firmware() { return firmware_; }

    bool opensFilesOn(const QWidget* shownPage) const override;
    void fileOpen() override;

    // The one-shot delay before the automatic "Synchronize": armed whenever a
    // connection comes up, stopped by a failed send and by closing.
    QTimer Timer3;

private:
    void Timer3Timer();
    void B_StartClick();
    void selectKind(FirmwareKind kind);
    QCoro::Task<> chooseFirmwareFile();
    void showIdentification();
    void showFirmwareSelection();
    void showFirmwareProgress();
    void showRunning();

    WindowParts parts_;
    Identification identification_;
    FirmwareUpdate firmware_;
};

}  // namespace lyr
