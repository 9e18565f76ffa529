#pragma once
// The "Update Software" page's operations: choosing the firmware kind and file, and
// "Start", which announces the update, follows the device's memory clearing and
// sends the file packet by packet. Runs as an Operation of its own and emits
// changes; the window mirrors them into its controls, lyrctl prints them.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "firmware/FirmwareNames.h"
#include "link/Outcome.h"

namespace lyr {

class Operation;
class Session;

class FirmwareUpdate : public QObject {
    Q_OBJECT
public:
    explicit FirmwareUpdate(Session& session, QObject* parent = nullptr);

    // --- choice of kind and file --------------------------------------------
    FirmwareKind kind() const { return kind_; }
    void selectKind(FirmwareKind kind);
    // Records a chosen file: its name in LB_Applikation, its full path in FirmwarePath.
    void setFirmwareFile(const QString& path);
    QString chosenFileName() const { return chosenName_; }  // LB_Applikation's item
    QString FirmwarePath;

    // --- transfer ------------------------------------------------------------
    // Succeeds with "File transfer finished successfully!". There is no cancel: a device
    // left half-written has no software.
    QCoro::Task<Outcome> update();

    QString sendLabel() const { return sendLabel_; }                 // L_Send
    QString bytesLabel() const { return QString::number(bytesShown_); }  // L_Bytes
    int progress() const { return progress_; }                       // PB_Sent, 0..100
    bool running() const { return running_; }  // B_Start, B_Sync and PC_main disabled

signals:
    void selectionChanged();
    void progressChanged();
    void runningChanged(bool running);

private:
    struct Prepared {
        std::vector<uint8_t> file;
        std::array<uint8_t, 12> nameHeader{};
        std::vector<uint8_t> startCommand;
    };
    // nullopt: ready to send; otherwise how "Start" ends before anything is sent.
    // Coroutines take their parameters by value: `prepared` and the operation belong
    // to the awaiting caller.
    QCoro::Task<std::optional<Outcome>> prepare(Prepared* prepared, Operation* op);
    QCoro::Task<std::optional<Outcome>> askCompatibility(std::string ansiName);
    QCoro::Task<Outcome> exchange(Prepared prepared, Operation* operation);
    // A half-second while the device clears its memory.
    void clearingTick();
    void setRunning(bool running);
    void setSendLabel(const QString& text);
    void setBytesShown(int64_t value);
    void setProgress(int64_t sent, int64_t total);

    Session& session_;
    Operation* op_ = nullptr;  // the update under way, for the clearing ticks
    QTimer clearingTicks_;     // counts the half-seconds while the device clears its memory
    FirmwareKind kind_ = FirmwareKind::None;
    QString chosenName_;
    QString sendLabel_;
    int64_t bytesShown_ = 0;
    int progress_ = 0;
    bool running_ = false;
};

}  // namespace lyr
