// Opening a memory-slot file of any bytes and any size, as File > Open and lyrctl do:
// the file is written to disk and opened through MemoryFiles. A file up to 1 MiB opens
// and the image is its bytes filled up to 63 records; a larger one is refused and
// changes nothing; the image knows how many whole slots the file held and a write of
// fewer than 63 is refused; every grid row is decoded; saving writes the image back
// byte for byte.
//
// Input: four bytes for the file's size (up to 1 MiB and a little more), then the
// bytes it repeats (zeros when there are none).

#include <QLocale>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "link/UserPrompt.h"
#include "memory/MemoryFiles.h"
#include "memory/MemoryGrid.h"
#include "memory/MemoryImage.h"
#include "memory/SlotCells.h"

namespace {

using lyr::fuzz::Require;
namespace memory = lyr::memory;

// The file dialogs are never shown here: the target opens and saves by name.
constexpr size_t kLargestFile = memory::kMaxFileBytes + 2 * memory::kRecordBytes;

// Sizes around the image's 16128 bytes are where the rules change, so most inputs
// stay below 64 KiB; the top bit of the size's last byte asks for any size.
std::vector<uint8_t> FileBytes(const uint8_t* data, size_t size)
{
    const uint32_t wanted = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
    const bool anySize = data[3] & 0x80;
    std::vector<uint8_t> file(anySize ? (wanted & 0x7FFFFFFF) % (kLargestFile + 1) : wanted & 0xFFFF, 0);
    const std::span<const uint8_t> pattern(data + 4, size - 4);
    for (size_t i = 0; !pattern.empty() && i < file.size(); ++i)
        file[i] = pattern[i % pattern.size()];
    return file;
}

bool WriteFile(const QString& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

std::vector<uint8_t> ReadFile(const QString& path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* in = std::fopen(path.toLocal8Bit().constData(), "rb")) {
        std::array<uint8_t, 65536> chunk;
        for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;)
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
        std::fclose(in);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QTemporaryDir folder;
    static const QString input = folder.filePath(QStringLiteral("input.Mem"));
    static const QString copy = folder.filePath(QStringLiteral("copy.Mem"));
    if (size < 4)
        return 0;
    const std::vector<uint8_t> file = FileBytes(data, size);
    Require(WriteFile(input, file), "the input file can be written");

    memory::MemoryImage image;
    image.assign(std::vector<uint8_t>(memory::kImageBytes, 0xA5));  // what an open must replace
    const std::vector<uint8_t> before(image.bytes().begin(), image.bytes().end());
    const QLocale german(QLocale::German, QLocale::Germany);
    memory::MemoryGrid grid(image, german);
    memory::MemoryFiles files(image, grid);

    const lyr::Outcome opened = files.openFile(input);
    const bool fits = file.size() <= static_cast<size_t>(memory::kMaxFileBytes);
    Require(opened.success() == fits, "a file opens exactly when it is at most 1 MiB");
    const auto bytes = image.bytes();
    if (!fits) {
        Require(std::equal(bytes.begin(), bytes.end(), before.begin(), before.end()), "a refused file changes nothing");
        return 0;
    }
    Require(bytes.size() == std::max(file.size(), memory::kImageBytes), "the image is the file, at least 63 records");
    Require(std::equal(file.begin(), file.end(), bytes.begin()), "every file byte is kept");
    Require(std::all_of(bytes.begin() + static_cast<ptrdiff_t>(file.size()), bytes.end(), [](uint8_t b) { return b == 0; }),
            "zero records fill up a short file");

    const int wholeSlots = static_cast<int>(std::min<size_t>(file.size() / memory::kRecordBytes, memory::kSlotCount));
    Require(image.wholeSlots() == wholeSlots, "the image counts the file's whole slots");
    Require(files.writeRefusal().has_value() == (wholeSlots < memory::kSlotCount),
            "a write is refused exactly when the file holds fewer than 63 slots");
    for (int slot = 1; slot <= memory::kSlotCount; ++slot) {
        const memory::SlotCells cells = memory::DecodeSlotRecord(image.slot(slot), german);
        for (int col = memory::column::First; col <= memory::column::Last; ++col)
            Require(grid.cell(col, slot) == cells.at(col), "every grid row shows its slot of the file");
    }

    Require(files.saveFile(copy).success(), "the image can be saved");
    const std::vector<uint8_t> saved = ReadFile(copy);
    Require(std::equal(saved.begin(), saved.end(), bytes.begin(), bytes.end()), "saving writes the image back whole");
    return 0;
}
