/*
 * Lays out the messages of an upload: the announcement with the file's size, and data packets of
 * fixed length. UploadPacket() cuts its piece out of a whole file and leaves the layout to
 * UploadPacketOf().
 */
#include "recorder/UploadPackets.h"

#include <algorithm>

#include "recorder/RecorderCommands.h"

namespace lyr::recorder {

namespace {
constexpr uint8_t kPadding = 0xFF;

template <size_t N>
void PutLe32(std::array<uint8_t, N>& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

bool UploadSizeAllowed(uint64_t fileBytes)
{
    return fileBytes <= kMaxUploadBytes;
}

std::array<uint8_t, kUploadAnnounceBytes> UploadAnnounce(uint32_t fileBytes)
{
    std::array<uint8_t, kUploadAnnounceBytes> command{CMD_RECORDER, kUploadSubCode};
    PutLe32(command, 2, fileBytes);
    return command;
}

std::array<uint8_t, kUploadPacketBytes> UploadPacket(std::span<const uint8_t> file, uint32_t offset)
{
    // An offset at or past the end is pulled back to it, as subspan() must not start beyond the
    // file; the packet then holds padding only.
    const size_t from = std::min<size_t>(offset, file.size());
    return UploadPacketOf(offset, file.subspan(from, std::min(kUploadDataBytes, file.size() - from)));
}

std::array<uint8_t, kUploadPacketBytes> UploadPacketOf(uint32_t offset, std::span<const uint8_t> data)
{
    std::array<uint8_t, kUploadPacketBytes> packet{};
    PutLe32(packet, 0, offset);
    // i XOR 3 reverses each group of four: file byte 0 goes to packet[7], byte 3 to packet[4].
    // Padding follows the same order, so a single last byte stands behind three 0xFF.
    for (size_t i = 0; i < kUploadDataBytes; ++i)
        packet[4 + (i ^ 3)] = i < data.size() ? data[i] : kPadding;
    return packet;
}

}  // namespace lyr::recorder
