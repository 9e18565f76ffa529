#pragma once
// A picture shown whole: scaled down to the widget's size with its proportions kept
// (never enlarged), or at 100 % from its top-left corner, where the widget takes the
// picture's size (for a scroll area).

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace lyr {

// The largest size with the proportions of `picture` within `room`, no larger than
// `picture` itself: how large a FittedPicture shows it.
QSize FittedSize(QSize picture, QSize room);

class FittedPicture : public QWidget {
    Q_OBJECT
public:
    explicit FittedPicture(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    void setActualSize(bool actual);
    bool actualSize() const { return actual_; }

    // Where the picture is drawn, and at what scale (1 at 100 %).
    QRect shownRect() const;
    double scale() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    // The picture at the size it is shown, made again when that changes: smooth
    // scaling averages the pixels a shown one covers, which keeps the labels readable,
    // and is too slow to run for every paint.
    QPixmap scaled_;
    bool actual_ = false;
};

}  // namespace lyr
