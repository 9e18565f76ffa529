#pragma once
// The offline decode of a raw copy (.HEX: a recording's 4096-byte blocks as they were
// received) into exactly the file a decoded download with the same header flags
// writes. The flags come from the caller or from the copy's sidecar (NAME.HEX.json),
// which is believed only when it describes a copy of this size. A word file's raw
// copy already holds its text (its words were turned around as they arrived), so its
// bytes are written as they are. Pictures are refused: a decoded picture is drawn,
// not written. Shared by `lyrctl decode` and the window's "Decode Raw File...", so
// both give the same files and the same refusals.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "recorder/RawSidecar.h"

namespace lyr::recorder {

// Why recordings with these header flags cannot be decoded offline; empty for the
// kinds that can. `what` names where the flags came from, e.g. "flags 0x20".
QString OfflineDecodeRefusal(uint8_t flags, const QString& what);

// What the raw copy is: from `flags` when given, else from its sidecar. Nothing, with
// the reason in `why`, when the copy cannot be read, is no whole number of blocks, or
// the sidecar is missing, unreadable, of another copy or of a picture.
std::optional<RawCopyFacts> InspectRawCopy(const QString& rawCopy, std::optional<uint8_t> flags, QString& why);

// Told the percentage decoded so far, now and then; returning false cancels.
using DecodeProgress = std::function<bool(int percent)>;

struct RawDecodeResult {
    bool ok = false;
    bool cancelled = false;
    QString error;  // why it failed; empty on success and on cancel
};

// Writes `target` from the raw copy as a decoded download (with "Swap L/R" as `swap`)
// would. The target appears only once it is complete: a failure or a cancel leaves
// whatever was there before. A copy that changed size since it was inspected is
// refused.
RawDecodeResult DecodeRawCopy(const QString& rawCopy, const RawCopyFacts& facts, const QString& target, bool swap,
                              const DecodeProgress& progress = {});

}  // namespace lyr::recorder
