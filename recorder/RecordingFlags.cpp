#include "recorder/RecordingFlags.h"
