#pragma once
// A small built-in bitmap font (5 x 7 pixels a character) for the labels of a
// waterfall, so that a picture can be made without a windowing system or fonts:
// lyrctl runs headless. It has the digits and the few signs and letters the labels
// use; any other character is left blank.

#include <QImage>
#include <QRgb>
#include <QString>

namespace lyr::preview {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Width in pixels of `text` at `scale`, with one pixel column (times scale)
// between characters.
int TextWidth(const QString& text, int scale);

// Draws `text` with its top-left corner at (x, y); pixels outside the image are
// left out.
void DrawText(QImage& image, int x, int y, const QString& text, QRgb colour, int scale);

}  // namespace lyr::preview
