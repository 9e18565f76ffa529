#pragma once
// A saved display-copy picture read back for checks: the file's bytes and its pixels
// (810 x 490 bitmap rows stored bottom-up as blue, green, red; or a PNG decoded).

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <ostream>

#include "display/ExpandPixel.h"
#include "display/ScanArea.h"
#include "sim/DeviceScreen.h"

namespace lyr::test {

inline constexpr int kBitmapFileBytes = 1191734;

struct SavedPicture {
    QByteArray bytes;

    static SavedPicture Read(const QString& path)
    {
        QFile file(path);
        return {file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()};
    }
    bool isBitmap() const { return bytes.size() == kBitmapFileBytes && bytes.startsWith("BM"); }
    // The blue, green, red bytes of pixel (x, y) in the bitmap file.
    int offsetOf(int x, int y) const { return 54 + (489 - y) * 2432 + 3 * x; }
    Rgb bitmapPixel(int x, int y) const
    {
        const int at = offsetOf(x, y);
        return {static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                static_cast<uint8_t>(bytes[at])};
    }
};

inline Rgb RgbOf(uint32_t rgb)
{
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
}

inline Rgb RgbOf(const QImage& image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    return {static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)), static_cast<uint8_t>(qBlue(pixel))};
}

// What a picture must hold at (x, y) after a scan of `area` from `screen`: the copy
// inside its 5-pixel frame, the frame colour up to the control's edge, and beyond it
// what was there before (`outside`).
inline Rgb ExpectedAfterScan(const sim::DeviceScreen& screen, const ScanRect& area, int x, int y, Rgb frame,
                             Rgb outside)
{
    constexpr int border = ScanArea::kBorder;
    if (x >= area.w + 2 * border || y >= area.h + 2 * border)
        return outside;
    if (x < border || y < border || x >= area.w + border || y >= area.h + border)
        return frame;
    return ExpandPixel(screen.pixel(area.x + x - border, area.y + y - border));
}

}  // namespace lyr::test

namespace lyr {
inline void PrintTo(const Rgb& rgb, std::ostream* os)
{
    *os << "rgb(" << int(rgb.red) << ", " << int(rgb.green) << ", " << int(rgb.blue) << ")";
}
}  // namespace lyr
