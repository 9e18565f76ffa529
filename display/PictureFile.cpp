#include "display/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

namespace lyr {

namespace {

// 96 dpi, written whatever the screen the picture was made on.
constexpr int kDotsPerMeter = 3780;

// The picture in Qt's encoding of `format`; the writer's reason on failure.
std::optional<QString> Encode(const QImage& image, const char* format, QByteArray& bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return writer.errorString();
    return std::nullopt;
}

// A short write is not an error by itself; only a write that takes nothing is, and
// that one leaves the reason in the device's error text.
bool WriteFully(QIODevice& device, const QByteArray& bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = device.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

bool EndsInPng(const QString& path)
{
    return path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
}

QString SaveFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot save file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason);
}

// Qt's bitmap writer stores a 32-bit image as 24-bit pixels, and its resolution
// fields from the image's.
QImage BitmapReady(const QImage& image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    rgb.setDotsPerMeterX(kDotsPerMeter);
    rgb.setDotsPerMeterY(kDotsPerMeter);
    return rgb;
}

}  // namespace

QByteArray BitmapFileBytes(const QImage& image)
{
    QByteArray bytes;
    Encode(BitmapReady(image), "bmp", bytes);
    return bytes;
}

std::optional<QString> SavePicture(const QImage& image, const QString& path)
{
    QByteArray bytes;
    const auto encodeFailure = EndsInPng(path) ? Encode(image, "png", bytes) : Encode(BitmapReady(image), "bmp", bytes);
    if (encodeFailure)
        return SaveFailure(path, *encodeFailure);
    // Returning before commit() drops the temporary file and leaves the target as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !WriteFully(file, bytes) || !file.commit())
        return SaveFailure(path, file.errorString());
    return std::nullopt;
}

}  // namespace lyr
