#include "link/DeviceLock.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "link/LinkLog.h"

namespace lyr {

namespace {

constexpr qsizetype kMaxProgramChars = 32;
constexpr qsizetype kMaxPidDigits = 10;

// The file is written by whoever held the lock: only a plain name and a number are
// believed, anything else names nobody.
QString HolderText(const QByteArray& content)
{
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 2)
        return {};
    const QByteArray& program = lines[0];
    const QByteArray& pid = lines[1];
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto plain = [&digit](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '.' || c == '-' || c == '_';
    };
    if (program.isEmpty() || program.size() > kMaxProgramChars || !std::all_of(program.begin(), program.end(), plain))
        return {};
    if (pid.isEmpty() || pid.size() > kMaxPidDigits || !std::all_of(pid.begin(), pid.end(), digit))
        return {};
    const qint64 number = pid.toLongLong();
    if (number <= 0)
        return {};
    return QStringLiteral("%1 (pid %2)").arg(QString::fromLatin1(program)).arg(number);
}

}  // namespace

// --- LockFile ---------------------------------------------------------------------

LockFile::LockFile(const QString& path)
{
    // No link is followed and nothing but a regular file is kept, so nothing planted
    // there makes us write elsewhere or block on opening a pipe.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
        qCWarning(lcLink) << "cannot open the device lock" << path << ":" << std::strerror(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        qCWarning(lcLink) << "the device lock" << path << "is not a regular file";
        ::close(std::exchange(fd_, -1));
    }
}

LockFile::~LockFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// --- DeviceLock -------------------------------------------------------------------

DeviceLock::DeviceLock(const QString& host, uint16_t port, QString program)
    : paths_(DeviceLockPathsFor(host, port)), program_(std::move(program))
{
}

DeviceLock::~DeviceLock()
{
    release();
}

bool DeviceLock::open()
{
    if (!lock_.isOpen())
        lock_ = LockFile(paths_->lock);
    return lock_.isOpen();
}

bool DeviceLock::tryTake()
{
    if (held_)
        return true;
    if (!paths_ || !open()) {
        // Nobody to agree with: the program works as it would without the lock.
        held_ = true;
        return true;
    }
    if (::flock(lock_.fd(), LOCK_EX | LOCK_NB) != 0)
        return false;
    held_ = true;
    writeHolder();
    return true;
}

void DeviceLock::writeHolder()
{
    const QByteArray text = program_.toUtf8() + '\n' + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(lock_.fd(), 0) != 0 || ::pwrite(lock_.fd(), text.constData(), size_t(text.size()), 0) != text.size())
        qCWarning(lcLink) << "cannot write the device lock's holder:" << std::strerror(errno);
}

void DeviceLock::release()
{
    if (!held_)
        return;
    held_ = false;
    if (!lock_.isOpen())
        return;
    // Emptied first: whoever takes it next is never named by our name.
    if (::ftruncate(lock_.fd(), 0) != 0)
        qCWarning(lcLink) << "cannot empty the device lock:" << std::strerror(errno);
    ::flock(lock_.fd(), LOCK_UN);
}

QString DeviceLock::holder() const
{
    if (held_ || !lock_.isOpen())
        return {};
    char buffer[64];
    const ssize_t count = ::pread(lock_.fd(), buffer, sizeof buffer, 0);
    return count > 0 ? HolderText(QByteArray(buffer, count)) : QString();
}

bool DeviceLock::asked()
{
    if (!paths_)
        return false;
    if (!request_.isOpen())
        request_ = LockFile(paths_->request);
    if (!request_.isOpen())
        return false;
    // Free for an exclusive lock means nobody holds a shared one: nobody waits.
    if (::flock(request_.fd(), LOCK_EX | LOCK_NB) == 0) {
        ::flock(request_.fd(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// --- DeviceRequest ------------------------------------------------------------------

DeviceRequest::DeviceRequest(const QString& host, uint16_t port) : paths_(DeviceLockPathsFor(host, port)) {}

bool DeviceRequest::keep()
{
    if (!paths_ || asking_)
        return true;
    if (!request_.isOpen())
        request_ = LockFile(paths_->request);
    asking_ = request_.isOpen() && ::flock(request_.fd(), LOCK_SH | LOCK_NB) == 0;
    return asking_;
}

}  // namespace lyr
