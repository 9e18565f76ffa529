#include "ui/PreviewPlace.h"

#include <algorithm>

#include "ui/FittedPicture.h"

namespace lyr {

namespace {

// The position nearest `wanted` that puts `length` within [from, from + room); `from`
// when it cannot fit, so the window's title bar stays in reach.
int Within(int wanted, int length, int from, int room)
{
    return std::max(from, std::min(wanted, from + room - length));
}

}  // namespace

PreviewPlace PlacePreview(QSize picture, QSize chrome, QMargins frame, QRect current, QRect available)
{
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    PreviewPlace place;
    place.shown = FittedSize(picture, available.size() - frameSize - chrome);
    QRect outer(QPoint(), chrome + place.shown + frameSize);
    outer.moveCenter(current.marginsAdded(frame).center());
    outer.moveTo(Within(outer.left(), outer.width(), available.left(), available.width()),
                 Within(outer.top(), outer.height(), available.top(), available.height()));
    place.geometry = outer.marginsRemoved(frame);
    return place;
}

}  // namespace lyr
