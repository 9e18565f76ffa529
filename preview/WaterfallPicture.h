#pragma once
// Draws a waterfall's levels and its axes into a picture.

#include <QImage>
#include <QRect>
#include <optional>
#include <vector>

namespace lyr::preview {

struct PictureFacts {
    int columns = 0;                       // FFT bins
    int rows = 0;
    double sampleRate = 0;
    std::optional<double> centreFrequency;
    double seconds = 0;                    // the time the rows span
    float floorDb = 0;                     // drawn in the map's darkest colour, and below
    float topDb = 0;                       // its brightest
};

struct Picture {
    QImage image;
    QRect plot;  // where the levels are: column = bin, row = row
};

// `levels`: rows x columns dB values, row-major.
Picture DrawWaterfall(const std::vector<float>& levels, const PictureFacts& facts);

}  // namespace lyr::preview
