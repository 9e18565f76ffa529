#pragma once
// The progress of "Download All New...": which recording is being fetched, its
// progress and the whole sync's, a line for every recording as it ends, and the
// summary at the end. "Cancel" (or Esc, or the close box) cancels the running
// download and fetches nothing more; once the sync has ended the button reads "Close".

#include <QDialog>

#include "recorder/RecordingSync.h"
#include "recorder/TransferFigures.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace lyr {

class Session;

class SyncDialog : public QDialog {
    Q_OBJECT
public:
    SyncDialog(Session& session, QWidget* parent);

    // Starts the sync and returns at once; the dialog follows it until it ends.
    void start(const recorder::SyncChoice& choice);
    recorder::RecordingSync& sync() { return sync_; }

    QLabel* L_SyncRow = nullptr;        // the recording being fetched; the summary at the end
    QProgressBar* PB_SyncFile = nullptr;
    QLabel* L_SyncRate = nullptr;  // amount, rate and time left of the recording under way
    QProgressBar* PB_SyncAll = nullptr;
    QPlainTextEdit* M_SyncRows = nullptr;  // one line per recording
    QPushButton* B_SyncCancel = nullptr;   // "Cancel", then "Close"

protected:
    void reject() override;

private:
    void buildControls();
    void showListLoaded(int rows, int missing);
    void showRowStarted(int position, int missing, const QString& path);
    void showRowFinished(const recorder::SyncRow& row);
    void showFileProgress();
    void showEnd(const QString& summary);

    Session& session_;
    recorder::RecordingSync sync_;
    int position_ = 0;  // of the row being fetched, from 1
    int missing_ = 0;
    recorder::TransferMeter rowMeter_;
};

}  // namespace lyr
