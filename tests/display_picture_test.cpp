// The pixel colour expansion and drawing into the display-copy picture.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "display/ExpandPixel.h"
#include "display/ScanPicture.h"

namespace lyr {
namespace {

// Checks the expansion of one-byte pixels to RGB against fixed values, then uses that expansion to
// judge what ScanPicture draws. ReferenceDrawing sets the pixels of a column one by one on a copy
// of the image, and the result has to equal what drawColumn made of the same Ramp bytes. A
// QSignalSpy on the changed signal shows whether a call painted anything and which rectangle it
// reported. The frame fill tests also cover when a repeated fill may be skipped.
TEST(ExpandPixel, TableGivesTheDeviceColours)
{
    struct Case {
        uint8_t pixel;
        Rgb colour;
    };
    // Bits 0 and 1 give red in steps of 85, bits 2 to 4 green and bits 5 to 7 blue, both as n *
    // 255 / 7 with the fraction dropped. 0x25 is 001 001 01, so blue 36, green 36, red 85; 0x60
    // has blue 3, 765 / 7 = 109.
    const Case cases[] = {
        {0xE0, {0, 0, 255}},    {0x1C, {0, 255, 0}},   {0x03, {255, 0, 0}},  {0xFF, {255, 255, 255}},
        {0x00, {0, 0, 0}},      {0x25, {85, 36, 36}},  {0x01, {85, 0, 0}},   {0x02, {170, 0, 0}},
        {0x20, {0, 0, 36}},     {0x40, {0, 0, 72}},    {0x60, {0, 0, 109}},  {0x80, {0, 0, 145}},
        {0xA0, {0, 0, 182}},    {0xC0, {0, 0, 218}},   {0x04, {0, 36, 0}},   {0x18, {0, 218, 0}},
    };
    for (const Case& c : cases) {
        const Rgb got = PixelTable()[c.pixel];
        // The channels are cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(got, c.colour) << "pixel 0x" << std::hex << int(c.pixel) << std::dec << ": " << int(got.red)
                                 << "/" << int(got.green) << "/" << int(got.blue);
    }
}

QColor ColourOf(uint8_t pixel)
{
    const Rgb rgb = ExpandPixel(pixel);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// What drawColumn must produce: every pixel set on its own, the outside skipped.
QImage ReferenceDrawing(QImage image, int x, int y, const std::vector<uint8_t>& pixels)
{
    for (size_t r = 0; r < pixels.size(); ++r) {
        // Added in long long, since y may be INT_MAX and an int sum would overflow.
        const long long row = static_cast<long long>(y) + static_cast<long long>(r);
        if (x >= 0 && x < image.width() && row >= 0 && row < image.height())
            image.setPixelColor(x, static_cast<int>(row), ColourOf(pixels[r]));
    }
    return image;
}

// Gives 1, 38, 75, 112 and so on, modulo 256. Neighbours always differ, so a column shifted by one
// row doesn't match; 37 is odd, so 256 entries hold every pixel value once.
std::vector<uint8_t> Ramp(size_t length)
{
    std::vector<uint8_t> pixels(length);
    for (size_t i = 0; i < length; ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + 1);
    return pixels;
}

TEST(ScanPicture, StartsAllBlackAtItsFixedSize)
{
    ScanPicture picture;
    const QImage& image = picture.image();
    ASSERT_EQ(image.size(), QSize(810, 490));
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    // A new QImage has uninitialised pixels, so it must be filled before it is compared.
    QImage black(image.size(), QImage::Format_RGB888);
    black.fill(Qt::black);
    EXPECT_EQ(image, black);
}

TEST(ScanPicture, ColumnLandsOnItsPixelsOnly)
{
    ScanPicture picture;
    const std::vector<uint8_t> pixels{0xE0, 0x1C, 0x03, 0xFF, 0x25};
    picture.drawColumn(104, 5, pixels);
    const QImage& image = picture.image();
    EXPECT_EQ(image.pixelColor(104, 5), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(104, 6), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(104, 7), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(104, 8), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(104, 9), QColor(85, 36, 36));
    ScanPicture blank;
    // Comparing the whole image also catches pixels changed outside the column.
    EXPECT_EQ(image, ReferenceDrawing(blank.image(), 104, 5, pixels));
}

TEST(ScanPicture, ColumnIsClippedToThePicture)
{
    struct Case {
        std::string name;
        int x;
        int y;
        size_t length;
        QRect changed;  // empty: no signal
    };
    // Clipping has to drop pixels from the start of the data as well as the end: "starts above"
    // covers rows -3 to 1, so the first three pixels are skipped and the last two land in rows 0
    // and 1. The INT_MIN and INT_MAX cases would expose an overflow in the row arithmetic.
    const Case cases[] = {
        {"inside", 5, 5, 480, QRect(5, 5, 1, 480)},
        {"first and last column", 0, 0, 490, QRect(0, 0, 1, 490)},
        {"last column", 809, 100, 3, QRect(809, 100, 1, 3)},
        {"left of the picture", -1, 5, 480, QRect()},
        {"right of the picture", 810, 5, 480, QRect()},
        {"far right", INT_MAX, 0, 10, QRect()},
        {"starts above", 20, -3, 5, QRect(20, 0, 1, 2)},
        {"runs off the bottom", 30, 488, 5, QRect(30, 488, 1, 2)},
        {"longer than the picture", 40, -100, 1000, QRect(40, 0, 1, 490)},
        {"below the picture", 50, 490, 5, QRect()},
        {"far above", 60, INT_MIN, 100, QRect()},
        {"far below", 60, INT_MAX, 100, QRect()},
        {"empty", 70, 10, 0, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanPicture picture;
        QSignalSpy changed(&picture, &ScanPicture::changed);
        const std::vector<uint8_t> pixels = Ramp(c.length);
        const QImage before = picture.image();
        picture.drawColumn(c.x, c.y, pixels);
        EXPECT_EQ(picture.image(), ReferenceDrawing(before, c.x, c.y, pixels));
        if (c.changed.isEmpty()) {
            EXPECT_EQ(changed.count(), 0);
        } else {
            // Asserted, because the next line reads the first recorded signal and needs one to be
            // there.
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(changed.at(0).at(0).toRect(), c.changed);
        }
    }
}

TEST(ScanPicture, FrameFillPaintsOnlyTheControlsPart)
{
    ScanPicture picture;
    // Column 600 lies to the right of the 530 columns filled below, so it has to survive the fill.
    picture.drawColumn(600, 5, Ramp(480));
    const QImage before = picture.image();
    picture.setFrameColor(QColor(10, 200, 30));
    QSignalSpy changed(&picture, &ScanPicture::changed);
    picture.fillFrame(QSize(530, 397));

    const QImage& image = picture.image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x < 530 && y < 397;
            const QColor expected = inside ? QColor(10, 200, 30) : before.pixelColor(x, y);
            ASSERT_EQ(image.pixelColor(x, y), expected) << x << "," << y;
        }
    }
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toRect(), QRect(0, 0, 530, 397));

    // The same fill again changes nothing; one after a drawn column, another colour or
    // a replaced picture paints again.
    picture.fillFrame(QSize(530, 397));
    EXPECT_EQ(changed.count(), 1);
    picture.drawColumn(7, 7, Ramp(3));
    picture.fillFrame(QSize(530, 397));
    // Row 8 held the second pixel of the column just drawn, so the frame colour here proves a real
    // repaint.
    EXPECT_EQ(picture.image().pixelColor(7, 8), QColor(10, 200, 30));
    picture.setFrameColor(Qt::blue);
    picture.fillFrame(QSize(530, 397));
    EXPECT_EQ(picture.image().pixelColor(0, 0), QColor(Qt::blue));
    picture.setImage(before);
    picture.fillFrame(QSize(530, 397));
    EXPECT_EQ(picture.image().pixelColor(0, 0), QColor(Qt::blue));
    // In order: first fill, column, fill, blue fill, replaced picture, fill. The skipped fill and
    // the two colour settings add nothing.
    EXPECT_EQ(changed.count(), 6);  // the column and the replaced picture report too
}

TEST(ScanPicture, FrameFillStaysInsideThePicture)
{
    ScanPicture picture;
    picture.setFrameColor(Qt::white);
    picture.fillFrame(QSize(5000, 5000));
    QImage white(810, 490, QImage::Format_RGB888);
    white.fill(Qt::white);
    EXPECT_EQ(picture.image(), white);

    QSignalSpy changed(&picture, &ScanPicture::changed);
    // Red differs from what is there, so a fill with an empty or negative size that painted anyway
    // would be seen.
    picture.setFrameColor(Qt::red);
    picture.fillFrame(QSize(-5, 20));
    picture.fillFrame(QSize(0, 0));
    EXPECT_EQ(picture.image(), white);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ScanPicture, DrawingDoesNotReachACopyTakenBefore)
{
    ScanPicture picture;
    // QImage copies share their pixels until one is written to, so drawColumn must detach from
    // this copy before it paints.
    const QImage copy = picture.image();  // e.g. what the clipboard holds
    picture.drawColumn(5, 5, Ramp(10));
    EXPECT_EQ(copy.pixelColor(5, 6), QColor(Qt::black));
    // The second Ramp value is 38, which expands to a colour other than black.
    EXPECT_NE(picture.image().pixelColor(5, 6), QColor(Qt::black));
}

}  // namespace
}  // namespace lyr
