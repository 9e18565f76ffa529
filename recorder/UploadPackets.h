#pragma once
// The bytes of an upload to the device's recording store: an announcement with the
// file size, then packets of 256 file bytes, each behind its offset. The device
// answers the announcement and every further 1024 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lyr::recorder {

inline constexpr size_t kUploadAnnounceBytes = 6;
inline constexpr size_t kUploadDataBytes = 256;
inline constexpr size_t kUploadPacketBytes = 4 + kUploadDataBytes;
inline constexpr uint32_t kUploadAckInterval = 1024;
// The announced size is read as a signed 32-bit number: larger files are refused.
inline constexpr uint64_t kMaxUploadBytes = (uint64_t{1} << 31) - 1;

bool UploadSizeAllowed(uint64_t fileBytes);

// 0x0D, 0x03, then the size, little-endian.
std::array<uint8_t, kUploadAnnounceBytes> UploadAnnounce(uint32_t fileBytes);

// The offset, little-endian, then file bytes offset..offset+255 with file byte
// offset + i at data position i XOR 3; data positions past the file's end are 0xFF.
std::array<uint8_t, kUploadPacketBytes> UploadPacket(std::span<const uint8_t> file, uint32_t offset);

// The same packet from the file bytes it carries (at most 256; fewer at the end of
// the file), for an upload that reads the file packet by packet.
std::array<uint8_t, kUploadPacketBytes> UploadPacketOf(uint32_t offset, std::span<const uint8_t> data);

// The upload waits for the device's answer before the packet at `offset`, and at
// the end when offset has reached a file size that is a multiple of 1024.
constexpr bool AwaitsAcknowledgement(uint32_t offset)
{
    return offset % kUploadAckInterval == 0;
}

}  // namespace lyr::recorder
