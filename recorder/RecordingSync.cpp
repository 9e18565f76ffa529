#include "recorder/RecordingSync.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "display/PictureFile.h"
#include "link/DeviceHold.h"
#include "link/Session.h"
#include "recorder/ListEntry.h"
#include "recorder/RawSidecar.h"
#include "recorder/SigmfMeta.h"
#include "recorder/TargetName.h"

namespace lyr::recorder {

namespace {

bool IsSampleKind(const QString& kindCode)
{
    return kindCode != u"S " && kindCode != u"T ";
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
    QString line = QStringLiteral("%1\t%2\t%3").arg(row.row).arg(QDir::toNativeSeparators(row.path),
                                                                   QLatin1String(StatusWord(row.status)));
    if (row.status == SyncStatus::Failed)
        line += QStringLiteral(": ") + row.text;
    return line;
}

QString SyncSummary(const SyncResult& result)
{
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
    if (DrawsInsteadOfSaving(kind, choice.decode))
        return {PictureTargetName(choice.folder, row, entry)};
    const QString target = FullTargetName(choice.folder, row, entry, choice.decode, choice.sigmf);
    if (!choice.decode)
        return {target, RawSidecarName(target)};
    if (choice.sigmf && IsSampleKind(kind))
        return {target, SigmfMetaName(target)};
    return {target};
}

bool AllPresent(const QStringList& files)
{
    return std::all_of(files.begin(), files.end(), [](const QString& file) { return QFileInfo(file).isFile(); });
}

RecordingSync::RecordingSync(Session& session, QObject* parent)
    : QObject(parent), session_(session), list_(session), download_(session, picture_)
{
}

void RecordingSync::cancel()
{
    if (!running_)
        return;
    cancelled_ = true;
    download_.cancel();
}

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
    if (running_ || !hold) {
        result.list = Outcome::refused();
        co_return result;
    }
    cancelled_ = false;
    setRunning(true);
    const Outcome listed = co_await list_.load(&hold);
    result.list = listed;
    if (!result.list.success()) {
        setRunning(false);
        co_return result;
    }
    const QStringList entries = list_.entries();
    int missing = 0;
    for (int row = 0; row < entries.size(); ++row)
        missing += AllPresent(SyncTargets(choice, row, entries.at(row))) ? 0 : 1;
    emit listLoaded(static_cast<int>(entries.size()), missing);

    int fetched = 0;
    for (int row = 0; row < entries.size() && !result.cancelled; ++row) {
        const QString& entry = entries.at(row);
        const QStringList targets = SyncTargets(choice, row, entry);
        // Checked again at its turn: a file that appeared meanwhile is not replaced.
        if (AllPresent(targets)) {
            result.rows.push_back({row, targets.first(), SyncStatus::Skipped, QString()});
            emit rowFinished(result.rows.back());
            continue;
        }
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
    if (result.cancelled)
        result.notFetched = std::max(0, missing - fetched);
    setRunning(false);
    co_return result;
}

QCoro::Task<SyncRow> RecordingSync::fetch(SyncChoice choice, int row, QString entry, const DeviceHold* hold)
{
    DownloadChoice download{row, entry, choice.folder, choice.decode, choice.swap, choice.sigmf};
    // Only a row with part of its files gets here with its file there.
    download.replaceExisting = true;
    const bool drawn = DrawsInsteadOfSaving(KindCode(entry), choice.decode);
    if (drawn)
        picture_.fillFrame(QSize(ScanPicture::kWidth, ScanPicture::kHeight));  // no trace of the last picture
    const Outcome outcome = co_await download_.download(download, hold);
    const QString target = SyncTargets(choice, row, entry).first();
    if (!outcome.success()) {
        const QString why = outcome.wasRefused() ? QStringLiteral("Another device operation is running.") : outcome.text;
        co_return SyncRow{row, target, SyncStatus::Failed, why};
    }
    if (download_.savedFile().isEmpty())
        co_return pictureSaved(choice, row, entry);
    co_return SyncRow{row, download_.savedFile(), SyncStatus::Done, QString()};
}

// The download drew a picture: it goes to its file.
SyncRow RecordingSync::pictureSaved(const SyncChoice& choice, int row, const QString& entry)
{
    const QString path = PictureTargetName(choice.folder, row, entry);
    if (const auto error = SavePicture(picture_.image(), path))
        return {row, path, SyncStatus::Failed, *error};
    return {row, path, SyncStatus::Done, QString()};
}

void RecordingSync::setRunning(bool running)
{
    running_ = running;
    emit runningChanged(running);
}

}  // namespace lyr::recorder
