/*
 * Defines the logging category for memory messages, with info as its default threshold.
 */
#include "memory/MemoryLog.h"

namespace lyr {

Q_LOGGING_CATEGORY(lcMemory, "lyr.memory", QtInfoMsg)

}  // namespace lyr
