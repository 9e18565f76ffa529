#include "display/PictureFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdint>

namespace lyr {

namespace {
constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;
constexpr int kBitsPerPixel = 24;

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(QByteArray& bytes) : bytes_(bytes) {}
    void u16(uint16_t value) { put(value, 2); }
    void u32(uint32_t value) { put(value, 4); }

private:
    void put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes_.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    QByteArray& bytes_;
};

int PaddedRowBytes(int width)
{
    return (width * 3 + 3) / 4 * 4;
}

void AppendHeaders(QByteArray& bytes, int width, int height)
{
    const auto pixelBytes = static_cast<uint32_t>(PaddedRowBytes(width) * height);
    LittleEndianWriter out(bytes);
    bytes.append("BM");
    out.u32(kPixelOffset + pixelBytes);  // file size
    out.u32(0);                          // two reserved words
    out.u32(kPixelOffset);
    out.u32(kInfoHeaderBytes);
    out.u32(static_cast<uint32_t>(width));
    out.u32(static_cast<uint32_t>(height));  // positive: rows stored bottom-up
    out.u16(1);                              // planes
    out.u16(kBitsPerPixel);
    out.u32(0);  // no compression
    out.u32(pixelBytes);
    out.u32(0);  // horizontal resolution: unspecified
    out.u32(0);  // vertical resolution: unspecified
    out.u32(0);  // colours used: no colour table
    out.u32(0);  // important colours: all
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
}  // namespace

QByteArray BitmapFileBytes(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    const int rowBytes = PaddedRowBytes(width);
    QByteArray bytes;
    bytes.reserve(kPixelOffset + rowBytes * height);
    AppendHeaders(bytes, width, height);
    QByteArray row(rowBytes, '\0');
    for (int y = height - 1; y >= 0; --y) {
        const uchar* source = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<char>(source[3 * x + 2]);
            row[3 * x + 1] = static_cast<char>(source[3 * x + 1]);
            row[3 * x + 2] = static_cast<char>(source[3 * x]);
        }
        bytes.append(row);
    }
    return bytes;
}

std::optional<QString> SavePicture(const QImage& image, const QString& path)
{
    QByteArray bytes;
    if (EndsInPng(path)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return writer.errorString();
    } else {
        bytes = BitmapFileBytes(image);
    }
    // Returning before commit() drops the temporary file and leaves the target as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !WriteFully(file, bytes) || !file.commit())
        return file.errorString();
    return std::nullopt;
}

}  // namespace lyr
