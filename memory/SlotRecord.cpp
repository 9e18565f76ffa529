/*
 * Picks typed fields out of a raw 256-byte record. Multi-byte numbers are put together byte by
 * byte, so neither the host's byte order nor the alignment matters.
 */
#include "memory/SlotRecord.h"

#include <algorithm>

namespace lyr::memory {

namespace {
uint32_t ReadLe(RecordView record, size_t offset, size_t bytes)
{
    // Holds at most four bytes. The lowest comes first: 0x39, 0x30 gives 0x3039, which is 12345.
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return value;
}
}  // namespace

std::string_view NameBytes(RecordView record)
{
    const auto field = record.subspan<kNameOffset, kNameBytes>();
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    // Points into the record and copies nothing, so the record must outlive the result. Without a
    // zero byte the length is the full 17.
    return {reinterpret_cast<const char*>(field.data()), static_cast<size_t>(end - field.begin())};
}

int32_t Frequency(RecordView record)
{
    return static_cast<int32_t>(ReadLe(record, kFrequencyOffset, 4));
}

int16_t SignedNumber(RecordView record)
{
    // The narrowing brings back the sign: 0xFFFE becomes -2, not 65534.
    return static_cast<int16_t>(ReadLe(record, kSignedOffset, 2));
}

uint16_t UnsignedNumber(RecordView record)
{
    return static_cast<uint16_t>(ReadLe(record, kUnsignedOffset, 2));
}

int Number(RecordView record)
{
    // Drops the upper four bits, so a stored 0xC5 reads as 5.
    return record[kNumberOffset] & kNumberMask;
}

}  // namespace lyr::memory
