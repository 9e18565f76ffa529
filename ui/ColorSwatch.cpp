#include "ui/ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace lyr {

namespace {
constexpr int SwatchSide = 25;
}

ColorSwatch::ColorSwatch(QWidget* parent) : QWidget(parent)
{
    setFixedSize(SwatchSide, SwatchSide);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A black outline keeps a white or very light colour visible against the page.
    painter.setPen(Qt::black);
    painter.setBrush(color_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    emit mouseReleased();
}

}  // namespace lyr
