#pragma once
// "Upload File" on the "Recorder" page: sends a local ".HEX" file to the device's
// recording store: the announcement with its size, then 260-byte packets, waiting
// for the device's answer before every 1024 bytes. The file is read packet by
// packet, so its size costs no memory. Runs as an Operation of its own and emits
// changes; the window mirrors them into its controls.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>

#include "link/Outcome.h"

namespace lyr {
class Operation;
class Session;
}

namespace lyr::recorder {

class FileUpload : public QObject {
    Q_OBJECT
public:
    explicit FileUpload(Session& session, QObject* parent = nullptr);

    // `path`: the file chosen in the folder's file list, empty for none. Succeeds with
    // "File transfer finished successfully!".
    QCoro::Task<Outcome> upload(QString path);
    // Stops a running upload: nothing more is sent; it ends with "Upload cancelled.".
    void cancel();

    bool running() const { return running_; }  // B_Upload, B_List, B_Files and PC_main disabled
    int progress() const { return progress_; }  // PB_Files, 0..100
    uint64_t bytesSent() const { return bytesSent_; }
    uint64_t bytesTotal() const { return bytesTotal_; }  // the file's size, once it is open

signals:
    void runningChanged(bool running);
    void progressChanged();

private:
    void setRunning(bool running);
    void setSent(uint64_t offset, uint64_t packetBytes, uint64_t total);

    Session& session_;
    Operation* op_ = nullptr;  // the upload under way
    bool running_ = false;
    int progress_ = 0;
    uint64_t bytesSent_ = 0;
    uint64_t bytesTotal_ = 0;
};

// Only files whose name ends in ".HEX" (upper case, from the last dot) are uploaded.
bool IsUploadName(const QString& path);

}  // namespace lyr::recorder
