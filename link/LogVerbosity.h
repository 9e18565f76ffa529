#pragma once
// How much every log category of the program writes ("lyr.link", "lyr.firmware",
// "lyr.display", "lyr.memory", "lyr.recorder", and any later "lyr.*"): lyrctl's
// quiet default, -v and -vv. The rules match categories by their "lyr." prefix, so a
// feature's new category needs no entry here. QT_LOGGING_RULES, when set, still has
// the last word.

namespace lyr {

enum class LogVerbosity {
    Quiet,  // nothing
    Info,   // what each operation does: start, end with its end text, counts, files
    Debug,  // and every block, slot, column, packet, command and frame
};

void SetLogVerbosity(LogVerbosity verbosity);

}  // namespace lyr
