/*
 * Plays the device's end of a firmware transfer. announce() clears the old result and works out
 * the packet count, beginPackets() opens the gate, and accept() then takes one packet at a time,
 * splits it into sequence and data bytes and counts it. Data bytes gather in raw_ with their
 * padding. When the count reaches expected_, the gate closes and the padding is checked. A wrong
 * sequence or lead byte only clears a flag in the result, so a faulty transfer still runs to its
 * end.
 */
#include "sim/FirmwareReceiver.h"

#include <algorithm>

namespace lyr::sim {

namespace {
int CeilDiv(uint32_t value, size_t divisor)
{
    // Rounds up: 257 bytes at 256 per packet give (257 + 255) / 256 = 2.
    return static_cast<int>((value + divisor - 1) / divisor);
}

uint8_t SequenceByte(int counter)
{
    // Stays in 128..255 and wraps: counter 127 gives 255, 128 gives 128, 129 gives 129.
    return static_cast<uint8_t>(counter % 128 + 128);
}
}  // namespace

int FirmwareReceiver::ExpectedPackets(FirmwareKind kind, uint32_t size)
{
    if (size == 0)
        return 0;
    switch (kind) {
    case FirmwareKind::Application:
        // 1000 bytes need 3 name packets and 4 data packets, 7 in all.
        return static_cast<int>(kAppNamePackets) + CeilDiv(size, kAppDataPerPacket);
    case FirmwareKind::LanDriver:
        return CeilDiv(size, kLanDataPerPacket);
    case FirmwareKind::Module:
        return CeilDiv(size, kModuleDataPerPacket);
    case FirmwareKind::None:
        break;
    }
    return 0;
}

void FirmwareReceiver::announce(FirmwareKind kind, uint32_t size, bool markerOk)
{
    result_ = FirmwareResult{};
    result_.kind = kind;
    result_.announcedSize = size;
    result_.layoutOk = markerOk;
    raw_.clear();
    expected_ = ExpectedPackets(kind, size);
    // The module update spends its first counter value before the first packet.
    counter_ = kind == FirmwareKind::Module ? 2 : 1;
    receiving_ = false;
}

void FirmwareReceiver::beginPackets()
{
    receiving_ = expected_ > 0;
    // With no packet to come, finishIfLast() will not run, so completion is set here.
    result_.complete = expected_ == 0;
}

void FirmwareReceiver::abort()
{
    receiving_ = false;
    result_.complete = false;
}

size_t FirmwareReceiver::nextPacketLength() const
{
    if (!receiving_)
        return 0;
    switch (result_.kind) {
    case FirmwareKind::Application:
        return static_cast<size_t>(result_.packets) < kAppNamePackets ? kAppNamePacketBytes : kAppPacketBytes;
    case FirmwareKind::LanDriver:
        return kLanPacketBytes;
    case FirmwareKind::Module:
        return kModulePacketBytes;
    case FirmwareKind::None:
        break;
    }
    return 0;
}

void FirmwareReceiver::accept(std::span<const uint8_t> packet)
{
    // A packet of the wrong length is dropped without counting it or moving the sequence counter,
    // so the same packet is still awaited. The fixed indexes and subspans below rely on this
    // check.
    if (!receiving_ || packet.size() != nextPacketLength())
        return;
    switch (result_.kind) {
    case FirmwareKind::Application:
        acceptAppPacket(packet);
        break;
    case FirmwareKind::LanDriver:
        takeSequenceByte(packet[0]);
        takeData(packet.subspan(1));
        break;
    case FirmwareKind::Module:
        if (packet[0] != kModuleLeadByte)
            result_.layoutOk = false;
        takeSequenceByte(packet[1]);
        takeData(packet.subspan(2));
        break;
    case FirmwareKind::None:
        return;
    }
    ++result_.packets;
    finishIfLast();
}

void FirmwareReceiver::acceptAppPacket(std::span<const uint8_t> packet)
{
    const auto index = static_cast<size_t>(result_.packets);
    if (index < kAppNamePackets) {
        takeSequenceByte(packet[0]);
        // Name packets 0, 1 and 2 put their 4 bytes at 0, 4 and 8, which fills the 12-byte header.
        std::copy(packet.begin() + 1, packet.end(), result_.nameHeader.begin() + static_cast<std::ptrdiff_t>(4 * index));
        return;
    }
    // Every 4 data bytes come with a sequence byte of their own.
    for (size_t group = 0; group < kAppGroups; ++group) {
        const auto bytes = packet.subspan(group * 5, 5);
        takeSequenceByte(bytes[0]);
        takeData(bytes.subspan(1));
    }
}

void FirmwareReceiver::takeSequenceByte(uint8_t seen)
{
    result_.sequenceBytes.push_back(seen);
    if (seen != SequenceByte(counter_))
        result_.sequenceOk = false;
    // Steps on from the expected value, not the seen one, so a single wrong byte does not shift
    // the checks after it.
    ++counter_;
}

void FirmwareReceiver::takeData(std::span<const uint8_t> data)
{
    raw_.insert(raw_.end(), data.begin(), data.end());
}

FirmwareResult FirmwareReceiver::result() const
{
    FirmwareResult result = result_;
    // Cuts the padding off a full transfer; a broken-off one may hold less than was announced and
    // keeps what it has.
    const size_t kept = std::min<size_t>(raw_.size(), result_.announcedSize);
    result.image.assign(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(kept));
    return result;
}

void FirmwareReceiver::finishIfLast()
{
    if (result_.packets < expected_)
        return;
    receiving_ = false;
    result_.complete = true;
    checkPadding();
}

void FirmwareReceiver::checkPadding()
{
    // The bytes that share the application's last 4-byte group with the file's end
    // have no defined value; only whole groups after it must be 0xFF.
    size_t from = result_.announcedSize;
    // For 10 announced bytes the application check starts at byte 12, the other kinds' at byte 10.
    if (result_.kind == FirmwareKind::Application)
        from = (from + 3) / 4 * 4;
    const bool allFf = std::all_of(raw_.begin() + static_cast<std::ptrdiff_t>(std::min(from, raw_.size())), raw_.end(),
                                   [](uint8_t b) { return b == 0xFF; });
    if (!allFf)
        result_.layoutOk = false;
}

}  // namespace lyr::sim
