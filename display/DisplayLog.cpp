/*
 * Defines the display log category, with info messages enabled by default.
 */
#include "display/DisplayLog.h"

namespace lyr {

Q_LOGGING_CATEGORY(lcDisplay, "lyr.display", QtInfoMsg)

}  // namespace lyr
