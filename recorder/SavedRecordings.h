#pragma once
// Which recording each file in a folder holds, kept in one small file in that folder,
// .lyr71-recordings.json: for every file a download saved there, the list entry it
// came from, the header's flags and UnitsTotal, the form it was written in and its
// size. Recordings are named by their row, and rows move when the device's list
// changes; this is what tells a file of another recording from the one a row now
// shows. The file is replaced as a whole (a temporary file renamed over it), so a
// reader sees the old list or the new one, never half of one.
//
// One file for the folder rather than a note inside each output: WAV, text and
// bitmap files have no place for it, and a sync reads it once for all rows.

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "recorder/RecordingOutput.h"

namespace lyr::recorder {

struct SavedRecord {
    QString entry;  // the list entry's text: number, kind, time, frequency
    uint8_t headerFlags = 0;
    uint64_t unitsTotal = 0;  // as the header announced it
    OutputForm form = OutputForm::Wav;
    uint64_t bytes = 0;  // the file's size when it was saved
};

class SavedRecordings {
public:
    // .lyr71-recordings.json in `folder`.
    static QString FileIn(const QString& folder);

    // What the folder's record says; empty when there is none or it cannot be read
    // (then every file counts as one without a record).
    static SavedRecordings Read(const QString& folder);

    // The record of file `fileName` (a name in the folder, no path).
    const SavedRecord* find(const QString& fileName) const;
    const std::map<QString, SavedRecord>& records() const { return records_; }

    void set(const QString& fileName, const SavedRecord& record) { records_[fileName] = record; }
    // Drops the records of files no longer in `folder`.
    void forgetMissing(const QString& folder);
    // Writes the record into `folder`; false with the system's reason in `why`.
    bool write(const QString& folder, QString* why = nullptr) const;

private:
    std::map<QString, SavedRecord> records_;
};

// Adds the record of the file at `path` (its size taken now) to its folder's record.
// False, with the reason in `why`, when the record could not be written; the file
// then counts as one copied by other means.
bool RecordSaved(const QString& path, SavedRecord record, QString* why = nullptr);

}  // namespace lyr::recorder
