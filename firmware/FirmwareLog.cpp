/*
 * Defines the firmware code's logging category, whose debug messages are off by default.
 */
#include "firmware/FirmwareLog.h"

namespace lyr {

Q_LOGGING_CATEGORY(lcFirmware, "lyr.firmware", QtInfoMsg)

}  // namespace lyr
