#pragma once
// The device's side of a firmware update: which packets it expects after the start
// command, how it takes them apart, and what it keeps for tests to check: the
// reassembled file, the application name header, every sequence byte, and whether
// sequence bytes, lead bytes and padding were what the device expects.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "firmware/FirmwareKind.h"

namespace lyr::sim {

struct FirmwareResult {
    FirmwareKind kind = FirmwareKind::None;
    uint32_t announcedSize = 0;
    std::vector<uint8_t> image;              // data bytes without sequence bytes, cut to announcedSize
    std::array<uint8_t, 12> nameHeader{};    // application only
    int packets = 0;                         // packets received, name packets included
    bool sequenceOk = true;                  // every sequence byte was the expected one
    bool complete = false;                   // every expected packet arrived and was accepted
    std::vector<uint8_t> sequenceBytes;      // in arrival order
    bool layoutOk = true;                    // module marker/lead bytes right, padding all 0xFF
};

class FirmwareReceiver {
public:
    static constexpr size_t kAppNamePackets = 3;
    static constexpr size_t kAppNamePacketBytes = 5;
    static constexpr size_t kAppGroups = 64;
    static constexpr size_t kAppPacketBytes = 320;
    static constexpr size_t kLanPacketBytes = 257;
    static constexpr size_t kModulePacketBytes = 1437;
    static constexpr size_t kAppDataPerPacket = 256;
    static constexpr size_t kLanDataPerPacket = 256;
    static constexpr size_t kModuleDataPerPacket = 1435;
    static constexpr uint8_t kModuleLeadByte = 23;

    static int ExpectedPackets(FirmwareKind kind, uint32_t size);

    // A start command arrived: forget the previous update. markerOk tells whether the
    // fixed bytes of the start command were right.
    void announce(FirmwareKind kind, uint32_t size, bool markerOk = true);
    // The device said "ready": packets are expected from now on (none for an empty file).
    void beginPackets();
    void abort();  // the update ends before all packets were accepted

    bool receiving() const { return receiving_; }
    size_t nextPacketLength() const;  // 0 while not receiving
    int packetsReceived() const { return result_.packets; }
    void accept(std::span<const uint8_t> packet);

    FirmwareResult result() const;

private:
    void takeSequenceByte(uint8_t seen);
    void takeData(std::span<const uint8_t> data);
    void acceptAppPacket(std::span<const uint8_t> packet);
    void finishIfLast();
    void checkPadding();

    FirmwareResult result_;     // all but the image, which result() cuts from raw_
    std::vector<uint8_t> raw_;  // every data byte received, padding included
    int expected_ = 0;
    int counter_ = 0;           // sequence counter of the next sequence byte
    bool receiving_ = false;
};

}  // namespace lyr::sim
