#include "display/ScanPicture.h"

#include <algorithm>

#include "display/ExpandPixel.h"

namespace lyr {

ScanPicture::ScanPicture(QObject* parent)
    : QObject(parent)
    , image_(kWidth, kHeight, QImage::Format_RGB888)
{
    image_.fill(Qt::black);
}

void ScanPicture::fillFrame(QSize controlSize)
{
    const QRect painted = QRect(QPoint(0, 0), controlSize) & image_.rect();
    if (painted.isEmpty())
        return;
    // A sync fills the frame before every recording: most of them are not pictures.
    const Fill fill{painted, frameColor_};
    if (lastFill_ == fill)
        return;
    // One line in the colour, copied down the rows.
    const Rgb colour{static_cast<uint8_t>(frameColor_.red()), static_cast<uint8_t>(frameColor_.green()),
                     static_cast<uint8_t>(frameColor_.blue())};
    const size_t lineBytes = 3 * static_cast<size_t>(painted.width());
    uint8_t* first = image_.scanLine(painted.top()) + 3 * painted.left();
    for (size_t at = 0; at < lineBytes; at += 3) {
        first[at] = colour.red;
        first[at + 1] = colour.green;
        first[at + 2] = colour.blue;
    }
    for (int y = painted.top() + 1; y <= painted.bottom(); ++y)
        std::copy_n(first, lineBytes, image_.scanLine(y) + 3 * painted.left());
    lastFill_ = fill;
    emit changed(painted);
}

void ScanPicture::drawColumn(int x, int y, std::span<const uint8_t> pixels)
{
    if (x < 0 || x >= kWidth)
        return;
    // 64-bit bounds, so that neither a far-off y nor a long column can overflow.
    const int64_t top = y;
    const int64_t first = std::max<int64_t>(0, -top);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(pixels.size()), kHeight - top);
    if (first >= end)
        return;
    lastFill_.reset();
    const auto& table = PixelTable();
    // One detach check for the whole column, not one per scan line.
    const qsizetype stride = image_.bytesPerLine();
    uint8_t* pixel = image_.bits() + (top + first) * stride + 3 * x;
    for (int64_t r = first; r < end; ++r, pixel += stride) {
        const Rgb& colour = table[pixels[static_cast<size_t>(r)]];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
    }
    emit changed(QRect(x, static_cast<int>(top + first), 1, static_cast<int>(end - first)));
}

void ScanPicture::setImage(const QImage& image)
{
    lastFill_.reset();
    if (image.size() == image_.size() && image.format() == image_.format()) {
        image_ = image;
    } else {
        image_.fill(Qt::black);
        const QImage converted = image.convertToFormat(image_.format());
        const QRect copied = converted.rect() & image_.rect();
        for (int y = copied.top(); y <= copied.bottom(); ++y)
            std::copy_n(converted.constScanLine(y), 3 * copied.width(), image_.scanLine(y));
    }
    emit changed(image_.rect());
}

}  // namespace lyr
