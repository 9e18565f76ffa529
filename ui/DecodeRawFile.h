#pragma once
// File > "Decode Raw File..." on the "Recorder" page: a raw copy (.HEX) chosen by
// the user becomes, beside it, the file a decoded download would have written, with
// the header flags from the copy's sidecar (NAME.HEX.json). A copy without one is
// refused: a guessed flags byte gives a plausible but wrong recording. The decode runs
// on a worker thread behind a progress dialog with "Cancel"; its end is shown as an
// operation's end is.

#include <QCoroTask>
#include <QString>
#include <cstdint>

#include "ui/PageBinder.h"

namespace lyr {

// The decoded file's name for a raw copy with these header flags: the copy's name with
// the extension a decoded download gives what it writes (".WAV" for sample
// recordings, ".TXT" for a word file).
QString DecodedNameOf(const QString& rawCopy, uint8_t headerFlags);

// Asks for the raw copy and starts the decode; ends once it runs. `swap`: "Swap L/R".
QCoro::Task<> DecodeRawFile(WindowParts parts, bool swap);

}  // namespace lyr
