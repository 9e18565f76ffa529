/*
 * Owns the bytes of the memory slots and is where device blocks, grid edits and files meet. Blocks
 * and edits overwrite parts of one slot through writableSlot(), while loadFile() replaces
 * everything through assign(). Beside the bytes it tracks how many came from the source, so zero
 * filling is not mistaken for slots. File errors come back as text in a FileResult, and the image
 * changes only after a file was read successfully.
 */
#include "memory/MemoryImage.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "link/Ansi.h"

namespace lyr::memory {

namespace {

QString NotRegularText(mode_t mode)
{
    const char* kind = S_ISDIR(mode)                     ? "a folder"
                       : S_ISFIFO(mode)                  ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode)  ? "a device"
                       : S_ISSOCK(mode)                  ? "a socket"
                                                         : "something else";
    return QStringLiteral("It is %1, not a regular file.").arg(QLatin1String(kind));
}

// Opens a regular file for reading, and nothing else: a named pipe would block the
// open or the read until a writer comes, and a device may never end. The open does
// not wait, and the check is made on what was opened, not on the name.
FileResult OpenRegularFile(QFile& file, const QString& path)
{
    // O_NONBLOCK lets the open of a named pipe return at once, so fstat() can then reject it; the
    // flag is cleared again for a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {QString::fromLocal8Bit(std::strerror(errno))};
    struct stat status {};
    QString error;
    if (::fstat(fd, &status) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(status.st_mode))
        error = NotRegularText(status.st_mode);
    if (!error.isEmpty()) {
        ::close(fd);
        // The error text was built before close(), which may overwrite errno.
        return {error};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The handle belongs to the file from here on.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {file.errorString()};
    return {};
}

}  // namespace

MemoryImage::MemoryImage()
    : bytes_(kImageBytes, 0)
{
}

RecordView MemoryImage::slot(int slot) const
{
    if (!IsSlot(slot))
        throw std::out_of_range("memory slot " + std::to_string(slot) + " is not 1..63");
    // The view points into bytes_; do not keep it across assign() or loadFile(), which may move
    // the buffer.
    return RecordView(bytes_.data() + SlotOffset(slot), kRecordBytes);
}

// Does no range check: each caller must have verified the slot, as storeBlock(), storeName() and
// storeNumber() do.
std::span<uint8_t, kRecordBytes> MemoryImage::writableSlot(int slot)
{
    return std::span<uint8_t, kRecordBytes>(bytes_.data() + SlotOffset(slot), kRecordBytes);
}

bool MemoryImage::storeBlock(const MemoryBlock& block)
{
    // Compared while still unsigned, so a device value such as 0xFFFFFFFF is rejected before the
    // cast to int.
    if (block.slot < 1 || block.slot > static_cast<uint32_t>(kSlotCount))
        return false;
    std::ranges::copy(block.record, writableSlot(static_cast<int>(block.slot)).begin());
    return true;
}

std::optional<QString> MemoryImage::storeName(int slot, QStringView text)
{
    if (text.isEmpty() || !IsSlot(slot))
        return std::nullopt;
    std::string name = ToAnsi(std::u16string_view(text.utf16(), static_cast<size_t>(text.size())));
    // Cuts as well as pads: "Abc" gains 14 blanks, a text of 20 bytes loses its last 3.
    name.resize(kNameBytes, ' ');
    std::ranges::copy(name, writableSlot(slot).subspan<kNameOffset, kNameBytes>().begin());
    // Decoded from the stored bytes rather than taken from the input, so the caller sees the cut
    // and the blanks.
    return QString::fromStdU16String(FromAnsi(name));
}

bool MemoryImage::storeNumber(int slot, QStringView text)
{
    if (text.isEmpty() || !IsSlot(slot))
        return false;
    // For a digit the low four bits are its value: '7' is 0x37, giving 7 and a stored byte of
    // 0xC7.
    const auto value = static_cast<uint8_t>(text.front().unicode() & kNumberMask);
    writableSlot(slot)[kNumberOffset] = static_cast<uint8_t>(kEditedNumberBase + value);
    return true;
}

int MemoryImage::wholeSlots() const
{
    // Division drops a partial record, and the minimum caps longer files: 20000 bytes would give
    // 78 but count as 63.
    return static_cast<int>(std::min(sourceBytes_ / kRecordBytes, static_cast<size_t>(kSlotCount)));
}

void MemoryImage::assign(std::span<const uint8_t> bytes)
{
    // Taken before the zero filling below, which would otherwise make a short file look complete.
    sourceBytes_ = bytes.size();
    bytes_.assign(bytes.begin(), bytes.end());
    if (bytes_.size() < kImageBytes)
        bytes_.resize(kImageBytes, 0);
}

FileResult MemoryImage::loadFile(const QString& path)
{
    QFile file;
    if (const FileResult opened = OpenRegularFile(file, path); !opened.ok())
        return opened;
    // One byte past the limit tells a file that is too large, even where size() cannot.
    const QByteArray content = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {file.errorString()};
    if (content.size() > kMaxFileBytes)
        return {QStringLiteral("The file is larger than %1 bytes; a memory-slot file holds %2.")
                    .arg(kMaxFileBytes)
                    .arg(kImageBytes)};
    // Reached only after the read and size checks, which is what leaves the image untouched on
    // failure.
    assign(std::span(reinterpret_cast<const uint8_t*>(content.constData()), static_cast<size_t>(content.size())));
    return {};
}

FileResult MemoryImage::saveFile(const QString& path) const
{
    // QSaveFile writes to a temporary file and commit() puts it in place of the target, so an
    // early return leaves the old file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {file.errorString()};
    // The actual size, not kImageBytes, so extra bytes from a longer file are saved too.
    const auto size = static_cast<qint64>(bytes_.size());
    if (file.write(reinterpret_cast<const char*>(bytes_.data()), size) != size) {
        const QString error = file.errorString();
        file.cancelWriting();
        return {error};
    }
    if (!file.commit())
        return {file.errorString()};
    return {};
}

}  // namespace lyr::memory
