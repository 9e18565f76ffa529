#pragma once
// The local file a download is saved to: folder, the platform's separator, "File",
// the list row counted from 1, "_", a rate prefix for sample kinds, then the
// frequency digits, "Hz" and an extension.
//
// The entry text comes from the device, so only the digits of its frequency field go
// into the name: no other character can move the file out of the folder or hide a
// separator.

#include <QString>

namespace lyr::recorder {

// "327680Spls_" for "B3", "163840Spls_" for "B2", "81920Spls_" for "B1",
// "40960Spls_" for "A ", nothing for any other kind.
QString RatePrefix(const QString& kindCode);

// The digits of the entry's frequency field, everything else dropped.
QString FrequencyDigits(const QString& entry);

// ".TXT" for a text entry ("T ") and ".WAV" for every other kind when decoding
// (".sigmf-data" when decoded samples go out as a SigMF recording), ".HEX" for a raw
// copy.
QString TargetExtension(const QString& kindCode, bool decode, bool sigmf = false);

// A picture that is decoded is drawn, not saved: its name stops after the "_".
bool DrawsInsteadOfSaving(const QString& kindCode, bool decode);

// Folder, separator, "File" + (row + 1) + "_" + rate prefix.
QString TargetNameStem(const QString& folder, int row, const QString& entry);

// The stem followed by the frequency digits, "Hz" and the extension.
QString FullTargetName(const QString& folder, int row, const QString& entry, bool decode, bool sigmf = false);

// The name a download uses: the stem alone when DrawsInsteadOfSaving(), the full
// name otherwise.
QString TargetName(const QString& folder, int row, const QString& entry, bool decode, bool sigmf = false);

}  // namespace lyr::recorder
