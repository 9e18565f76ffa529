#pragma once
// "Copy File" on the "Recorder" page: asks the device for one recording of the list
// and turns its header and data blocks into the output "Decompress" chooses: a WAV
// file, the raw blocks, a text file, or a picture drawn into the display copy.
//
// The output streams to a temporary file beside the target, which replaces the
// target only once the recording is complete; any failure leaves the target as it
// was. The device's header and blocks are taken only while a download runs: one
// header, then blocks in sequence; anything else is dropped. Runs as an Operation of
// its own and emits changes; the window mirrors them into its controls.

#include <QCoroTask>
#include <QElapsedTimer>
#include <QLocale>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "link/FrameItems.h"
#include "link/Outcome.h"
#include "recorder/DownloadFile.h"
#include "recorder/RecordingFlags.h"
#include "recorder/RecordingOutput.h"

namespace lyr {
class DeviceHold;
class Operation;
class ScanPicture;
class Session;
}  // namespace lyr

namespace lyr::recorder {

// What "Copy File" works with, read from the page when it is clicked.
struct DownloadChoice {
    int row = -1;        // the selected row of SG_Files; -1 for none
    QString entry;       // that row's text
    QString folder;      // the chosen folder: where the file goes
    bool decode = true;  // CB_Deco
    bool swap = false;   // CB_Swap
    bool sigmf = false;  // CB_Sigmf: decoded samples as a SigMF recording
    bool replaceExisting = false;  // replace an existing target without asking
    // Where a file of `form` whose designed name is `designed` goes instead, chosen
    // without the overwrite question ("Download All New"); unset: the designed name.
    std::function<QString(const QString& designed, OutputForm form)> place = {};
};

class RecordingDownload : public QObject {
    Q_OBJECT
public:
    // The file request carries the row in one byte.
    static constexpr int kMaxRow = 255;

    RecordingDownload(Session& session, ScanPicture& picture, QObject* parent = nullptr);

    // Succeeds with "File loaded successfully!" or "File transfered to Display Copy!".
    // `within`: the hold of a run this download belongs to ("Download All New").
    QCoro::Task<Outcome> download(DownloadChoice choice, const DeviceHold* within = nullptr);
    // Stops a running download: nothing more is requested, what still arrives is
    // dropped, no file is kept, and it ends with "Download cancelled.".
    void cancel();

    bool running() const { return running_; }
    int progress() const { return progress_; }                 // PB_Files, 0..100
    QString compressionText() const { return compression_; }   // L_Deco; empty until a rate is known
    uint64_t unitsTotal() const { return unitsTotal_; }
    uint64_t unitsReceived() const { return unitsReceived_; }
    // The same in bytes (a unit is 256 bytes), for the transfer figures.
    uint64_t bytesTotal() const { return unitsTotal_ * 256; }
    uint64_t bytesReceived() const { return unitsReceived_ * 256; }
    RecordingFlags recordingFlags() const { return flags_; }
    // The file the last download wrote; empty when it wrote none.
    QString savedFile() const { return savedFile_; }

signals:
    void runningChanged(bool running);
    void progressChanged();
    void fileSaved(const QString& path);

private:
    // The operation belongs to the awaiting caller.
    QCoro::Task<std::optional<Outcome>> prepare(DownloadChoice choice, Operation* operation);
    QCoro::Task<std::optional<Outcome>> prepareTarget(OutputForm form);
    QString designedName(OutputForm form) const;
    void recordSaved();
    QCoro::Task<Outcome> exchange(Operation* operation);
    QCoro::Task<std::optional<Outcome>> handleItems(Operation* operation);
    Outcome finish(Operation& op);
    Outcome blockFailure(Operation& op) const;
    void resetState(const DownloadChoice& choice);
    ItemReply takeHeader(std::span<const uint8_t> item);
    ItemReply takeBlock(std::span<const uint8_t> item);
    bool complete() const { return unitsTotal_ > 0 && unitsReceived_ >= unitsTotal_; }
    bool nextRequestDue(const Operation& op) const;
    void refreshWatchdog(Operation& op);
    void setRunning(bool running);
    void setProgress(int percent);
    void showCompressionRate();

    Session& session_;
    ScanPicture& picture_;
    QLocale locale_;
    Operation* op_ = nullptr;  // the download under way

    // One download's state, reset when it starts.
    DownloadChoice choice_;
    std::unique_ptr<DownloadFile> preparedFile_;  // made before the request
    OutputForm preparedForm_ = OutputForm::Wav;  // what it was made for
    std::optional<RecordingOutput> output_;       // made by the header
    RecordingFlags flags_;
    uint64_t unitsTotal_ = 0;
    uint64_t unitsReceived_ = 0;
    uint64_t itemsHandled_ = 0;   // headers and blocks taken: a bare status word 85 is none
    uint64_t unitsRequested_ = 0;  // asked for so far
    QElapsedTimer sinceWatchdog_;  // since the watchdog was last started
    bool failed_ = false;         // a block was out of sequence or could not be written
    bool writeFailed_ = false;    // ...could not be written
    bool running_ = false;
    int progress_ = 0;
    QString compression_;
    long long shownThousandths_ = -1;
    QString savedFile_;
};

}  // namespace lyr::recorder
