#pragma once
// Checks of what a real display shows, made on a grab of the whole screen: captions
// that do not fit their controls, the display copy against the device's screen, the
// rows of a list, and whether a check box shows its tick. Each returns what is wrong,
// one line per fault; an empty list means the check passed. Used by the window check
// (WindowCheck.h) that lyr71_window_check runs under a real X server.

#include <QHash>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QCheckBox;
class QWidget;

namespace lyr {

// The whole screen as the display shows it now, 32-bit RGB.
QImage GrabScreen();

// Every visible label, button, check box, radio button, group box title, tab and
// read-only line edit inside `top` whose text needs more room than it has, or that
// sticks out of its parent or off the screen.
QStringList ClippedCaptions(const QWidget& top);

// The picture shown at `view` (its top-left at the view's top-left, unscaled) against
// `expected(x, y)` for every pixel of the view; a few mismatches are named.
QStringList PictureMismatches(const QImage& screen, const QWidget& view,
                              const std::function<QRgb(int x, int y)>& expected);

// Rows of `list` whose text differs from `expected`, that are missing, that lie
// outside the visible part of the list or whose text does not fit its cell, or that
// show no text on the screen.
QStringList RowFaults(const QImage& screen, const QAbstractItemView& list, const QStringList& expected);

// Empty when the screen shows `box` ticked, as the box's style draws a tick.
QStringList TickFaults(const QImage& screen, const QCheckBox& box);

// Where each visible widget inside `top` (and `top` itself) lies on the screen.
using Placements = QHash<const QWidget*, QRect>;
Placements PlacementsOf(const QWidget& top);

// Widgets of `before` that are still visible inside `top` but moved or changed size
// since, apart from `except` and the widgets inside it.
QStringList MovedSince(const Placements& before, const QWidget& top, const QWidget& except);

// Visible widgets of `widget`'s window that it covers in part, apart from those that
// hold it and those it holds.
QStringList CoveredBy(const QWidget& widget);

}  // namespace lyr
