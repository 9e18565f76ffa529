#pragma once
// The bytes of a firmware update: the start command that announces it and the numbered
// packets that carry the file. Each packet starts a group with a sequence byte; the
// device relies on the exact sizes and the 0xFF padding after the file's end.

#include "firmware/FirmwareNames.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lyr {

// (counter mod 128) + 128: bit 7 marks the byte as a sequence byte.
uint8_t SequenceByte(int64_t counter);

// {12 | 9 | 23,13,179,1,9} followed by the size, little-endian; empty for None.
std::vector<uint8_t> BuildStartCommand(FirmwareKind kind, uint32_t fileSize);

// Two zero bytes, then the first ten characters of the name (zero-filled when shorter).
std::array<uint8_t, 12> MakeNameHeader(std::string_view ansiName);

// Cuts one file into the packets of its kind, one per next(). The device answers each
// packet before the next one is built.
class PacketBuilder {
public:
    PacketBuilder(FirmwareKind kind, std::vector<uint8_t> file,
                  const std::array<uint8_t, 12>& nameHeader);

    // Every file byte has been covered by a data packet (at once for an empty file or
    // for no kind, so a caller's send loop always ends).
    bool finished() const { return kind_ == FirmwareKind::None || bytesSent_ >= fileSize(); }
    int64_t bytesSent() const { return bytesSent_; }
    int64_t fileSize() const { return static_cast<int64_t>(file_.size()); }

    // The next packet; empty once finished(), which is the write that closes the run.
    std::vector<uint8_t> next();

    // Whether the progress caption goes back from "Clearing memory:" to "Bytes sent:"
    // with the packet next() has just built.
    bool restoresBytesSentLabel() const { return restoresLabel_; }

private:
    std::vector<uint8_t> nextApplicationNamePacket();
    std::vector<uint8_t> nextApplicationDataPacket();
    std::vector<uint8_t> nextLanDriverPacket();
    std::vector<uint8_t> nextModulePacket();
    // The file byte at offset, or 0xFF past the file's end.
    uint8_t fileByteOrPadding(int64_t offset) const;
    void appendFileBytes(std::vector<uint8_t>& packet, int64_t count) const;
    static bool captionWindowHolds(int64_t counter, int64_t after);

    FirmwareKind kind_;
    std::vector<uint8_t> file_;
    std::array<uint8_t, 12> nameHeader_;
    int64_t sequenceCounter_ = 1;
    int64_t bytesSent_ = 0;
    bool restoresLabel_ = false;
};

}  // namespace lyr
