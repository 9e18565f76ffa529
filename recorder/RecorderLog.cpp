/*
 * Defines the recorder's log category; its debug messages are off by default.
 */
#include "recorder/RecorderLog.h"

namespace lyr {

Q_LOGGING_CATEGORY(lcRecorder, "lyr.recorder", QtInfoMsg)

}  // namespace lyr
