#include "ui/PictureView.h"

#include <QImage>
#include <QPainter>
#include <QPaintEvent>

namespace lyr {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setImage(const QImage* image)
{
    image_ = image;
    update();
}

void PictureView::paintEvent(QPaintEvent* event)
{
    if (image_ == nullptr || image_->isNull())
        return;
    QPainter painter(this);
    // Only the exposed part is copied: a scan repaints a single column at a time.
    const QRect exposed = event->rect() & image_->rect();
    painter.drawImage(exposed.topLeft(), *image_, exposed);
}

}  // namespace lyr
