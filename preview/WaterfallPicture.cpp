#include "preview/WaterfallPicture.h"

#include <algorithm>
#include <cmath>

#include "preview/AxisTicks.h"
#include "preview/ColorMap.h"
#include "preview/PixelFont.h"

namespace lyr::preview {

namespace {

constexpr int kScale = 2;                             // text pixels per font pixel
constexpr int kTextHeight = kGlyphHeight * kScale;
constexpr int kTick = 6;
constexpr int kGap = 6;
constexpr int kMargin = 10;
constexpr int kColourBarWidth = 160;
constexpr QRgb kBackground = 0xFF1E1E1E;
constexpr QRgb kInk = 0xFFD8D8D8;
constexpr int kFrequencyLabelsPixels = 110;  // about one label this far apart
constexpr int kTimeLabelsPixels = 60;

void FillRect(QImage& image, const QRect& rect, QRgb colour)
{
    const QRect clipped = rect.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + clipped.left(), line + clipped.right() + 1, colour);
    }
}

// Labels in MHz or kHz, absolute when the centre is known, else as offsets from it.
std::vector<Tick> FrequencyTicks(const PictureFacts& facts, double& lowest, int plotWidth)
{
    const double centre = facts.centreFrequency.value_or(0);
    lowest = centre - facts.sampleRate / 2;
    const double highest = centre + facts.sampleRate / 2;
    const bool absolute = facts.centreFrequency.has_value();
    const bool megahertz = absolute ? std::abs(centre) >= 1e6 : facts.sampleRate >= 2e6;
    const double unit = megahertz ? 1e6 : 1e3;
    const QString suffix = megahertz ? QStringLiteral(" MHz") : QStringLiteral(" kHz");
    int wanted = std::max(1, plotWidth / kFrequencyLabelsPixels);
    std::vector<Tick> ticks;
    // Fewer ticks until the labels no longer touch.
    for (; wanted >= 1; wanted /= 2) {
        const double step = RoundStep(facts.sampleRate, wanted);
        ticks = TicksBetween(lowest, highest, step, unit, suffix, !absolute);
        int widest = 0;
        for (const Tick& tick : ticks)
            widest = std::max(widest, TextWidth(tick.label, kScale));
        if (widest + 2 * kGap < step / facts.sampleRate * plotWidth || wanted == 1)
            break;
    }
    return ticks;
}

void DrawPlot(QImage& image, const QRect& plot, const std::vector<float>& levels, const PictureFacts& facts)
{
    const ColorMap colours;
    const float range = std::max(facts.topDb - facts.floorDb, 1.0f);
    for (int row = 0; row < facts.rows; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(plot.top() + row)) + plot.left();
        const float* level = levels.data() + static_cast<size_t>(row) * static_cast<size_t>(facts.columns);
        for (int column = 0; column < facts.columns; ++column)
            line[column] = colours.at((level[column] - facts.floorDb) / range);
    }
}

void DrawFrequencyAxis(QImage& image, const QRect& plot, const PictureFacts& facts)
{
    double lowest = 0;
    const std::vector<Tick> ticks = FrequencyTicks(facts, lowest, plot.width());
    const int y = plot.bottom() + 1;
    FillRect(image, QRect(plot.left(), y, plot.width(), 1), kInk);
    for (const Tick& tick : ticks) {
        const int x = plot.left() + static_cast<int>(std::lround((tick.value - lowest) / facts.sampleRate * plot.width()));
        FillRect(image, QRect(x, y, 1, kTick), kInk);
        DrawText(image, x - TextWidth(tick.label, kScale) / 2, y + kTick + kGap / 2, tick.label, kInk, kScale);
    }
}

void DrawTimeAxis(QImage& image, const QRect& plot, const PictureFacts& facts)
{
    const int x = plot.left() - 1;
    FillRect(image, QRect(x, plot.top(), 1, plot.height()), kInk);
    if (!(facts.seconds > 0))
        return;
    const int wanted = std::max(1, plot.height() / kTimeLabelsPixels);
    const double step = RoundStep(facts.seconds, wanted);
    for (const Tick& tick : TicksBetween(0, facts.seconds, step, 1, QStringLiteral(" s"))) {
        const int y = plot.top() + static_cast<int>(std::lround(tick.value / facts.seconds * plot.height()));
        if (y > plot.bottom())
            continue;
        FillRect(image, QRect(x - kTick, y, kTick, 1), kInk);
        const int width = TextWidth(tick.label, kScale);
        DrawText(image, x - kTick - kGap - width, std::max(0, y - kTextHeight / 2), tick.label, kInk, kScale);
    }
}

// The rate and FFT size on the left, the colour scale with its dB ends on the right.
void DrawCaption(QImage& image, const QRect& plot, const PictureFacts& facts)
{
    const int y = image.height() - kMargin - kTextHeight;
    const QString rate = QStringLiteral("%1 kS/s  FFT %2").arg(facts.sampleRate / 1e3, 0, 'g', 6).arg(facts.columns);
    DrawText(image, plot.left(), y, rate, kInk, kScale);
    const QString top = QStringLiteral("%1 dB").arg(std::lround(facts.topDb));
    const QString floor = QStringLiteral("%1 dB").arg(std::lround(facts.floorDb));
    const int barRight = image.width() - kMargin - TextWidth(top, kScale) - kGap;
    const int barLeft = barRight - kColourBarWidth;
    const ColorMap colours;
    for (int i = 0; i < kColourBarWidth; ++i)
        FillRect(image, QRect(barLeft + i, y, 1, kTextHeight), colours.at(static_cast<float>(i) / (kColourBarWidth - 1)));
    DrawText(image, barRight + kGap, y, top, kInk, kScale);
    DrawText(image, barLeft - kGap - TextWidth(floor, kScale), y, floor, kInk, kScale);
}

}  // namespace

Picture DrawWaterfall(const std::vector<float>& levels, const PictureFacts& facts)
{
    const int timeLabelWidth = TextWidth(QStringLiteral("00.000 s"), kScale);
    const int left = kMargin + timeLabelWidth + kGap + kTick;
    const int right = kMargin + TextWidth(QStringLiteral("000.0000 MHz"), kScale) / 2;
    const int bottom = kTick + kGap + kTextHeight + 2 * kGap + kTextHeight + kMargin;
    const int top = kMargin + kTextHeight / 2;
    const int width = std::max(left + facts.columns + right, left + kColourBarWidth * 3);
    Picture picture{QImage(width, top + facts.rows + bottom, QImage::Format_RGB32),
                    QRect(left, top, facts.columns, facts.rows)};
    picture.image.fill(kBackground);
    DrawPlot(picture.image, picture.plot, levels, facts);
    DrawFrequencyAxis(picture.image, picture.plot, facts);
    DrawTimeAxis(picture.image, picture.plot, facts);
    DrawCaption(picture.image, picture.plot, facts);
    return picture;
}

}  // namespace lyr::preview
