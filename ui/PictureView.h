#pragma once
// Shows a picture owned elsewhere from its top-left corner, unscaled. The widget's own
// size decides how much of the picture is visible, so the owner can keep one fixed
// bitmap and merely resize the view to the area it is working on.

#include <QWidget>

class QImage;

namespace lyr {

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // The picture stays owned by the caller and must outlive the view or be reset to
    // null first; after drawing into it, call update() to show the change.
    void setImage(const QImage* image);
    const QImage* image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* image_ = nullptr;
};

}  // namespace lyr
