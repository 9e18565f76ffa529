#include "preview/WaterfallPicture.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "preview/AxisTicks.h"
#include "preview/ColorMap.h"

namespace lyr::preview {

namespace {

constexpr int kTextPixels = 13;  // the size of a window's usual text on a 96 dpi screen
constexpr int kTick = 5;
constexpr int kGap = 6;
constexpr int kMargin = 10;
constexpr int kColourBarWidth = 200;
constexpr QRgb kBackground = 0xFF1E1E1E;
constexpr QRgb kInk = 0xFFD8D8D8;
constexpr int kFrequencyLabelsPixels = 110;  // about one label this far apart
constexpr int kTimeTicks = 5;                // about this many, whatever the length

// Labels in the application's sans font. Fonts need a QGuiApplication: a process
// without one gets the picture without its labels rather than a crash. Without any
// font installed Qt still measures and draws (nothing visible), so the layout holds.
class Labels {
public:
    Labels()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            return;
        QFont font = QGuiApplication::font();
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(kTextPixels);
        font_ = font;
        metrics_.emplace(font);
    }

    int width(const QString& text) const { return metrics_ ? metrics_->horizontalAdvance(text) : 0; }
    int height() const { return metrics_ ? metrics_->height() : kTextPixels; }
    int widest(const std::vector<Tick>& ticks) const
    {
        int widest = 0;
        for (const Tick& tick : ticks)
            widest = std::max(widest, width(tick.label));
        return widest;
    }

    // `text` with its box's top-left corner at `at`.
    void draw(QPainter& painter, QPoint at, const QString& text) const
    {
        if (!metrics_)
            return;
        painter.setFont(*font_);
        painter.setPen(QColor(kInk));
        painter.drawText(at + QPoint(0, metrics_->ascent()), text);
    }

private:
    std::optional<QFont> font_;
    std::optional<QFontMetrics> metrics_;
};

// Where the time labels count from and in what: seconds for a second or more, else
// milliseconds, else microseconds, so labels stay short.
struct TimeUnit {
    double seconds;
    QString suffix;
};

TimeUnit TimeUnitFor(double span)
{
    if (span >= 1)
        return {1, QStringLiteral(" s")};
    if (span >= 1e-3)
        return {1e-3, QStringLiteral(" ms")};
    return {1e-6, QStringLiteral(" \u00B5s")};
}

std::vector<Tick> TimeTicks(const PictureFacts& facts)
{
    if (!(facts.seconds > 0))
        return {};
    const TimeUnit unit = TimeUnitFor(facts.seconds);
    return TicksBetween(0, facts.seconds, StepForAbout(facts.seconds, kTimeTicks), unit.seconds, unit.suffix);
}

// Labels in MHz or kHz, absolute when the centre is known, else as offsets from it;
// as many as fit side by side with room between them.
std::vector<Tick> FrequencyTicks(const PictureFacts& facts, const Labels& labels)
{
    const double centre = facts.centreFrequency.value_or(0);
    const bool absolute = facts.centreFrequency.has_value();
    const bool megahertz = absolute ? std::abs(centre) >= 1e6 : facts.sampleRate >= 2e6;
    const double unit = megahertz ? 1e6 : 1e3;
    const QString suffix = megahertz ? QStringLiteral(" MHz") : QStringLiteral(" kHz");
    std::vector<Tick> ticks;
    for (int wanted = std::max(1, facts.columns / kFrequencyLabelsPixels); wanted >= 1; wanted /= 2) {
        const double step = RoundStep(facts.sampleRate, wanted);
        ticks = TicksBetween(centre - facts.sampleRate / 2, centre + facts.sampleRate / 2, step, unit, suffix, !absolute);
        if (labels.widest(ticks) + 2 * kGap < step / facts.sampleRate * facts.columns || wanted == 1)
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

// What the picture holds besides the levels, measured before it is made.
struct Layout {
    std::vector<Tick> frequencyTicks;
    std::vector<Tick> timeTicks;
    QString rate;
    QString floor;
    QString top;
    QRect plot;
    QSize size;
};

Layout Arrange(const PictureFacts& facts, const Labels& labels)
{
    Layout layout;
    layout.frequencyTicks = FrequencyTicks(facts, labels);
    layout.timeTicks = TimeTicks(facts);
    layout.rate = QStringLiteral("%1 kS/s   FFT %2").arg(facts.sampleRate / 1e3, 0, 'g', 6).arg(facts.columns);
    layout.floor = QStringLiteral("%1 dB").arg(std::lround(facts.floorDb));
    layout.top = QStringLiteral("%1 dB").arg(std::lround(facts.topDb));
    const int text = labels.height();
    const int left = kMargin + labels.widest(layout.timeTicks) + kGap + kTick;
    const int right = kMargin + labels.widest(layout.frequencyTicks) / 2;
    const int top = kMargin + text / 2;
    const int bottom = kTick + kGap / 2 + text + 2 * kGap + text + kMargin;
    const int caption = labels.width(layout.rate) + 4 * kGap + labels.width(layout.floor) + kGap + kColourBarWidth + kGap +
                        labels.width(layout.top);
    layout.plot = QRect(left, top, facts.columns, facts.rows);
    layout.size = QSize(std::max(left + facts.columns + right, left + caption + kMargin), top + facts.rows + bottom);
    return layout;
}

void DrawFrequencyAxis(QPainter& painter, const Labels& labels, const Layout& layout, const PictureFacts& facts)
{
    const QRect& plot = layout.plot;
    const double lowest = facts.centreFrequency.value_or(0) - facts.sampleRate / 2;
    const int y = plot.bottom() + 1;
    painter.fillRect(QRect(plot.left(), y, plot.width(), 1), QColor(kInk));
    for (const Tick& tick : layout.frequencyTicks) {
        const int x = plot.left() + static_cast<int>(std::lround((tick.value - lowest) / facts.sampleRate * plot.width()));
        painter.fillRect(QRect(x, y, 1, kTick), QColor(kInk));
        labels.draw(painter, QPoint(x - labels.width(tick.label) / 2, y + kTick + kGap / 2), tick.label);
    }
}

void DrawTimeAxis(QPainter& painter, const Labels& labels, const Layout& layout, const PictureFacts& facts)
{
    const QRect& plot = layout.plot;
    const int x = plot.left() - 1;
    painter.fillRect(QRect(x, plot.top(), 1, plot.height()), QColor(kInk));
    for (const Tick& tick : layout.timeTicks) {
        const int y = plot.top() + static_cast<int>(std::lround(tick.value / facts.seconds * plot.height()));
        if (y > plot.bottom())
            continue;
        painter.fillRect(QRect(x - kTick, y, kTick, 1), QColor(kInk));
        const int width = labels.width(tick.label);
        labels.draw(painter, QPoint(x - kTick - kGap - width, std::max(0, y - labels.height() / 2)), tick.label);
    }
}

// The rate and FFT size on the left, the colour bar with its dB at either end on the right.
void DrawCaption(QPainter& painter, const Labels& labels, const Layout& layout)
{
    const int height = labels.height();
    const int y = layout.size.height() - kMargin - height;
    labels.draw(painter, QPoint(layout.plot.left(), y), layout.rate);
    const int barRight = layout.size.width() - kMargin - labels.width(layout.top) - kGap;
    const int barLeft = barRight - kColourBarWidth;
    const ColorMap colours;
    for (int i = 0; i < kColourBarWidth; ++i)
        painter.fillRect(QRect(barLeft + i, y, 1, height), QColor(colours.at(static_cast<float>(i) / (kColourBarWidth - 1))));
    labels.draw(painter, QPoint(barRight + kGap, y), layout.top);
    labels.draw(painter, QPoint(barLeft - kGap - labels.width(layout.floor), y), layout.floor);
}

}  // namespace

Picture DrawWaterfall(const std::vector<float>& levels, const PictureFacts& facts)
{
    const Labels labels;
    const Layout layout = Arrange(facts, labels);
    Picture picture{QImage(layout.size, QImage::Format_RGB32), layout.plot};
    picture.image.fill(kBackground);
    DrawPlot(picture.image, picture.plot, levels, facts);
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawFrequencyAxis(painter, labels, layout, facts);
    DrawTimeAxis(painter, labels, layout, facts);
    DrawCaption(painter, labels, layout);
    return picture;
}

}  // namespace lyr::preview
