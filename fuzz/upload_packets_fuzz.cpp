// The packets of an upload for files of arbitrary size, built as the upload builds
// them (a packet per 256 bytes read). Taken apart by their layout, restated here,
// they must give back the file followed by 0xFF padding only, each behind its own
// offset; the announcement must carry the size, and sizes of 2 GiB or more are
// refused.
//
// Input: four bytes for a size, one byte for how far beyond 32 bits it reaches, then
// the file's bytes, repeated up to the size. Only the packets of the first and the
// last 4 KiB are built, so sizes up to the limit and beyond cost no memory.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "recorder/UploadPackets.h"

namespace {

using lyr::fuzz::Require;
namespace recorder = lyr::recorder;

constexpr uint64_t kWindowBytes = 4 * 1024;  // four acknowledgement intervals

uint32_t Le32(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
}

// File byte `at` of a file that repeats `pattern` (zeros when it is empty).
uint8_t FileByte(std::span<const uint8_t> pattern, uint64_t at)
{
    return pattern.empty() ? 0 : pattern[at % pattern.size()];
}

void CheckAnnounce(uint64_t size)
{
    const bool allowed = recorder::UploadSizeAllowed(size);
    Require(allowed == (size < (uint64_t{1} << 31)), "sizes of 2 GiB or more are refused");
    if (!allowed)
        return;
    const auto announce = recorder::UploadAnnounce(static_cast<uint32_t>(size));
    Require(announce[0] == 0x0D && announce[1] == 0x03, "the announcement's code and sub-code");
    Require(Le32(announce.data() + 2) == size, "the announcement carries the size, little-endian");
}

// One packet taken apart: its offset, and the file bytes it carries in file order.
void CheckPacket(const std::array<uint8_t, recorder::kUploadPacketBytes>& packet, uint64_t offset, uint64_t size,
                 std::span<const uint8_t> pattern)
{
    Require(Le32(packet.data()) == offset, "a packet starts with its offset, little-endian");
    for (uint64_t i = 0; i < recorder::kUploadDataBytes; ++i) {
        const uint8_t sent = packet[4 + (i ^ 3)];
        const bool inFile = offset + i < size;
        Require(sent == (inFile ? FileByte(pattern, offset + i) : 0xFF), "file bytes in groups of four reversed, then 0xFF");
    }
}

// The packets of [from, to): built as the upload does, from the bytes read at each
// offset, and from the whole file where it is held (the first window).
void CheckPackets(uint64_t from, uint64_t to, uint64_t size, std::span<const uint8_t> pattern,
                  const std::vector<uint8_t>* wholeFile)
{
    std::array<uint8_t, recorder::kUploadDataBytes> read{};
    for (uint64_t offset = from; offset < to; offset += recorder::kUploadDataBytes) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(recorder::kUploadDataBytes, size - offset));
        for (size_t i = 0; i < count; ++i)
            read[i] = FileByte(pattern, offset + i);
        const auto packet = recorder::UploadPacketOf(static_cast<uint32_t>(offset), std::span(read).first(count));
        CheckPacket(packet, offset, size, pattern);
        if (wholeFile)
            Require(recorder::UploadPacket(*wholeFile, static_cast<uint32_t>(offset)) == packet,
                    "a packet from the whole file equals the one from the bytes read");
    }
}

// The upload's last wait: after the last packet the device is awaited when the
// packets' bytes add up to a multiple of 1024.
void CheckLastWait(uint64_t size)
{
    const uint64_t packets = (size + recorder::kUploadDataBytes - 1) / recorder::kUploadDataBytes;
    const auto end = static_cast<uint32_t>(packets * recorder::kUploadDataBytes);
    Require(recorder::AwaitsAcknowledgement(end) == (packets % 4 == 0), "the device is awaited at an even end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const uint64_t fileSize = Le32(data) | uint64_t(data[4] % 4) << 32;
    const std::span<const uint8_t> pattern(data + 5, size - 5);

    CheckAnnounce(fileSize);
    if (!recorder::UploadSizeAllowed(fileSize))
        return 0;

    const uint64_t head = std::min(fileSize, kWindowBytes);
    std::vector<uint8_t> wholeFile;
    if (fileSize <= kWindowBytes) {
        wholeFile.resize(fileSize);
        for (uint64_t i = 0; i < fileSize; ++i)
            wholeFile[i] = FileByte(pattern, i);
    }
    CheckPackets(0, head, fileSize, pattern, fileSize <= kWindowBytes ? &wholeFile : nullptr);
    const uint64_t tail = std::max(head, (fileSize > kWindowBytes ? fileSize - kWindowBytes : 0) & ~uint64_t{0xFF});
    CheckPackets(tail, fileSize, fileSize, pattern, nullptr);
    // An offset past the end of what a file holds gives padding only.
    if (fileSize <= kWindowBytes)
        CheckPacket(recorder::UploadPacket(wholeFile, static_cast<uint32_t>(fileSize + 256 - fileSize % 256)),
                    fileSize + 256 - fileSize % 256, fileSize, pattern);
    CheckLastWait(fileSize);
    return 0;
}
