/*
 * Builds the scan request from an area, low byte first.
 */
#include "display/ScanCommand.h"

#include "link/Protocol.h"

namespace lyr {

namespace {
// Keeps the low 16 bits: 800 (0x0320) becomes 0x20, 0x03.
void PutLe16(uint8_t* at, int value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
}  // namespace

std::array<uint8_t, kScanCommandBytes> ScanDisplayCommand(const ScanRect& area)
{
    // Zeroed because the last byte is not assigned below.
    std::array<uint8_t, kScanCommandBytes> command{};
    command[0] = CMD_SCAN_DISPLAY;
    PutLe16(&command[1], area.x);
    PutLe16(&command[3], area.y);
    PutLe16(&command[5], area.w);
    PutLe16(&command[7], area.h);
    return command;
}

}  // namespace lyr
