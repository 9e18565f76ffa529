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

// A replaced file keeps its permissions; a new one gets what a saved file usually has.
QFileDevice::Permissions PermissionsFor(const QString& target)
{
    if (QFileInfo::exists(target))
        return QFile::permissions(target);
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

}  // namespace

std::unique_ptr<QTemporaryFile> DownloadFile::temporaryBeside(const QString& target)
{
    const QFileInfo info(target);
    // Hidden, so the folder's file list does not show a half-written download.
    auto file = std::make_unique<QTemporaryFile>(info.absoluteDir().filePath(
        QStringLiteral(".%1.XXXXXX.part").arg(info.fileName())));
    if (!file->open())
        return nullptr;
    return file;
}

std::unique_ptr<DownloadFile> DownloadFile::create(const QString& target)
{
    auto file = temporaryBeside(target);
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
    const qint64 count = static_cast<qint64>(buffered_);
    const bool written = file_->write(reinterpret_cast<const char*>(buffer_.data()), count) == count;
    buffered_ = 0;
    if (!written)
        return fail(file_->errorString());
    written_ += static_cast<uint64_t>(count);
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
    const auto count = static_cast<qint64>(bytes.size());
    if (file_->write(reinterpret_cast<const char*>(bytes.data()), count) != count)
        return fail(file_->errorString());
    written_ += bytes.size();
    return true;
}

bool DownloadFile::overwrite(uint64_t at, std::span<const uint8_t> bytes)
{
    if (!flush())
        return false;
    const auto count = static_cast<qint64>(bytes.size());
    if (at + bytes.size() > written_ || !file_->seek(static_cast<qint64>(at)) ||
        file_->write(reinterpret_cast<const char*>(bytes.data()), count) != count ||
        !file_->seek(static_cast<qint64>(written_)))
        return fail(file_->errorString());
    return true;
}

bool DownloadFile::replaceHead(uint64_t count, std::span<const uint8_t> head)
{
    if (!flush())
        return false;
    auto fresh = temporaryBeside(target_);
    if (!fresh)
        return fail(QStringLiteral("cannot create a file beside %1").arg(target_));
    const auto headBytes = static_cast<qint64>(head.size());
    if (count > written_ || fresh->write(reinterpret_cast<const char*>(head.data()), headBytes) != headBytes ||
        !file_->seek(static_cast<qint64>(count)))
        return fail(fresh->errorString());
    char* chunk = reinterpret_cast<char*>(buffer_.data());
    for (qint64 read = 0; (read = file_->read(chunk, static_cast<qint64>(buffer_.size()))) != 0;) {
        if (read < 0 || fresh->write(chunk, read) != read)
            return fail(read < 0 ? file_->errorString() : fresh->errorString());
    }
    written_ = written_ - count + head.size();
    file_ = std::move(fresh);  // the old temporary file is removed with its object
    return true;
}

bool DownloadFile::replaceTarget()
{
    if (!flush())
        return false;
    if (!file_->flush() || !file_->setPermissions(PermissionsFor(target_)))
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
