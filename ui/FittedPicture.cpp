/*
 * Draws an image centred and shrunk to fit, or pixel for pixel from the corner. The setters store
 * state and request a repaint; shownRect() works out the place afresh from that state and the
 * widget's size. Painting and scale() both rely on it, so they agree.
 */
#include "ui/FittedPicture.h"

#include <QPaintEvent>
#include <QPainter>

namespace lyr {

QSize FittedSize(QSize picture, QSize room)
{
    if (picture.isEmpty())
        return {0, 0};
    // A picture of 800x480 in a room of 400x400 gives 400x240; in 1000x1000 the room is first cut
    // to 800x480, so nothing is enlarged.
    return picture.scaled(room.boundedTo(picture).expandedTo(QSize(0, 0)), Qt::KeepAspectRatio);
}

FittedPicture::FittedPicture(QWidget* parent) : QWidget(parent) {}

void FittedPicture::setImage(const QImage& image)
{
    image_ = image;
    // paintEvent compares only sizes, so without this a new image shown equally large would still
    // paint the old one.
    scaled_ = QPixmap();
    updateGeometry();
    update();
}

void FittedPicture::setActualSize(bool actual)
{
    actual_ = actual;
    if (actual_)
        resize(image_.size());
    update();
}

QRect FittedPicture::shownRect() const
{
    if (image_.isNull())
        return {};
    if (actual_)
        return image_.rect();
    const QSize shown = FittedSize(image_.size(), size());
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

double FittedPicture::scale() const
{
    return image_.isNull() ? 1.0 : static_cast<double>(shownRect().width()) / image_.width();
}

QSize FittedPicture::sizeHint() const
{
    return image_.isNull() ? QSize(1, 1) : image_.size();
}

void FittedPicture::paintEvent(QPaintEvent* event)
{
    const QRect shown = shownRect();
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    if (shown.size() == image_.size()) {
        // Only the exposed part is drawn, shifted back into image coordinates for the source
        // rectangle.
        const QRect exposed = event->rect() & shown;
        painter.drawImage(exposed.topLeft(), image_, exposed.translated(-shown.topLeft()));
        return;
    }
    if (scaled_.size() != shown.size())
        scaled_ = QPixmap::fromImage(image_.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.drawPixmap(shown.topLeft(), scaled_);
}

}  // namespace lyr
