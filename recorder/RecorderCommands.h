#pragma once
// The recorder's commands: CMD_RECORDER followed by a sub-code (the upload
// announcement with its size is in UploadPackets.h). NextRequest, the single byte 0,
// asks for the next list entry or the next sixteen data blocks. Header-only, so the
// simulator reads commands with the same numbers.

#include <array>
#include <cstdint>

#include "link/Protocol.h"

namespace lyr::recorder {

inline constexpr uint8_t kListSubCode = 0x01;
inline constexpr uint8_t kFileSubCode = 0x02;
inline constexpr uint8_t kUploadSubCode = 0x03;

constexpr std::array<uint8_t, 2> ListRequest()
{
    return {CMD_RECORDER, kListSubCode};
}

// Recording `row` of the list, counted from 0; the device takes one byte.
constexpr std::array<uint8_t, 3> FileRequest(uint8_t row)
{
    return {CMD_RECORDER, kFileSubCode, row};
}

}  // namespace lyr::recorder
