#pragma once
// The program's copy of the device's 63 memory slots: 16128 bytes at start, longer
// when a longer memory-slot file is opened (the extra bytes are kept and saved again).
// One instance lives as long as the program; the window or lyrctl owns it and hands
// it out by reference.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "memory/MemoryBlock.h"
#include "memory/SlotRecord.h"

namespace lyr::memory {

// Files are read whole; anything larger is refused rather than held in memory.
inline constexpr qint64 kMaxFileBytes = qint64{1} << 20;

struct FileResult {
    QString error;  // the system's text for what failed; empty on success
    bool ok() const { return error.isEmpty(); }
};

class MemoryImage {
public:
    MemoryImage();  // 16128 zero bytes

    std::span<const uint8_t> bytes() const { return bytes_; }
    RecordView slot(int slot) const;  // throws std::out_of_range outside 1..63

    // Stores the block's 248 bytes at the start of its slot; bytes 248-255 of the slot
    // keep what they held. False (nothing stored) for a slot outside 1..63.
    bool storeBlock(const MemoryBlock& block);

    // The first 17 Windows-1252 bytes of the text, blank-padded to exactly 17, go to the
    // name field; byte 35 is left alone. Returns the padded name as it now reads, or
    // nothing (and stores nothing) for an empty text or a slot outside 1..63.
    std::optional<QString> storeName(int slot, QStringView text);

    // Byte 1 := 0xC0 + the low four bits of the text's first character. False (nothing
    // stored) for an empty text or a slot outside 1..63.
    bool storeNumber(int slot, QStringView text);

    // The image becomes these bytes; a shorter sequence is filled up with zero records.
    void assign(std::span<const uint8_t> bytes);
    // Drops what a longer file left beyond the 63 slots: a device read holds only them,
    // and fills them all.
    void truncateToSlots()
    {
        bytes_.resize(kImageBytes);
        sourceBytes_ = kImageBytes;
    }

    // How many bytes the image was last filled from: a file's size, or all 63 slots at
    // start and once a device read begins. The zero records that fill up a short file
    // are no slots of that file: they must never reach the device as if they were.
    size_t sourceBytes() const { return sourceBytes_; }
    int wholeSlots() const;  // the slots the source held whole, at most 63
    bool holdsAllSlots() const { return wholeSlots() == kSlotCount; }

    // Reads the file whole into the image; on failure the image is unchanged.
    FileResult loadFile(const QString& path);
    // Writes the whole image; the target is replaced only once the new file is complete.
    FileResult saveFile(const QString& path) const;

private:
    std::span<uint8_t, kRecordBytes> writableSlot(int slot);

    std::vector<uint8_t> bytes_;
    size_t sourceBytes_ = kImageBytes;
};

}  // namespace lyr::memory
