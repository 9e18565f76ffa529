/*
 * Cuts a firmware file into the numbered packets of its kind and builds the start command and name
 * header that go with them. PacketBuilder owns the file bytes, and next() picks the packet form
 * from the kind and the sequence counter. Two counters drive everything: sequenceCounter_ numbers
 * the groups, and bytesSent_ marks the file position and decides when the run is finished. Since
 * bytesSent_ grows by whole packets, it can end above the file size.
 */
#include "firmware/FirmwarePackets.h"

#include "link/Protocol.h"

#include <algorithm>

namespace lyr {
namespace {

constexpr int kNamePackets = 3;
constexpr size_t kNameBytesPerPacket = 4;
constexpr int kApplicationGroups = 64;
constexpr int kApplicationGroupBytes = 4;
constexpr int64_t kApplicationStep = 256;
constexpr int64_t kLanDriverStep = 256;
constexpr int64_t kModuleStep = 1435;
constexpr uint8_t kPadding = 0xFF;
constexpr uint8_t kModulePacketMark = 23;
// Counter values, exclusive, between which a packet puts "Bytes sent:" back.
constexpr int64_t kApplicationCaptionAfter = 64;  // the second data packet
constexpr int64_t kCaptionAfter = 1;
constexpr int64_t kCaptionCounterLimit = 120;

// The lowest byte goes first: 0x00012345 is appended as 45 23 01 00.
void AppendLittleEndian(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

uint8_t SequenceByte(int64_t counter)
{
    // The low seven bits wrap while bit 7 stays set: counter 1 gives 129, 127 gives 255 and 128
    // gives 128 again.
    return static_cast<uint8_t>((counter & 0x7F) | 0x80);
}

std::vector<uint8_t> BuildStartCommand(FirmwareKind kind, uint32_t fileSize)
{
    std::vector<uint8_t> command;
    switch (kind) {
    case FirmwareKind::Application: command = {CMD_FW_APP_START}; break;
    case FirmwareKind::LanDriver: command = {CMD_FW_LAN_START}; break;
    case FirmwareKind::Module: command = {CMD_FW_MODULE_START, 13, 179, 1, 9}; break;
    case FirmwareKind::None: return {};
    }
    AppendLittleEndian(command, fileSize);
    return command;
}

std::array<uint8_t, 12> MakeNameHeader(std::string_view ansiName)
{
    std::array<uint8_t, 12> header{};
    // Longer names are cut to ten characters, which leaves no zero after them, so the header is
    // not a terminated string.
    const size_t count = std::min<size_t>(ansiName.size(), header.size() - 2);
    std::copy_n(ansiName.begin(), count, header.begin() + 2);
    return header;
}

PacketBuilder::PacketBuilder(FirmwareKind kind, std::vector<uint8_t> file,
                             const std::array<uint8_t, 12>& nameHeader)
    : kind_(kind), file_(std::move(file)), nameHeader_(nameHeader)
{
}

std::vector<uint8_t> PacketBuilder::next()
{
    // Cleared on each call, so the flag describes this packet alone; name packets and the empty
    // result leave it false.
    restoresLabel_ = false;
    // Tested before the kind is looked at, so an empty application file yields no name packets
    // either.
    if (finished())
        return {};
    switch (kind_) {
    case FirmwareKind::Application:
        // Counter values 1 to 3 select the name packets. These leave bytesSent_ at 0, so they
        // cannot finish a file that has content.
        return sequenceCounter_ <= kNamePackets ? nextApplicationNamePacket()
                                                : nextApplicationDataPacket();
    case FirmwareKind::LanDriver: return nextLanDriverPacket();
    case FirmwareKind::Module: return nextModulePacket();
    case FirmwareKind::None: break;
    }
    return {};
}

std::vector<uint8_t> PacketBuilder::nextApplicationNamePacket()
{
    std::vector<uint8_t> packet;
    packet.reserve(1 + kNameBytesPerPacket);
    packet.push_back(SequenceByte(sequenceCounter_));
    // The counter starts at 1, so the three packets take header bytes 0..3, 4..7 and 8..11. The
    // first one therefore carries the two zeros and the first two name characters.
    const size_t first = static_cast<size_t>(sequenceCounter_ - 1) * kNameBytesPerPacket;
    for (size_t i = 0; i < kNameBytesPerPacket; ++i)
        packet.push_back(nameHeader_[first + i]);
    ++sequenceCounter_;
    return packet;
}

std::vector<uint8_t> PacketBuilder::nextApplicationDataPacket()
{
    // Tested before the groups advance the counter. The data packets start at 4, 68, 132 and so
    // on, so only the second one falls inside the window.
    restoresLabel_ = captionWindowHolds(sequenceCounter_, kApplicationCaptionAfter);
    std::vector<uint8_t> packet;
    packet.reserve(kApplicationGroups * (1 + kApplicationGroupBytes));
    // Each group is a sequence byte and four file bytes, so a packet is always 320 bytes long and
    // carries 256 bytes of the file.
    for (int group = 0; group < kApplicationGroups; ++group) {
        packet.push_back(SequenceByte(sequenceCounter_++));
        for (int i = 0; i < kApplicationGroupBytes; ++i)
            packet.push_back(fileByteOrPadding(bytesSent_ + group * kApplicationGroupBytes + i));
    }
    // Moved only after the loop, because the offsets of all 64 groups are counted from the
    // packet's start.
    bytesSent_ += kApplicationStep;
    return packet;
}

std::vector<uint8_t> PacketBuilder::nextLanDriverPacket()
{
    // The first packet has counter 1 and stays outside the window; the second is the first to
    // restore the caption.
    restoresLabel_ = captionWindowHolds(sequenceCounter_, kCaptionAfter);
    std::vector<uint8_t> packet{SequenceByte(sequenceCounter_++)};
    appendFileBytes(packet, kLanDriverStep);
    bytesSent_ += kLanDriverStep;
    return packet;
}

std::vector<uint8_t> PacketBuilder::nextModulePacket()
{
    // The counter moves before use here, so the first module packet carries 130.
    ++sequenceCounter_;
    // The counter is already 2 for the first packet, so here the caption comes back at once.
    restoresLabel_ = captionWindowHolds(sequenceCounter_, kCaptionAfter);
    std::vector<uint8_t> packet{kModulePacketMark, SequenceByte(sequenceCounter_)};
    appendFileBytes(packet, kModuleStep);
    bytesSent_ += kModuleStep;
    return packet;
}

uint8_t PacketBuilder::fileByteOrPadding(int64_t offset) const
{
    return offset < fileSize() ? file_[static_cast<size_t>(offset)] : kPadding;
}

void PacketBuilder::appendFileBytes(std::vector<uint8_t>& packet, int64_t count) const
{
    packet.reserve(packet.size() + static_cast<size_t>(count));
    // Always appends the full count: a 300-byte LAN driver file goes out as two 256-byte blocks,
    // the second holding 44 file bytes and 212 bytes of padding.
    for (int64_t i = 0; i < count; ++i)
        packet.push_back(fileByteOrPadding(bytesSent_ + i));
}

bool PacketBuilder::captionWindowHolds(int64_t counter, int64_t after)
{
    // Clearing is over by then; the upper bound keeps the caption from being re-set
    // with every packet of a long file.
    return counter > after && counter < kCaptionCounterLimit;
}

}  // namespace lyr
