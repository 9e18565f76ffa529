#pragma once
// The device's 63 memory slots: a deterministic set of realistic 256-byte records,
// the memory block a read request is answered with, the record a write command
// stores, and faults for tests. Not thread-safe; its owner serialises all calls.
//
// A read request is the single byte 16 and names no slot: the device answers the
// i-th read request of a run of them with slot i (after slot 63 it starts again at 1).
// A run ends when anything else arrives or the client changes: the owner then calls
// restartReads(), and the next read request is answered with slot 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/Protocol.h"

namespace lyr::sim {

inline constexpr int kMemorySlots = 63;
inline constexpr size_t kSlotRecordBytes = 256;
inline constexpr size_t kMemBlockRecordBytes = 248;  // the block carries the record's first 248 bytes
inline constexpr size_t kMemWriteBytes = 260;        // 17, slot, 0, 0, record

using SlotRecordBytes = std::array<uint8_t, kSlotRecordBytes>;

struct MemoryFaults {  // slots are 1..63; 0 = no such fault
    int wrongSizeSlot = 0;   // that slot's block is sent one word short
    int readErrorSlot = 0;   // errorCode instead of that slot's block
    int writeErrorSlot = 0;  // errorCode instead of 0; the record is not stored
    int errorCode = NACK_RX_Data;
    int silentFromSlot = 0;  // no answer to reads or writes of this slot and every later one
    int duplicateAckSlot = 0;  // that slot's write is answered twice, both in one write
};

class MemorySlots {
public:
    MemorySlots();  // the same records every time

    const SlotRecordBytes& record(int slot) const;  // slot 1..63
    void setFaults(const MemoryFaults& faults) { faults_ = faults; }

    // The frame payload of slot n's memory block: code word 16, slot number (32-bit
    // little-endian), the record's first 248 bytes.
    std::vector<uint8_t> blockPayload(int slot) const;

    // Answers the next read request of the run: the payload to send, or nothing.
    std::optional<std::vector<uint8_t>> answerRead();
    void restartReads() { nextReadSlot_ = 1; }

    // Stores the record of a 260-byte write command. Returns the reply code (0 when
    // stored, NACK_RX_Data for a malformed command), or nothing when the device is silent.
    std::optional<int> write(std::span<const uint8_t> command);
    // How many write commands stored their record so far.
    int recordsStored() const { return recordsStored_; }
    bool answersTwice(int slot) const { return slot > 0 && slot == faults_.duplicateAckSlot; }

private:
    bool silentAt(int slot) const { return faults_.silentFromSlot > 0 && slot >= faults_.silentFromSlot; }

    std::array<SlotRecordBytes, kMemorySlots> records_;
    MemoryFaults faults_;
    int nextReadSlot_ = 1;
    int recordsStored_ = 0;
};

}  // namespace lyr::sim
