// PacketBuilder on arbitrary files: the first byte picks the kind, the rest is the
// file. Every packet is taken apart by the layouts restated here; the file put back
// together from them must be the input followed by 0xFF padding only, and every
// sequence byte must follow its kind's counter.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "firmware/FirmwarePackets.h"
#include "fuzz/FuzzCheck.h"

namespace {

using lyr::FirmwareKind;
using lyr::fuzz::Require;

// At this cap the application and LAN driver kinds need 256 data packets and so run the counter
// past 127, where the sequence byte wraps; the module kind needs 46 and stays below it.
constexpr size_t kLargestFile = 64 * 1024;
constexpr uint8_t kPadding = 0xFF;
constexpr size_t kNamePackets = 3;
constexpr size_t kNameBytesPerPacket = 4;
constexpr size_t kApplicationGroups = 64;
constexpr size_t kApplicationGroupBytes = 4;
constexpr uint8_t kModuleMark = 23;
constexpr int64_t kCaptionCounterLimit = 120;

constexpr FirmwareKind kKinds[] = {FirmwareKind::None, FirmwareKind::Application,
                                   FirmwareKind::LanDriver, FirmwareKind::Module};

// The top bit is set in every sequence byte and the low seven bits count: 1 gives 129, 127 gives
// 255, and 128 wraps to 128.
uint8_t ExpectedSequenceByte(int64_t counter) { return static_cast<uint8_t>(counter % 128 + 128); }

// How one kind lays out its data packets.
struct Layout {
    // Counts only bytes taken from the file or its padding; packetBytes adds the sequence bytes
    // and the module's mark.
    size_t fileBytesPerPacket;
    size_t packetBytes;
    int64_t firstDataCounter;  // counter of the first data packet's first sequence byte
};

Layout LayoutOf(FirmwareKind kind)
{
    switch (kind) {
    case FirmwareKind::Application:
        // Each group of 4 file bytes has its own sequence byte in front, so 256 file bytes travel
        // in 320. The name packets use up counters 1 to 3, which leaves 4 for the first group.
        return {kApplicationGroups * kApplicationGroupBytes,
                kApplicationGroups * (1 + kApplicationGroupBytes), int64_t(kNamePackets) + 1};
    case FirmwareKind::LanDriver: return {256, 257, 1};
    case FirmwareKind::Module: return {1435, 1437, 2};  // the counter moves before its first use
    case FirmwareKind::None: break;
    }
    return {0, 0, 0};
}

// The counter a data packet's caption check sees, and whether "Bytes sent:" comes
// back with that packet.
bool ExpectRestoredLabel(FirmwareKind kind, int64_t packetCounter)
{
    // An application packet advances the counter by 64, so its data packets start at 4, 68, 132
    // and so on, and only the second falls between the limits. For the LAN driver, packets 2 to
    // 119 restore the label; the module starts at 2, so its first packet already does.
    const int64_t after = kind == FirmwareKind::Application ? 64 : 1;
    return packetCounter > after && packetCounter < kCaptionCounterLimit;
}

class Reassembly {
public:
    Reassembly(FirmwareKind kind, const std::array<uint8_t, 12>& nameHeader)
        : kind_(kind), layout_(LayoutOf(kind)), nameHeader_(nameHeader), counter_(layout_.firstDataCounter)
    {
    }

    // Packets must arrive in the order the builder made them, as the counter and the collected
    // file carry over from one call to the next.
    void take(const std::vector<uint8_t>& packet, bool restoresLabel)
    {
        if (kind_ == FirmwareKind::Application && namePackets_ < kNamePackets) {
            takeNamePacket(packet, restoresLabel);
            return;
        }
        Require(packet.size() == layout_.packetBytes, "data packet has its kind's size");
        // This has to come before the switch: the rule uses the counter at the packet's start, and
        // the calls below advance it.
        Require(restoresLabel == ExpectRestoredLabel(kind_, counter_), "caption restored at the designed packet");
        switch (kind_) {
        case FirmwareKind::Application: takeApplicationPacket(packet); break;
        case FirmwareKind::LanDriver: takeSequencedPacket(packet, 0); break;
        case FirmwareKind::Module:
            Require(packet[0] == kModuleMark, "module packet starts with its mark");
            takeSequencedPacket(packet, 1);
            break;
        case FirmwareKind::None: Require(false, "no kind builds no packet"); break;
        }
    }

    const std::vector<uint8_t>& file() const { return file_; }
    size_t namePackets() const { return namePackets_; }

private:
    void takeNamePacket(const std::vector<uint8_t>& packet, bool restoresLabel)
    {
        // The index before the increment gives sequence numbers 1 to 3 and header bytes 0-3, 4-7
        // and 8-11. The data counter is left alone because it already starts behind these packets.
        const size_t index = namePackets_++;
        Require(packet.size() == 1 + kNameBytesPerPacket, "name packet is 5 bytes");
        Require(packet[0] == ExpectedSequenceByte(int64_t(index) + 1), "name packets count 1, 2, 3");
        Require(std::equal(packet.begin() + 1, packet.end(), nameHeader_.begin() + index * kNameBytesPerPacket),
                "name packets carry the name header in order");
        Require(!restoresLabel, "name packets leave the caption alone");
    }

    void takeApplicationPacket(const std::vector<uint8_t>& packet)
    {
        // The size check in take() keeps all 64 groups inside the packet.
        for (size_t group = 0; group < kApplicationGroups; ++group) {
            const auto first = packet.begin() + static_cast<std::ptrdiff_t>(group * (1 + kApplicationGroupBytes));
            Require(*first == ExpectedSequenceByte(counter_++), "every group has the next sequence byte");
            file_.insert(file_.end(), first + 1, first + 1 + kApplicationGroupBytes);
        }
    }

    void takeSequencedPacket(const std::vector<uint8_t>& packet, size_t sequenceAt)
    {
        Require(packet[sequenceAt] == ExpectedSequenceByte(counter_++), "every packet has the next sequence byte");
        // Everything behind the sequence byte is collected, padding included, so CheckReassembled
        // can judge what follows the file.
        file_.insert(file_.end(), packet.begin() + static_cast<std::ptrdiff_t>(sequenceAt + 1), packet.end());
    }

    // Members are initialised in declaration order and counter_ takes its start from layout_, so
    // layout_ must stay ahead of it.
    FirmwareKind kind_;
    Layout layout_;
    std::array<uint8_t, 12> nameHeader_;
    // Kept unwrapped, because the caption rule compares the full count while the sequence byte
    // shows it only modulo 128.
    int64_t counter_;
    size_t namePackets_ = 0;
    std::vector<uint8_t> file_;
};

void CheckStartCommand(FirmwareKind kind, uint32_t fileSize)
{
    const auto command = lyr::BuildStartCommand(kind, fileSize);
    if (kind == FirmwareKind::None) {
        Require(command.empty(), "no kind has no start command");
        return;
    }
    // At least one byte must precede the size; the check also keeps the pointer below from
    // starting before the command.
    Require(command.size() >= 5, "start command ends with the file size");
    const auto* sizeBytes = command.data() + command.size() - 4;
    const uint32_t announced = uint32_t(sizeBytes[0]) | uint32_t(sizeBytes[1]) << 8
                               | uint32_t(sizeBytes[2]) << 16 | uint32_t(sizeBytes[3]) << 24;
    Require(announced == fileSize, "start command announces the file size, little-endian");
}

void CheckReassembled(const std::vector<uint8_t>& file, const std::vector<uint8_t>& reassembled,
                      size_t fileBytesPerPacket)
{
    // Must come first, since the comparison below reads as many reassembled bytes as the file has.
    Require(reassembled.size() >= file.size(), "the packets cover the whole file");
    Require(std::equal(file.begin(), file.end(), reassembled.begin()), "the packets carry the file unchanged");
    Require(std::all_of(reassembled.begin() + static_cast<std::ptrdiff_t>(file.size()), reassembled.end(),
                        [](uint8_t byte) { return byte == kPadding; }),
            "only 0xFF follows the file");
    // A 257-byte LAN driver file makes 512 bytes, 255 of them padding, which passes. A 256-byte
    // file must fit one packet, and an empty file must make none, as a packet of pure padding
    // would reach the limit.
    Require(reassembled.size() - file.size() < fileBytesPerPacket, "no packet holds only padding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const FirmwareKind kind = kKinds[data[0] % std::size(kKinds)];
    const std::vector<uint8_t> file(data + 1, data + 1 + std::min(size - 1, kLargestFile));
    // The name is fixed, so the input never varies the header; what is checked is that its 12
    // bytes arrive unchanged.
    const auto nameHeader = lyr::MakeNameHeader("LYR7xAPP10.QFW");

    CheckStartCommand(kind, static_cast<uint32_t>(file.size()));

    lyr::PacketBuilder builder(kind, file, nameHeader);
    Reassembly reassembly(kind, nameHeader);
    const Layout layout = LayoutOf(kind);
    // Enough for every packet a correct builder makes; more means next() never finishes.
    const size_t packetLimit =
        kNamePackets + (layout.fileBytesPerPacket > 0 ? file.size() / layout.fileBytesPerPacket + 1 : 0);
    size_t packets = 0;
    while (!builder.finished()) {
        // Counted before next() is called, so a builder that never finishes fails here instead of
        // looping forever.
        Require(++packets <= packetLimit, "the builder finishes");
        const auto packet = builder.next();
        reassembly.take(packet, builder.restoresBytesSentLabel());
        // Compared after take() has added the packet. Name packets leave the count at 0, and
        // padding counts too: a 257-byte LAN driver file ends at 512.
        Require(builder.bytesSent() == int64_t(reassembly.file().size()), "bytesSent counts the data packets' file bytes");
    }
    Require(builder.next().empty(), "nothing follows the last packet");

    // Leaves before CheckReassembled, whose padding rule cannot hold with zero file bytes per
    // packet.
    if (kind == FirmwareKind::None) {
        Require(packets == 0, "no kind sends nothing");
        return 0;
    }
    CheckReassembled(file, reassembly.file(), layout.fileBytesPerPacket);
    if (kind == FirmwareKind::Application && !file.empty())
        Require(reassembly.namePackets() == kNamePackets, "three name packets precede the data");
    return 0;
}
