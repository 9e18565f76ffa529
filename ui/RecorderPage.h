#pragma once
// The "Recorder" page: "Load List" into SG_Files, the caption of CB_Deco for the
// selected entry, "Copy File" into the chosen folder (or into the display copy, with
// the offer to show it), "Upload File" of the file chosen in the folder's file list,
// "Cancel" of either while it runs, the folder itself, which is remembered between
// runs, "Preview" of a recording in the file list and File > "Decode Raw File...".

#include <QObject>

#include "recorder/FileUpload.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"
#include "recorder/TransferFigures.h"
#include "ui/PageBinder.h"
#include "ui/RefreshLimiter.h"

namespace lyr {

class PreviewDialog;

class RecorderPage : public QObject, public PageBinder {
    Q_OBJECT
public:
    explicit RecorderPage(const WindowParts& parts);

    recorder::RecordingList& list() { return list_; }
    recorder::RecordingDownload& download() { return download_; }
    recorder::FileUpload& upload() { return upload_; }

    // "Preview" of the file chosen in FLB_Files: the dialog that builds its waterfall,
    // or null when no recording is chosen.
    PreviewDialog* B_PreviewClick();
    void MI_DecodeRawClick();

private:
    void B_ListClick();
    void B_FilesClick();
    void B_UploadClick();
    void B_RecAbortClick();  // "Cancel" of a download or upload
    void showDownloadOutcome(const Outcome& outcome);
    QCoro::Task<> offerDisplayCopy(QString endText);
    void resetProgress(bool running);
    QString chosenFile() const;
    void showPreviewable();
    void SG_FilesSelectCell(int row);
    void CB_DecoClick(bool ticked);
    void clearList();
    void showEntry(int row, const QString& text);
    void showRunning();
    void showDownloadProgress();
    void showUploadProgress();
    void restoreFolder();
    void rememberFolder(const QString& folder);

    WindowParts parts_;
    recorder::RecordingList list_;
    recorder::RecordingDownload download_;
    recorder::FileUpload upload_;
    recorder::TransferMeter transferMeter_;  // the copy or upload under way
    RefreshLimiter downloadView_{[this] { showDownloadProgress(); }};
    RefreshLimiter uploadView_{[this] { showUploadProgress(); }};
};

}  // namespace lyr
