#pragma once
// "Download All New": loads the list, then copies every recording whose file is not
// yet in the chosen folder, one download after another on the session's connection,
// holding the device from the list to the last recording (DeviceHold).
//
// A row is there when the folder holds that very recording: a file the folder's record
// (SavedRecordings) says holds the row's list entry, of the size it was saved with,
// with every file a download with the same options writes (a SigMF pair, a raw copy
// and its sidecar); such a row is never touched. A file no record speaks for was
// copied by other means and counts as the recording its name says, as long as all its
// files are there. A row with only part of its files is fetched again, and its file
// replaced without asking; a file that holds another recording is never replaced: the
// new one is saved beside it with a number (NAME_2.WAV), and its line says so.
//
// The folder must take a file before anything is fetched. The name follows what the
// header says was sent, so a picture or text never lands in a WAV or SigMF name, and
// the line says when the header and the list entry disagree.
// Each download streams to a temporary file that takes its target's place only when
// the recording is complete, so a sync that is cancelled or fails leaves the finished
// files and nothing else, and the next sync fetches the rest.
//
// A decoded picture recording is drawn into a picture of the sync's own (the window's
// display copy stays as it is) and saved beside the others as NAME.BMP.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "display/ScanPicture.h"
#include "link/Outcome.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"

namespace lyr {
class DeviceHold;
class Session;
}

namespace lyr::recorder {

// What every download of a sync is made with: the page's folder and ticks.
struct SyncChoice {
    QString folder;
    bool decode = true;  // "Decompress"
    bool swap = false;   // "Swap L/R"
    bool sigmf = false;  // "SigMF"
};

enum class SyncStatus { Done, Skipped, Failed };

// How one row of the list ended.
struct SyncRow {
    int row = -1;
    QString path;  // the file the row went to (for SigMF the data file)
    SyncStatus status = SyncStatus::Failed;
    QString text;  // why it failed
    QString note = {};  // what else the line says: a header that disagrees, a file saved beside another
};

struct SyncResult {
    Outcome list;               // how loading the list ended
    std::vector<SyncRow> rows;  // in the order of the list, as far as the sync got
    bool cancelled = false;
    int notFetched = 0;         // rows still missing when the sync was cancelled

    int count(SyncStatus status) const;
    bool success() const { return list.success() && !cancelled && count(SyncStatus::Failed) == 0; }
};

// "ROW<TAB>PATH<TAB>done", "...<TAB>skipped" or "...<TAB>failed: TEXT"; "done: NOTE"
// with a note.
QString SyncLine(const SyncRow& row);
// "9 recordings: 7 done, 2 skipped, 0 failed.", with what a cancel left out; the
// list's end text when the list could not be loaded.
QString SyncSummary(const SyncResult& result);
// The whole sync as one operation's end, its text the summary (shown in no box).
Outcome SyncOutcome(const SyncResult& result);

// A decoded picture's file: the download's name rule with ".BMP".
QString PictureTargetName(const QString& folder, int row, const QString& entry);
// Every file a download of this row writes; the first is the one the row is known by.
QStringList SyncTargets(const SyncChoice& choice, int row, const QString& entry);
// Every file there, as a regular file (a folder of that name is no copy).
bool AllPresent(const QStringList& files);
// The copy of the row's recording in the folder, as the sync sees it; nothing when the
// row is to be fetched.
std::optional<QString> CopyInFolder(const SyncChoice& choice, int row, const QString& entry);
// What the line says when the header tells of another kind than the list entry; empty
// when they agree or the entry's kind is unknown.
QString HeaderDisagreement(const QString& entry, RecordingFlags flags);

class RecordingSync : public QObject {
    Q_OBJECT
public:
    explicit RecordingSync(Session& session, QObject* parent = nullptr);

    // Ends with the list's outcome, one SyncRow per row it reached, and whether it was
    // cancelled. Refused (a failed list outcome with no text) while another device
    // operation runs.
    QCoro::Task<SyncResult> run(SyncChoice choice);
    // Cancels the running download and fetches nothing more; a list still loading is
    // read to its end first.
    void cancel();

    bool running() const { return running_; }
    // The download under way: its progress is the per-file progress.
    RecordingDownload& download() { return download_; }

signals:
    void runningChanged(bool running);
    // The list is loaded: `missing` of its `rows` rows are to be fetched.
    void listLoaded(int rows, int missing);
    // Fetching the `position`-th missing row (from 1) of `missing` starts.
    void rowStarted(int position, int missing, int row, const QString& path);
    void rowFinished(const lyr::recorder::SyncRow& result);

private:
    QCoro::Task<SyncRow> fetch(SyncChoice choice, int row, QString entry, const DeviceHold* hold);
    SyncRow pictureSaved(const SyncChoice& choice, int row, const QString& entry);
    QString placed(const QString& designed, OutputForm form, const QString& entry);
    bool stopped() const;
    void setRunning(bool running);

    Session& session_;
    ScanPicture picture_;  // decoded pictures are drawn here, one at a time
    RecordingList list_;
    RecordingDownload download_;
    bool running_ = false;
    bool cancelled_ = false;
    QString displaced_;  // the designed name the running row could not take
};

}  // namespace lyr::recorder
