#pragma once
// A small square filled with one colour. Clicking it (with any mouse button) is how
// the user asks to change that colour, so it reports every button release.

#include <QColor>
#include <QWidget>

namespace lyr {

class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }

signals:
    void mouseReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor color_ = Qt::black;
};

}  // namespace lyr
