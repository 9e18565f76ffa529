/*
 * Setters write into one zero- or fill-initialised array and return the builder, so calls chain
 * and a later one overwrites an earlier one where they overlap. Bytes that no setter touches keep
 * the fill value.
 */
#pragma once
// Builds 256-byte memory-slot records field by field for the memory tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "memory/SlotRecord.h"

namespace lyr::test {

class SlotRecordBuilder {
public:
    explicit SlotRecordBuilder(uint8_t fill = 0) { bytes_.fill(fill); }

    SlotRecordBuilder& name(std::string_view ansi)  // zero-ended when shorter than 17
    {
        // Cleared first so that neither the fill nor a longer earlier name shows behind a short
        // one. A name as long as the field gets no ending zero, and a longer one is cut.
        std::fill_n(bytes_.begin() + memory::kNameOffset, memory::kNameBytes, uint8_t{0});
        std::copy_n(ansi.begin(), std::min(ansi.size(), memory::kNameBytes), bytes_.begin() + memory::kNameOffset);
        return *this;
    }
    SlotRecordBuilder& byte(size_t offset, uint8_t value)
    {
        // at() throws on an offset outside the record.
        bytes_.at(offset) = value;
        return *this;
    }
    SlotRecordBuilder& frequency(int32_t tenths) { return le(memory::kFrequencyOffset, static_cast<uint32_t>(tenths), 4); }
    SlotRecordBuilder& signedNumber(int16_t value) { return le(memory::kSignedOffset, static_cast<uint16_t>(value), 2); }
    SlotRecordBuilder& unsignedNumber(uint16_t value) { return le(memory::kUnsignedOffset, value, 2); }

    const std::array<uint8_t, memory::kRecordBytes>& bytes() const { return bytes_; }
    memory::RecordView view() const { return memory::RecordView(bytes_); }

private:
    SlotRecordBuilder& le(size_t offset, uint32_t value, size_t count)
    {
        // Lowest byte first: signedNumber(-2) becomes 0xFFFE and is stored as FE FF.
        for (size_t i = 0; i < count; ++i)
            bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }

    std::array<uint8_t, memory::kRecordBytes> bytes_{};
};

}  // namespace lyr::test
