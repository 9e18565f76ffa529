#include "sim/DeviceScreen.h"

#include <array>
#include <cstddef>

namespace lyr::sim {

namespace {
constexpr int kBarsHeight = 160;
constexpr int kGridStep = 40;
constexpr uint8_t kWhite = 0xFF;
constexpr uint8_t kBlack = 0x00;

// White, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<uint8_t, 8> kBars{0xFF, 0x1F, 0xFC, 0x1C, 0xE3, 0x03, 0xE0, 0x00};

// Text-like marks: cells of 5 x 7 dots with one blank column between them.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kTextLeft = 20;
constexpr std::array<int, 2> kTextTops{203, 403};

// The moving block advances this far per frame and wraps at the screen's edge.
constexpr int kBlockWidth = 24;
constexpr int kBlockStep = 16;
// The frame counter: one cell per bit, lowest bit on the right, lit cells white.
constexpr int kCounterBits = 16;
constexpr int kCounterCell = 8;
constexpr int kCounterLeft = 20;

// A fixed dot pattern per cell, spread from the cell number.
uint64_t GlyphBits(int cell)
{
    uint64_t bits = static_cast<uint64_t>(cell + 1) * 0x9E3779B97F4A7C15ull;
    bits ^= bits >> 29;
    return bits * 0xBF58476D1CE4E5B9ull;
}

bool OnTextMark(int x, int y, int width)
{
    if (x < kTextLeft || x >= width - kTextLeft)
        return false;
    for (int top : kTextTops) {
        if (y < top || y >= top + kGlyphHeight)
            continue;
        const int cell = (x - kTextLeft) / kCellWidth;
        const int column = (x - kTextLeft) % kCellWidth;
        if (column == kGlyphWidth)
            return false;
        const int dot = (y - top) * kGlyphWidth + column;
        return (GlyphBits(cell) >> dot & 1u) != 0;
    }
    return false;
}
}  // namespace

DeviceScreen::DeviceScreen(Mode mode)
    : mode_(mode)
    , width_(mode == Mode::Wvga ? 800 : 640)
    , pixels_(static_cast<size_t>(width_) * kHeight)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width_; ++x)
            pixels_[static_cast<size_t>(y) * width_ + x] = patternAt(x, y);
}

uint8_t DeviceScreen::pixel(int x, int y) const
{
    if (x < 0 || x >= width_ || y < 0 || y >= kHeight)
        return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void DeviceScreen::showFrame(int frame)
{
    frame_ = frame;
    for (int y = kMotionBandTop; y < kMotionBandTop + kMotionBandHeight; ++y)
        for (int x = 0; x < width_; ++x)
            pixels_[static_cast<size_t>(y) * width_ + x] = motionAt(x, y);
}

uint8_t DeviceScreen::motionAt(int x, int y) const
{
    constexpr uint8_t kBand = 0x49;  // dark grey, so that both marks stand out
    constexpr uint8_t kBlock = 0x1F;  // yellow
    const int row = y - kMotionBandTop;
    const int blockLeft = frame_ * kBlockStep % (width_ - kBlockWidth);
    if (row >= kCounterCell && x >= blockLeft && x < blockLeft + kBlockWidth)
        return kBlock;
    if (row < kCounterCell - 1 && x >= kCounterLeft && x < kCounterLeft + kCounterBits * kCounterCell) {
        const int cell = (x - kCounterLeft) / kCounterCell;
        const int bit = kCounterBits - 1 - cell;
        const bool gap = (x - kCounterLeft) % kCounterCell == kCounterCell - 1;
        if (!gap && (frame_ >> bit & 1) != 0)
            return kWhite;
    }
    return kBand;
}

uint8_t DeviceScreen::patternAt(int x, int y) const
{
    if (y < kBarsHeight)
        return kBars[static_cast<size_t>(x * 8 / width_)];
    if (OnTextMark(x, y, width_))
        return kBlack;
    if (x % kGridStep == 0 || y % kGridStep == 0)
        return kWhite;
    const int blue = x * 8 / width_;
    const int green = (y - kBarsHeight) * 8 / (kHeight - kBarsHeight);
    const int dither = (x + y) & 3;
    return static_cast<uint8_t>(blue << 5 | green << 2 | dither);
}

}  // namespace lyr::sim
