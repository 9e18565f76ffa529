#pragma once
// Which file of a folder holds which recording, for "Download All New": whether a row
// of the list is already there, and where a recording goes when its designed name
// holds another one.
//
// What a file holds is read from the folder's record (SavedRecordings), and for a raw
// copy with no record there from its sidecar, which names the list entry as well. A
// file with neither was copied by other means: it counts as the recording its name
// says, as a folder of earlier copies always did.

#include <QString>
#include <QStringList>
#include <optional>

#include "recorder/RecordingOutput.h"
#include "recorder/SavedRecordings.h"

namespace lyr::recorder {

// The designed name itself for 1, else with "_NUMBER" before the extension:
// NAME.WAV, NAME_2.WAV, ...; NAME_2.sigmf-data for a SigMF recording.
QString NumberedName(const QString& designed, int number);

// The files that belong with a file of this form: a raw copy's sidecar, a SigMF
// recording's metadata.
QStringList CompanionFiles(const QString& path, OutputForm form);

// The form a download is expected to write, judged from the list entry's kind before
// the header says.
OutputForm ExpectedForm(const QString& entry, bool decode, bool sigmf);

// The list entry the file at `path` is known to hold; nothing when no record says.
std::optional<QString> RecordedEntry(const SavedRecordings& saved, const QString& path);

// A complete copy of the recording `entry` that a download with these options would
// have written (every file there, the file of the size it was saved with): its path.
std::optional<QString> RecordedCopy(const SavedRecordings& saved, const QString& folder, const QString& entry,
                                    bool decode, bool sigmf);

// Where a recording of `entry` in `form` is saved: the first of the designed name and
// its numbered forms that holds nothing, or this same recording (a part of it), or
// files no record speaks for.
QString PlaceFor(const SavedRecordings& saved, const QString& designed, OutputForm form, const QString& entry);

}  // namespace lyr::recorder
