/*
 * Builds a table of 256 colours once, in the constructor, so that looking up a level costs one
 * index calculation. The anchor colours go to OKLab through ToLab, are blended there, and come
 * back through FromLab as opaque sRGB values.
 */
#include "preview/ColorMap.h"

#include <algorithm>
#include <cmath>

namespace lyr::preview {

namespace {

struct Lab {
    double l, a, b;
};

double ToLinear(int channel)
{
    const double c = channel / 255.0;
    // Undoes the sRGB transfer curve, since the matrices in ToLab expect linear light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int FromLinear(double c)
{
    // A blend of two anchors can fall slightly outside the sRGB range; clamping keeps the channel
    // within 0 to 255.
    c = std::clamp(c, 0.0, 1.0);
    const double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(s * 255));
}

// sRGB to OKLab and back (the published OKLab matrices).
Lab ToLab(QRgb rgb)
{
    const double r = ToLinear(qRed(rgb)), g = ToLinear(qGreen(rgb)), b = ToLinear(qBlue(rgb));
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QRgb FromLab(const Lab& lab)
{
    // Cubing reverses the cube roots taken in ToLab.
    const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    return qRgb(FromLinear(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                FromLinear(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                FromLinear(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s));
}

}  // namespace

ColorMap::ColorMap()
{
    // Evenly spaced anchors from dark violet to yellow.
    constexpr std::array<QRgb, 5> kAnchors{0xFF440154, 0xFF3B528B, 0xFF21918C, 0xFF5EC962, 0xFFFDE725};
    std::array<Lab, kAnchors.size()> anchors{};
    std::transform(kAnchors.begin(), kAnchors.end(), anchors.begin(), ToLab);
    constexpr int kSpans = static_cast<int>(kAnchors.size()) - 1;
    for (int i = 0; i < kSize; ++i) {
        const double position = static_cast<double>(i) / (kSize - 1) * kSpans;
        // Entry 100 sits at 100 / 255 * 4 = 1.57, so it lies 0.57 of the way from anchor 1 to
        // anchor 2. Entry 255 sits at exactly 4; the limit keeps it in span 3 with t = 1, where
        // span 4 would read past the last anchor.
        const int span = std::min(static_cast<int>(position), kSpans - 1);
        const double t = position - span;
        const Lab& from = anchors[static_cast<size_t>(span)];
        const Lab& to = anchors[static_cast<size_t>(span + 1)];
        table_[static_cast<size_t>(i)] =
            FromLab({from.l + (to.l - from.l) * t, from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t});
    }
}

QRgb ColorMap::at(float level) const
{
    if (!(level > 0.0f))  // NaN as well
        return table_.front();
    // Adding 0.5 rounds to the nearest entry: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut
    // to 255.
    const auto index = static_cast<size_t>(std::min(level, 1.0f) * (kSize - 1) + 0.5f);
    return table_[index];
}

}  // namespace lyr::preview
