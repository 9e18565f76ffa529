/*
 * Serves pixel colours from a table computed at compile time.
 */
#include "display/ExpandPixel.h"

namespace lyr {

const std::array<Rgb, 256>& PixelTable()
{
    static constexpr std::array<Rgb, 256> table = [] {
        std::array<Rgb, 256> colours{};
        // An 8-bit counter would wrap from 255 to 0 and never end.
        for (unsigned p = 0; p < 256; ++p)
            colours[p] = ExpandPixel(static_cast<uint8_t>(p));
        return colours;
    }();
    return table;
}

}  // namespace lyr
