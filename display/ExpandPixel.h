#pragma once
// The device's pixel byte and the colour it stands for: blue in bits 7-5, green in
// bits 4-2 (each k * 255 / 7, truncated) and red in bits 1-0 (k * 85).

#include <array>
#include <cstdint>

namespace lyr {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb ExpandPixel(uint8_t p)
{
    const auto sevenths = [](unsigned k) { return static_cast<uint8_t>(k * 255 / 7); };
    return {static_cast<uint8_t>((p & 3u) * 85), sevenths((p >> 2) & 7u), sevenths(p >> 5)};
}

// All 256 expansions, for drawing loops that touch every pixel.
const std::array<Rgb, 256>& PixelTable();

}  // namespace lyr
