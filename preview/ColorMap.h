#pragma once
// A perceptual colour map for levels from 0 (lowest) to 1 (highest): dark violet
// through blue and teal to green and yellow, with lightness rising evenly, so equal
// steps in level look like equal steps in colour, in grey too. The table is made
// by interpolating five anchor colours in the OKLab colour space.

#include <QRgb>
#include <array>

namespace lyr::preview {

class ColorMap {
public:
    static constexpr int kSize = 256;

    ColorMap();

    // The colour of a level; levels outside [0, 1] (and NaN) are clamped.
    QRgb at(float level) const;
    const std::array<QRgb, kSize>& table() const { return table_; }

private:
    std::array<QRgb, kSize> table_{};
};

}  // namespace lyr::preview
