#pragma once
// The display-copy picture: one 810 x 490 bitmap at 24 bits that lives as long as the
// program. Scans and picture recordings draw columns of device pixel bytes into it,
// the frame fill paints its top-left part in the frame colour, and the export and the
// view read it. Widget-free; a view repaints the rectangle that changed() reports.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <span>

namespace lyr {

class ScanPicture : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 810;
    static constexpr int kHeight = 490;

    explicit ScanPicture(QObject* parent = nullptr);

    const QImage& image() const { return image_; }

    QColor frameColor() const { return frameColor_; }
    void setFrameColor(const QColor& color) { frameColor_ = color; }

    // Paints x = 0 .. width - 1, y = 0 .. height - 1 of the given control size in the
    // frame colour; whatever lies outside the picture is left out. A fill that would
    // repeat the last one on an untouched picture changes nothing and reports nothing.
    void fillFrame(QSize controlSize);

    // Draws pixels[r] as its expanded colour at (x, y + r). Only the part that falls
    // inside the picture is written, whatever x, y and the length are.
    void drawColumn(int x, int y, std::span<const uint8_t> pixels);

    // Replaces the whole picture, e.g. with a frame kept from before. An image of
    // another size or format is converted and cut or padded to the picture's size.
    void setImage(const QImage& image);

signals:
    void changed(const QRect& rect);

private:
    struct Fill {
        QRect rect;
        QColor color;
        bool operator==(const Fill&) const = default;
    };

    QImage image_;
    QColor frameColor_ = Qt::black;
    std::optional<Fill> lastFill_;  // the last fill, while nothing has been drawn over it
};

}  // namespace lyr
