#pragma once
// Where a preview window goes and how large, so that the whole picture is in sight on
// the screen: the picture scaled down when it does not fit at 100 % (never enlarged),
// the window with its frame within the screen's available area.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace lyr {

struct PreviewPlace {
    QRect geometry;  // the window's, without its frame
    QSize shown;     // the picture's size within it
};

// `picture` at 100 %; `chrome`: the room the window needs besides the picture (its
// other rows, margins, the picture area's frame); `frame`: the window frame's
// margins; `current`: the window's geometry now, whose centre it keeps where it can;
// `available`: the screen's available geometry.
PreviewPlace PlacePreview(QSize picture, QSize chrome, QMargins frame, QRect current, QRect available);

}  // namespace lyr
