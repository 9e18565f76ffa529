#pragma once
// The simulator's moving screen (SimConfig::screenMotion) as a test expects a copy of
// it: the whole picture a copy of an area gives for a given frame of the motion, and
// where two pictures first differ, for a readable failure.

#include <QImage>
#include <QString>

#include "display/ScanArea.h"
#include "display/ScanPicture.h"
#include "sim/DeviceModel.h"
#include "sim/DeviceScreen.h"
#include "tests/support/SavedPicture.h"

namespace lyr::test {

inline sim::SimConfig MovingScreenConfig()
{
    sim::SimConfig config;
    config.screenMotion = true;
    return config;
}

// An area around the moving band, small enough for many quick frames.
inline constexpr ScanRect kMovingArea{0, sim::DeviceScreen::kMotionBandTop - 10, 200,
                                      sim::DeviceScreen::kMotionBandHeight + 20};

// The picture after a copy of `area` from frame `frame` of the motion, drawn on a
// picture that was `outside` all over and framed in `frame colour`.
inline QImage ExpectedPicture(int frame, const ScanRect& area, Rgb frameColour, Rgb outside = {})
{
    sim::DeviceScreen screen;
    screen.showFrame(frame);
    QImage expected(ScanPicture::kWidth, ScanPicture::kHeight, QImage::Format_RGB888);
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const Rgb rgb = ExpectedAfterScan(screen, area, x, y, frameColour, outside);
            expected.setPixel(x, y, qRgb(rgb.red, rgb.green, rgb.blue));
        }
    }
    return expected;
}

// "" when both hold the same pixels, else the first place where they differ.
inline QString PictureDifference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2").arg(actual.width()).arg(actual.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("first difference at %1,%2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                    .arg(expected.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

}  // namespace lyr::test
