#pragma once
// The device's 256-byte memory-slot record and the memory image of 63 of them. Only
// the fields named here are shown or edited; every other byte travels unchanged.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lyr::memory {

inline constexpr int kSlotCount = 63;
inline constexpr size_t kRecordBytes = 256;
inline constexpr size_t kImageBytes = kSlotCount * kRecordBytes;  // 16128

// Field offsets inside a record.
inline constexpr size_t kNumberOffset = 1;      // bits 0-3 shown; edits store 0xC0 + n
inline constexpr size_t kNameOffset = 18;       // up to 17 Windows-1252 bytes, zero-ended
inline constexpr size_t kNameBytes = 17;
inline constexpr size_t kBandBOffset = 45;
inline constexpr size_t kBandAOffset = 46;
inline constexpr size_t kOhmOffset = 47;
inline constexpr size_t kDbOffset = 48;
inline constexpr size_t kKhzOffset = 49;
inline constexpr size_t kModeOffset = 51;
inline constexpr size_t kFrequencyOffset = 156;  // signed 32-bit, tenths
inline constexpr size_t kSignedOffset = 202;     // signed 16-bit
inline constexpr size_t kUnsignedOffset = 204;   // unsigned 16-bit

inline constexpr uint8_t kNumberMask = 0x0F;
inline constexpr uint8_t kEditedNumberBase = 0xC0;  // bits 6 and 7 set by every number edit

// One record, read-only.
using RecordView = std::span<const uint8_t, kRecordBytes>;

constexpr bool IsSlot(int slot) { return slot >= 1 && slot <= kSlotCount; }

// Where slot n (1..63) starts in the memory image.
constexpr size_t SlotOffset(int slot) { return static_cast<size_t>(slot - 1) * kRecordBytes; }

// The name's bytes: up to the first zero byte, at most 17; byte 35 is never part of it.
std::string_view NameBytes(RecordView record);
int32_t Frequency(RecordView record);
int16_t SignedNumber(RecordView record);
uint16_t UnsignedNumber(RecordView record);
int Number(RecordView record);  // 0..15

}  // namespace lyr::memory
