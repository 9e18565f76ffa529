/*
 * Copies the recordings a device lists into a folder, one download at a time. run() holds the
 * device, tries the folder, loads the list and counts the missing rows; then each row is either
 * reported as skipped or handed to fetch(). CopyInFolder judges presence in both passes, first by
 * the folder's record, then by the file names. fetch() resets displaced_ and picture_ before its
 * download; placed() sets the first, and pictureSaved() writes out the second. A cancel sets a
 * flag and stops the running download, and the loop acts on the flag between rows.
 */
#include "recorder/RecordingSync.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "link/DeviceHold.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "recorder/DownloadFile.h"
#include "recorder/FolderCopies.h"
#include "recorder/FolderPicture.h"
#include "recorder/ListEntry.h"
#include "recorder/RawSidecar.h"
#include "recorder/RecorderLog.h"
#include "recorder/RecorderTexts.h"
#include "recorder/SavedRecordings.h"
#include "recorder/SigmfMeta.h"
#include "recorder/TargetName.h"

namespace lyr::recorder {

namespace {

// Decides by exclusion: a code this program does not know counts as samples here, while
// IsSampleCode takes just its four codes. SyncTargets needs the wide answer to expect a SigMF
// pair, HeaderDisagreement the strict one.
bool IsSampleKind(const QString& kindCode)
{
    return kindCode != u"S " && kindCode != u"T ";
}

bool IsSampleCode(const QString& kindCode)
{
    return kindCode == u"B3" || kindCode == u"B2" || kindCode == u"B1" || kindCode == u"A ";
}

// Samples with and without a header share one word on purpose: HeaderDisagreement compares these
// words, so the two kinds never count as a disagreement.
QString KindWords(RecordingKind kind)
{
    switch (kind) {
    case RecordingKind::Picture: return QStringLiteral("a picture");
    case RecordingKind::WordText: return QStringLiteral("text");
    case RecordingKind::Samples:
    case RecordingKind::SamplesNoHeader: break;
    }
    return QStringLiteral("samples");
}

// The folder takes a file: shown with a temporary one, removed at once.
std::optional<QString> UnwritableFolder(const QString& folder)
{
    QString why;
    if (DownloadFile::create(QDir(folder).filePath(QStringLiteral(".lyr71-write-check")), &why))
        return std::nullopt;
    return QStringLiteral("%1 %2").arg(text::Q(text::CannotWrite), why);
}

const char* StatusWord(SyncStatus status)
{
    switch (status) {
    case SyncStatus::Done: return "done";
    case SyncStatus::Skipped: return "skipped";
    case SyncStatus::Failed: break;
    }
    return "failed";
}

}  // namespace

int SyncResult::count(SyncStatus status) const
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [status](const SyncRow& row) { return row.status == status; }));
}

QString SyncLine(const SyncRow& row)
{
    // Path and status go in through one two-argument arg() call. Chained calls would search the
    // inserted path again, and a folder named "a%3" would swallow the status.
    QString line = QStringLiteral("%1\t%2\t%3").arg(row.row).arg(QDir::toNativeSeparators(row.path),
                                                                   QLatin1String(StatusWord(row.status)));
    // A failed row shows its reason and drops any note.
    if (row.status == SyncStatus::Failed)
        line += QStringLiteral(": ") + row.text;
    else if (!row.note.isEmpty())
        line += QStringLiteral(": ") + row.note;
    return line;
}

QString SyncSummary(const SyncResult& result)
{
    // Without a list there are no rows to count, so the list's own end is the summary.
    if (!result.list.success())
        return result.list.wasRefused() ? QStringLiteral("Another device operation is running.") : result.list.text;
    QString text = QStringLiteral("%1 done, %2 skipped, %3 failed")
                       .arg(result.count(SyncStatus::Done))
                       .arg(result.count(SyncStatus::Skipped))
                       .arg(result.count(SyncStatus::Failed));
    if (result.cancelled)
        return QStringLiteral("Sync cancelled: %1, %2 not fetched.").arg(text).arg(result.notFetched);
    return QStringLiteral("%1 recordings: %2.").arg(result.rows.size()).arg(text);
}

Outcome SyncOutcome(const SyncResult& result)
{
    const QString summary = SyncSummary(result);
    // A refusal is passed on as such, before the other cases, because it would otherwise end as an
    // ordinary failure.
    if (result.list.wasRefused())
        return Outcome::refused();
    if (result.cancelled)
        return Outcome::cancelled(summary, result.list.replyCode, Outcome::Show::Nothing);
    return Outcome::ended(result.success(), summary, result.list.replyCode, Outcome::Show::Nothing);
}

QString PictureTargetName(const QString& folder, int row, const QString& entry)
{
    return TargetNameStem(folder, row, entry) + FrequencyDigits(entry) + QStringLiteral("Hz.BMP");
}

QStringList SyncTargets(const SyncChoice& choice, int row, const QString& entry)
{
    const QString kind = KindCode(entry);
    // A drawn picture is one file, whatever the SigMF tick says, so this case comes before the
    // others.
    if (DrawsInsteadOfSaving(kind, choice.decode))
        return {PictureTargetName(choice.folder, row, entry)};
    const QString target = FullTargetName(choice.folder, row, entry, choice.decode, choice.sigmf);
    // A raw copy is complete only with its sidecar; no SigMF metadata file is expected for it.
    if (!choice.decode)
        return {target, RawSidecarName(target)};
    if (choice.sigmf && IsSampleKind(kind))
        return {target, SigmfMetaName(target)};
    return {target};
}

// True for an empty list as well; SyncTargets always names at least one file, which its callers'
// first() relies on.
bool AllPresent(const QStringList& files)
{
    return std::all_of(files.begin(), files.end(), [](const QString& file) { return QFileInfo(file).isFile(); });
}

// Reads the record from disk at each call, so a row judged late in a sync sees what earlier rows
// saved. The order matters: a recorded copy wins, then the designed names are tried, and those
// count only while no record contradicts them.
std::optional<QString> CopyInFolder(const SyncChoice& choice, int row, const QString& entry)
{
    const SavedRecordings saved = SavedRecordings::Read(choice.folder);
    if (auto recorded = RecordedCopy(saved, choice.folder, entry, choice.decode, choice.sigmf))
        return recorded;
    const QStringList targets = SyncTargets(choice, row, entry);
    if (!AllPresent(targets))
        return std::nullopt;
    // The files are there; they count unless a record says they hold something else.
    // (A record of this recording that RecordedCopy did not take is an incomplete copy.)
    if (saved.find(QFileInfo(targets.first()).fileName()))
        return std::nullopt;
    // A raw copy can be checked without a record: its sidecar names the list entry and the units,
    // from which the file's size follows. Either one differing means the row is fetched. A sidecar
    // that cannot be read proves nothing, and the copy still counts by its name.
    if (!choice.decode) {
        QString why;
        const auto facts = ReadRawSidecar(RawSidecarName(targets.first()), why);
        if (facts && (facts->entry != entry ||
                      RawCopyBytes(facts->unitsTotal) != static_cast<uint64_t>(QFileInfo(targets.first()).size())))
            return std::nullopt;
    }
    return targets.first();
}

// For example, the code "T " with a header that says samples gives: the header says samples, the
// list entry's kind is "T ".
QString HeaderDisagreement(const QString& entry, RecordingFlags flags)
{
    const QString code = KindCode(entry);
    std::optional<RecordingKind> expected;
    if (code == u"T ")
        expected = RecordingKind::WordText;
    else if (code == u"S ")
        expected = RecordingKind::Picture;
    else if (IsSampleCode(code))
        expected = RecordingKind::Samples;
    // An unknown code leaves nothing to compare, so it gives no note.
    if (!expected || KindWords(*expected) == KindWords(flags.kind()))
        return {};
    return QStringLiteral("the header says %1, the list entry's kind is \"%2\"").arg(KindWords(flags.kind()), code);
}

// download_ is built with picture_, which must therefore stay declared before it: members are
// built in the order of declaration and destroyed in reverse.
RecordingSync::RecordingSync(Session& session, QObject* parent)
    : QObject(parent), session_(session), list_(session), download_(session, picture_)
{
}

void RecordingSync::cancel()
{
    // A cancel between syncs has no effect; run() clears the flag at its start anyway.
    if (!running_)
        return;
    cancelled_ = true;
    download_.cancel();
}

// A closing session ends the sync just as cancel() does.
bool RecordingSync::stopped() const
{
    return cancelled_ || session_.closing();
}

QCoro::Task<SyncResult> RecordingSync::run(SyncChoice choice)
{
    SyncResult result;
    // From the list to the last recording nothing else may take the device: not the
    // automatic "Synchronize" after a reconnect, nor any other operation.
    const DeviceHold hold(session_);
    // Leaves running_ and cancelled_ alone, so that a refused second call neither ends the first
    // sync nor undoes its cancel.
    if (running_ || !hold) {
        result.list = Outcome::refused();
        co_return result;
    }
    cancelled_ = false;
    setRunning(true);
    // Tried before the list is loaded, so an unusable folder costs no exchange with the device.
    if (const auto unwritable = UnwritableFolder(choice.folder)) {
        result.list = Outcome::failed(*unwritable, NO_REPLY, Outcome::Show::Nothing);
        setRunning(false);
        co_return result;
    }
    // The hold is passed along to show that this load belongs to the operation that has the
    // device. It lives in this coroutine's frame and is released when run() ends, whichever way.
    const Outcome listed = co_await list_.load(&hold);
    result.list = listed;
    if (!result.list.success()) {
        setRunning(false);
        co_return result;
    }
    // Kept in the coroutine's frame, so the reference to an entry taken in the loop stays valid
    // across the wait for its download.
    const QStringList entries = list_.entries();
    int missing = 0;
    // A first pass over all rows just to count, so that listeners know the total before the first
    // download starts.
    for (int row = 0; row < entries.size(); ++row)
        missing += CopyInFolder(choice, row, entries.at(row)) ? 0 : 1;
    emit listLoaded(static_cast<int>(entries.size()), missing);

    int fetched = 0;
    for (int row = 0; row < entries.size() && !result.cancelled; ++row) {
        const QString& entry = entries.at(row);
        const QStringList targets = SyncTargets(choice, row, entry);
        // Checked again at its turn: a file that appeared meanwhile is not replaced.
        if (const auto copy = CopyInFolder(choice, row, entry)) {
            result.rows.push_back({row, *copy, SyncStatus::Skipped, QString(), QString()});
            emit rowFinished(result.rows.back());
            continue;
        }
        // Asked after the copy check: rows already in the folder are still reported as skipped
        // after a cancel, and the sync counts as cancelled here only when a missing row would have
        // to be fetched.
        if (stopped()) {
            result.cancelled = true;
            break;
        }
        emit rowStarted(++fetched, missing, row, targets.first());
        const SyncRow done = co_await fetch(choice, row, entry, &hold);
        result.rows.push_back(done);
        emit rowFinished(result.rows.back());
        // A download cut short by the cancel ends the sync; one that was complete
        // before the cancel took effect is simply done.
        result.cancelled = stopped() && result.rows.back().status == SyncStatus::Failed;
    }
    // With 5 rows missing and a cancel during the third download, fetched is 3 and notFetched 2;
    // the row cut short is among the failed ones. The lower bound of 0 covers files that vanished
    // after the count, which let fetched pass missing.
    if (result.cancelled)
        result.notFetched = std::max(0, missing - fetched);
    setRunning(false);
    co_return result;
}

// Choice and entry are taken by value because the coroutine uses them after it has been suspended.
// The hold is only pointed to and must outlive the call, as the one in run() does.
QCoro::Task<SyncRow> RecordingSync::fetch(SyncChoice choice, int row, QString entry, const DeviceHold* hold)
{
    DownloadChoice download;
    download.row = row;
    download.entry = entry;
    download.folder = choice.folder;
    download.decode = choice.decode;
    download.swap = choice.swap;
    download.sigmf = choice.sigmf;
    // The file goes where no other recording is: a row with part of its files gets its
    // file replaced, one whose name holds another recording gets a numbered name.
    download.place = [this, entry](const QString& designed, OutputForm form) { return placed(designed, form, entry); };
    displaced_.clear();
    // Whatever the entry says, the header may say picture: no trace of the last one.
    picture_.fillFrame(QSize(ScanPicture::kWidth, ScanPicture::kHeight));
    const Outcome outcome = co_await download_.download(download, hold);
    // The designed name, used for the line of a failed row; a successful one reports where its
    // file really went.
    const QString target = SyncTargets(choice, row, entry).first();
    if (!outcome.success()) {
        const QString why = outcome.wasRefused() ? QStringLiteral("Another device operation is running.") : outcome.text;
        co_return SyncRow{row, target, SyncStatus::Failed, why, QString()};
    }
    // Success without a saved file means the recording was drawn into picture_ and still has to be
    // written.
    SyncRow done = download_.savedFile().isEmpty()
                       ? pictureSaved(choice, row, entry)
                       : SyncRow{row, download_.savedFile(), SyncStatus::Done, QString(), QString()};
    QStringList notes;
    if (const QString disagreement = HeaderDisagreement(entry, download_.recordingFlags()); !disagreement.isEmpty())
        notes << disagreement;
    if (!displaced_.isEmpty())
        notes << QStringLiteral("saved beside %1, which holds another recording").arg(QFileInfo(displaced_).fileName());
    done.note = notes.join(QStringLiteral("; "));
    co_return done;
}

// Serves both the download, through its place callback, and pictureSaved(). A path other than the
// designed one is remembered in displaced_, from which fetch() makes the note.
QString RecordingSync::placed(const QString& designed, OutputForm form, const QString& entry)
{
    const QString path = PlaceFor(SavedRecordings::Read(QFileInfo(designed).absolutePath()), designed, form, entry);
    if (path != designed)
        displaced_ = designed;
    return path;
}

// The download drew a picture: it goes to its file, and the folder's record says so.
SyncRow RecordingSync::pictureSaved(const SyncChoice& choice, int row, const QString& entry)
{
    const QString path = placed(PictureTargetName(choice.folder, row, entry), OutputForm::Picture, entry);
    if (const auto error = SaveFolderPicture(picture_.image(), path))
        return {row, path, SyncStatus::Failed, *error, QString()};
    QString why;
    // The size is left at 0 here: RecordSaved fills it in from the file on disk.
    const SavedRecord record{entry, download_.recordingFlags().value, download_.unitsTotal(), OutputForm::Picture, 0};
    // A record that cannot be written does not fail the row, since the picture itself is saved; a
    // file without a record still counts by its name.
    if (!RecordSaved(path, record, &why))
        qCInfo(lcRecorder) << "the folder's record of" << path << "is not written:" << why;
    return {row, path, SyncStatus::Done, QString(), QString()};
}

void RecordingSync::setRunning(bool running)
{
    // Set before the signal, so that a slot asking running() gets the new state.
    running_ = running;
    emit runningChanged(running);
}

}  // namespace lyr::recorder
