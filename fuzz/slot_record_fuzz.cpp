// Memory-slot bytes from the device and from files: the input is taken as a memory-
// slot file, as a memory block and as a typed name. Nothing reads past its buffer, the
// image keeps every file byte and fills only up to 63 records, a block touches only
// the first 248 bytes of its own slot, and every decoded row keeps its column rules.

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "link/Ansi.h"
#include "memory/MemoryBlock.h"
#include "memory/MemoryImage.h"
#include "memory/SlotCells.h"

namespace {

namespace column = lyr::memory::column;
using lyr::fuzz::Require;
using lyr::memory::MemoryImage;
using lyr::memory::RecordView;

// German digits with "." groups and "," before the tenths: the digits read back as
// the value, and the sign stands in front of at least 12 characters.
void CheckFrequency(const QString& text, int32_t tenths)
{
    const bool negative = tenths < 0;
    // The equality works both ways, so a minus sign on zero or on a positive value fails as well.
    Require(text.startsWith(u'-') == negative, "a frequency shows its sign first, and only when negative");
    const QString body = negative ? text.mid(1) : text;
    // The 12 characters exclude the sign. The loop below admits no spaces, so padding has to be
    // zeros or separators, which leave the value unchanged.
    Require(body.size() >= 12, "a frequency is padded to 12 characters");
    Require(body.size() >= 2 && body[body.size() - 2] == u',', "one decimal after the comma");
    // Skipping the comma makes the digits count tenths: "123,4" reads back as 1234.
    qint64 value = 0;
    for (const QChar c : body) {
        if (c == u'.' || c == u',')
            continue;
        Require(c >= u'0' && c <= u'9', "a frequency holds only digits and separators");
        value = value * 10 + (c.unicode() - u'0');
    }
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    Require(value == (negative ? -static_cast<qint64>(tenths) : tenths), "the digits are the value");
}

// Checks one decoded record against its own raw bytes, so any byte values may be passed in,
// including an all-zero slot.
void CheckRow(RecordView record, const QLocale& german)
{
    const lyr::memory::SlotCells cells = lyr::memory::DecodeSlotRecord(record, german);
    const QString name = QString::fromStdU16String(lyr::FromAnsi(lyr::memory::NameBytes(record)));
    Require(cells.at(column::Name) == name && name.size() <= 17, "the name is its bytes up to zero, at most 17");
    CheckFrequency(cells.at(column::Frequency), lyr::memory::Frequency(record));
    // Both directions are required: values 0 to 5 must show text and 6 to 255 must show none. The
    // two band checks do the same with 7 as the last valid value.
    Require(cells.at(column::Mode).isEmpty() == (record[lyr::memory::kModeOffset] > 5), "mode beyond its table is empty");
    Require(cells.at(column::BandA).isEmpty() == (record[lyr::memory::kBandAOffset] > 7), "BandA beyond its table is empty");
    Require(cells.at(column::BandB).isEmpty() == (record[lyr::memory::kBandBOffset] > 7), "BandB beyond its table is empty");
    // Zero counts as not positive, so it gets the two-space lead that negative numbers get.
    const bool positive = lyr::memory::SignedNumber(record) > 0;
    Require(cells.at(column::SignedNumber).startsWith(positive ? u" +" : u"  "), "the signed number's lead");
    // The high nibble must not leak in: a byte of 0x2A shows 10.
    Require(cells.at(column::Number).toInt() == (record[1] & 0x0F), "the number is byte 1's low nibble");
}

void CheckFileImage(std::span<const uint8_t> input, const QLocale& german)
{
    MemoryImage image;
    image.assign(input);
    const auto bytes = image.bytes();
    Require(bytes.size() == std::max(input.size(), lyr::memory::kImageBytes), "the image is the file, at least 63 records");
    // Relies on the size check above: the image is at least as long as the input, so this
    // comparison cannot run past its end.
    Require(std::equal(input.begin(), input.end(), bytes.begin()), "every file byte is kept");
    Require(std::all_of(bytes.begin() + static_cast<ptrdiff_t>(input.size()), bytes.end(), [](uint8_t b) { return b == 0; }),
            "slots beyond a short file are zero");
    // Slots count from 1. Even an empty input has every slot decoded, since the image is filled up
    // with zeros.
    for (int slot = 1; slot <= lyr::memory::kSlotCount; ++slot)
        CheckRow(image.slot(slot), german);
}

void CheckBlock(std::span<const uint8_t> input)
{
    MemoryImage image;
    const auto block = lyr::memory::ParseMemoryBlock(input);
    Require(block.has_value() == (input.size() == lyr::memory::kBlockBytes), "only a 256-byte block is accepted");
    if (!block)
        return;
    const bool stored = image.storeBlock(*block);
    Require(stored == (block->slot >= 1 && block->slot <= 63), "a block is stored only for slots 1 to 63");
    // The offset is asked for only once the slot number is known to be in range; otherwise 0 is a
    // placeholder that fromBlock never uses.
    const size_t start = stored ? lyr::memory::SlotOffset(static_cast<int>(block->slot)) : 0;
    const auto bytes = image.bytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool fromBlock = stored && i >= start && i < start + lyr::memory::kBlockRecordBytes;
        // The record bytes follow an 8-byte head, so the slot's first byte compares with input[8]
        // and its 248th with input[255]. The image started out zeroed, so a refused block must
        // leave all of it zero.
        Require(bytes[i] == (fromBlock ? input[8 + i - start] : 0), "a block touches its slot's first 248 bytes only");
    }
}

void CheckNameEdit(std::span<const uint8_t> input)
{
    QString typed;
    // Each byte pair is one little-endian UTF-16 unit, and an odd last byte is dropped. Unpaired
    // surrogates and embedded zeros can therefore occur in the typed name.
    for (size_t i = 0; i + 1 < input.size(); i += 2)
        typed.append(QChar(static_cast<char16_t>(input[i] | input[i + 1] << 8)));
    MemoryImage image;
    const auto shown = image.storeName(1, typed);
    Require(shown.has_value() == !typed.isEmpty(), "an empty name stores nothing");
    if (!shown)
        return;
    Require(shown->size() == 17, "a stored name is exactly 17 characters");
    // The image is new and zeroed, so a nonzero byte here could only come from storeName.
    Require(image.slot(1)[35] == 0, "byte 35 is never written");
    const QString decoded = QString::fromStdU16String(lyr::FromAnsi(lyr::memory::NameBytes(image.slot(1))));
    // A prefix is enough because the decoded name ends at the first zero byte and can be shorter
    // than the 17 characters shown.
    Require(shown->startsWith(decoded), "the shown name is what the record holds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fixed to German because CheckFrequency expects its separators whatever the system locale;
    // static so that it is built once for all runs.
    static const QLocale german(QLocale::German, QLocale::Germany);
    const std::span<const uint8_t> input(data, size);
    CheckFileImage(input, german);
    CheckBlock(input);
    CheckNameEdit(input);
    return 0;
}
