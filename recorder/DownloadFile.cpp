#include "recorder/DownloadFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lyr::recorder {

namespace {

std::filesystem::path NativePath(const QString& name)
{
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

// The longest file name most file systems take (NAME_MAX), in bytes.
constexpr qsizetype kNameMax = 255;

// `name` cut to at most `bytes` bytes in the file system's encoding (UTF-8), whole
// characters only.
QString Shortened(const QString& name, qsizetype bytes)
{
    QByteArray encoded = QFile::encodeName(name);
    if (encoded.size() <= bytes)
        return name;
    qsizetype end = bytes;
    // Back to the first byte of the character that would be cut.
    while (end > 0 && (static_cast<uint8_t>(encoded.at(end)) & 0xC0) == 0x80)
        --end;
    encoded.truncate(end);
    return QFile::decodeName(encoded);
}

// Writes all of `bytes`. A write the disk has room for only in part returns short
// without a reason; the next one meets the full disk and gives it, so the rest is
// tried until it is written or refused.
bool WriteAll(QFileDevice& file, std::span<const uint8_t> bytes)
{
    auto data = reinterpret_cast<const char*>(bytes.data());
    for (auto left = static_cast<qint64>(bytes.size()); left > 0;) {
        const qint64 written = file.write(data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// A replaced file keeps its permissions; a new one, and one that replaces a link (whose
// target is no business of this file), gets what a saved file usually has.
QFileDevice::Permissions PermissionsFor(const QString& target)
{
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isSymLink())
        return QFile::permissions(target);
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

}  // namespace

QString DownloadFile::temporaryPattern(const QString& target)
{
    const QFileInfo info(target);
    const QString prefix = QStringLiteral(".");
    const QString suffix = QStringLiteral(".XXXXXX.part");
    const qsizetype room = kNameMax - QFile::encodeName(prefix + suffix).size();
    return info.absoluteDir().filePath(prefix + Shortened(info.fileName(), room) + suffix);
}

std::unique_ptr<QTemporaryFile> DownloadFile::temporaryBeside(const QString& target, QString* why)
{
    // Hidden, so the folder's file list does not show a half-written download.
    auto file = std::make_unique<QTemporaryFile>(temporaryPattern(target));
    if (!file->open()) {
        if (why)
            *why = file->errorString();
        return nullptr;
    }
    return file;
}

std::unique_ptr<DownloadFile> DownloadFile::create(const QString& target, QString* why)
{
    // A folder cannot be replaced by a file: say so now, before anything is fetched.
    const QFileInfo existing(target);
    if (existing.isDir() && !existing.isSymLink()) {
        if (why)
            *why = QStringLiteral("%1 is a folder").arg(target);
        return nullptr;
    }
    auto file = temporaryBeside(target, why);
    if (!file)
        return nullptr;
    return std::unique_ptr<DownloadFile>(new DownloadFile(target, std::move(file)));
}

DownloadFile::DownloadFile(QString target, std::unique_ptr<QTemporaryFile> file)
    : target_(std::move(target)), file_(std::move(file)), buffer_(kBufferBytes)
{
}

bool DownloadFile::fail(const QString& reason)
{
    error_ = reason;
    return false;
}

bool DownloadFile::flush()
{
    if (buffered_ == 0)
        return true;
    const size_t count = buffered_;
    const bool written = WriteAll(*file_, std::span(buffer_).first(count));
    buffered_ = 0;
    if (!written)
        return fail(file_->errorString());
    written_ += count;
    return true;
}

uint8_t* DownloadFile::reserve(size_t bytes)
{
    if (bytes > kBufferBytes) {
        fail(QStringLiteral("more than the buffer holds"));
        return nullptr;
    }
    if (buffered_ + bytes > kBufferBytes && !flush())
        return nullptr;
    return buffer_.data() + buffered_;
}

bool DownloadFile::append(std::span<const uint8_t> bytes)
{
    if (bytes.size() <= kBufferBytes) {
        uint8_t* room = reserve(bytes.size());
        if (!room)
            return false;
        std::memcpy(room, bytes.data(), bytes.size());
        advance(bytes.size());
        return true;
    }
    if (!flush())
        return false;
    if (!WriteAll(*file_, bytes))
        return fail(file_->errorString());
    written_ += bytes.size();
    return true;
}

bool DownloadFile::overwrite(uint64_t at, std::span<const uint8_t> bytes)
{
    if (!flush())
        return false;
    if (at + bytes.size() > written_ || !file_->seek(static_cast<qint64>(at)) || !WriteAll(*file_, bytes) ||
        !file_->seek(static_cast<qint64>(written_)))
        return fail(file_->errorString());
    return true;
}

bool DownloadFile::commit()
{
    if (!flush())
        return false;
    if (!file_->flush())
        return fail(file_->errorString());
    return true;
}

bool DownloadFile::replaceTarget()
{
    if (!commit())
        return false;
    if (!file_->setPermissions(PermissionsFor(target_)))
        return fail(file_->errorString());
    std::error_code error;
    std::filesystem::rename(NativePath(file_->fileName()), NativePath(target_), error);
    if (error)
        return fail(QString::fromStdString(error.message()));
    file_->setAutoRemove(false);
    file_->close();
    return true;
}

}  // namespace lyr::recorder
