#pragma once
// The bytes of a display scan request and the size of the column frames it brings
// back. Plain C++: shared by the window's scan, lyrctl and their tests.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lyr {

// A rectangle of the device screen: first column, first line, width, height.
struct ScanRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const ScanRect&, const ScanRect&) = default;
};

inline constexpr size_t kScanCommandBytes = 10;

// Payload length of one column frame: the column number (2 bytes) and H pixel bytes,
// filled up to a whole number of device words.
constexpr int ExpectedFrameSize(int height)
{
    return (height + 2 + 3) / 4 * 4;
}

// CMD_SCAN_DISPLAY: code, X, Y, W, H as 16-bit little-endian numbers, then a 0.
std::array<uint8_t, kScanCommandBytes> ScanDisplayCommand(const ScanRect& area);

}  // namespace lyr
