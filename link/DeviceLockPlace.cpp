#include "link/DeviceLockPlace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "link/LinkLog.h"

namespace lyr {

namespace {

// Longer encoded hosts are replaced by their hash: the file name stays well below
// the 255 bytes a name may have.
constexpr qsizetype kMaxEncodedHost = 160;

bool KeptAsIs(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
           || byte == '.' || byte == '-';
}

// A real directory (not a link to one), this user's, that nobody else may write to:
// nobody else can then plant a file or a link where we open ours.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<QString> PrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcLink) << "no device lock: cannot make" << path << ":" << std::strerror(errno);
        return std::nullopt;
    }
    if (!IsPrivateFolder(native)) {
        qCWarning(lcLink) << "no device lock:" << path << "is not a private folder of this user";
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::optional<QString> DeviceLockFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return PrivateFolder(runtime + QStringLiteral("/lyr71"));
    return PrivateFolder(QDir::tempPath() + QStringLiteral("/lyr71-%1").arg(::geteuid()));
}

QString DeviceLockStem(const QString& host, uint16_t port)
{
    const QByteArray bytes = host.toLower().toUtf8();
    QString encoded;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeptAsIs(byte))
            encoded += QLatin1Char(c);
        else
            encoded += QStringLiteral("_%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    // "_H" never comes out of the encoding above, whose "_" is followed by hex digits.
    if (encoded.size() > kMaxEncodedHost)
        encoded = QStringLiteral("_H")
                  + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    return encoded + QLatin1Char('_') + QString::number(port);
}

std::optional<DeviceLockPaths> DeviceLockPathsFor(const QString& host, uint16_t port)
{
    const auto folder = DeviceLockFolder();
    if (!folder)
        return std::nullopt;
    const QString stem = *folder + QLatin1Char('/') + DeviceLockStem(host, port);
    return DeviceLockPaths{stem + QStringLiteral(".lock"), stem + QStringLiteral(".request")};
}

}  // namespace lyr
