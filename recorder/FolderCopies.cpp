/*
 * Decides from the folder's record and the raw sidecars which file holds which recording.
 * RecordedCopy goes from an entry to a finished file, RecordedEntry from a file back to its entry,
 * and PlaceFor uses the latter to walk the numbered names until one can be used. Both searches
 * count a file and its companions as one unit. Nothing is written or reserved here, so an answer
 * holds only while the folder stays as it is.
 */
#include "recorder/FolderCopies.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "recorder/ListEntry.h"
#include "recorder/RawSidecar.h"
#include "recorder/SigmfMeta.h"

namespace lyr::recorder {

namespace {

// Far more than a folder ever needs; past it the last name is taken.
constexpr int kMostNumbers = 10000;

const QString kSigmfData = QStringLiteral(".sigmf-data");

// A name taken by anything, a link to nowhere included.
bool Taken(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone, so the link itself is asked
    // about too.
    return info.exists() || info.isSymLink();
}

bool IsRawCopy(const QString& path)
{
    return path.endsWith(QStringLiteral(".HEX"));
}

bool Complete(const QString& path, const SavedRecord& record)
{
    const QFileInfo file(path);
    if (!file.isFile() || static_cast<uint64_t>(file.size()) != record.bytes)
        return false;
    const QStringList companions = CompanionFiles(path, record.form);
    // Companions are checked for presence only, not content; for a form without companions the
    // list is empty and all_of is true.
    return std::all_of(companions.begin(), companions.end(), [](const QString& companion) {
        return QFileInfo(companion).isFile();
    });
}

}  // namespace

QString NumberedName(const QString& designed, int number)
{
    if (number <= 1)
        return designed;
    const QString suffix = QStringLiteral("_%1").arg(number);
    if (designed.endsWith(kSigmfData))
        return designed.chopped(kSigmfData.size()) + suffix + kSigmfData;
    const qsizetype nameStart = std::max(designed.lastIndexOf(u'/'), designed.lastIndexOf(QDir::separator())) + 1;
    const qsizetype dot = designed.lastIndexOf(u'.');
    // A dot in a folder name, or one that starts the file name, begins no extension: /rec.d/NAME
    // becomes /rec.d/NAME_2, not /rec_2.d/NAME.
    if (dot <= nameStart)
        return designed + suffix;
    return designed.left(dot) + suffix + designed.mid(dot);
}

QStringList CompanionFiles(const QString& path, OutputForm form)
{
    switch (form) {
    case OutputForm::Raw: return {RawSidecarName(path)};
    case OutputForm::Sigmf: return {SigmfMetaName(path)};
    case OutputForm::Picture:
    case OutputForm::Words:
    case OutputForm::Wav:
    case OutputForm::Samples: break;
    }
    return {};
}

OutputForm ExpectedForm(const QString& entry, bool decode, bool sigmf)
{
    const QString kind = KindCode(entry);
    if (!decode)
        return OutputForm::Raw;
    if (kind == u"T ")
        return OutputForm::Words;
    if (kind == u"S ")
        return OutputForm::Picture;
    return sigmf ? OutputForm::Sigmf : OutputForm::Wav;
}

std::optional<QString> RecordedEntry(const SavedRecordings& saved, const QString& path)
{
    if (const SavedRecord* record = saved.find(QFileInfo(path).fileName()))
        return record->entry;
    if (!IsRawCopy(path))
        return std::nullopt;
    QString why;
    const auto facts = ReadRawSidecar(RawSidecarName(path), why);
    if (!facts)
        return std::nullopt;
    return facts->entry;
}

std::optional<QString> RecordedCopy(const SavedRecordings& saved, const QString& folder, const QString& entry,
                                    bool decode, bool sigmf)
{
    const QDir dir(folder);
    for (const auto& [name, record] : saved.records()) {
        // The form is worked out again from the saved header flags and the present options, so a
        // copy saved in another form does not count.
        if (record.entry != entry || OutputFormOf(RecordingFlags{record.headerFlags}, decode, sigmf) != record.form)
            continue;
        const QString path = dir.filePath(name);
        if (Complete(path, record))
            return path;
    }
    return std::nullopt;
}

QString PlaceFor(const SavedRecordings& saved, const QString& designed, OutputForm form, const QString& entry)
{
    QString candidate = designed;
    for (int number = 1; number <= kMostNumbers; ++number) {
        candidate = NumberedName(designed, number);
        QStringList files = CompanionFiles(candidate, form);
        files.prepend(candidate);
        // A leftover companion blocks a name too: with no NAME.HEX on disk or in the record, but a
        // NAME.HEX.json naming another entry, the search moves on to NAME_2.HEX.
        if (std::none_of(files.begin(), files.end(), Taken))
            return candidate;
        const std::optional<QString> holds = RecordedEntry(saved, candidate);
        if (!holds || *holds == entry)
            return candidate;
    }
    return candidate;
}

}  // namespace lyr::recorder
