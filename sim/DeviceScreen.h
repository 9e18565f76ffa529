#pragma once
// The simulated device's screen: 480 lines of 800 columns (WVGA) or 640 (VGA), one
// pixel byte each (blue in bits 7-5, green 4-2, red 1-0). It holds a fixed pattern
// that is easy to recognise in a copy and gives away a misplaced pixel: colour bars
// across the top, below them a gradient with a fine dither (so neighbouring pixels
// differ), a grid every 40 pixels and two lines of text-like marks.
//
// A screen in motion (showFrame()) replaces one band below the bars with what changes
// from frame to frame: a block that moves to the right and a row of cells that count
// the frames in binary. Everything else stays as it was, so two frames differ only
// inside the motion band (kMotionBandTop, kMotionBandHeight).

#include <cstdint>
#include <vector>

namespace lyr::sim {

class DeviceScreen {
public:
    enum class Mode { Wvga, Vga };
    static constexpr int kHeight = 480;

    explicit DeviceScreen(Mode mode = Mode::Wvga);

    Mode mode() const { return mode_; }
    int width() const { return width_; }
    int height() const { return kHeight; }
    // The pixel byte at (x, y); 0 outside the screen.
    uint8_t pixel(int x, int y) const;

    // The screen as it is in the given frame of the motion (0, 1, ...).
    void showFrame(int frame);
    int frame() const { return frame_; }  // -1: the still screen
    // The band that moves: these rows, the whole width.
    static constexpr int kMotionBandTop = 170;
    static constexpr int kMotionBandHeight = 24;

private:
    uint8_t patternAt(int x, int y) const;
    uint8_t motionAt(int x, int y) const;

    Mode mode_;
    int width_;
    int frame_ = -1;
    std::vector<uint8_t> pixels_;  // row by row
};

}  // namespace lyr::sim
