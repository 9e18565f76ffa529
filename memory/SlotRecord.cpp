#include "memory/SlotRecord.h"
