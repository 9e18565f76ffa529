#pragma once
// The text shown in EWLANDevice after a version reply. The firmware checks later read
// single characters of it by position, so its layout must not drift.

#include <cstdint>
#include <string>

namespace lyr {

// firstWord: bits 8-15 the LAN driver version. secondWord: bits 0-15 the device value,
// bits 16-31 the installed software version as a signed 16-bit number.
// (0x0312, 0x000A0001) gives "LAN V03; LYR0001 V00A".
std::string BuildVersionText(uint32_t firstWord, uint32_t secondWord);

}  // namespace lyr
