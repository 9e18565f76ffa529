#include "preview/Waterfall.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "preview/IqFile.h"
#include "preview/Spectrogram.h"
#include "preview/WaterfallPicture.h"

namespace lyr::preview {

namespace {

constexpr int kMaxRows = 16384;
constexpr uint64_t kMinRows = 256;        // short recordings get overlapping transforms
constexpr size_t kPieceFrames = 1 << 16;  // read at a time
constexpr float kLeastRangeDb = 20;       // the colour scale spans at least this
constexpr float kMostRangeDb = 60;        // and at most this
constexpr float kBelowNoiseDb = 5;        // its floor this far below the noise floor

// Which transforms a recording of `frames` gets: every `hop` frames one of `size`,
// `count` in all. Back to back normally; overlapping when that would give too few
// rows; one, padded with zeros, when the recording is shorter than a transform.
struct TransformPlan {
    uint64_t hop = 0;
    uint64_t count = 0;
};

TransformPlan PlanTransforms(uint64_t frames, int fftSize)
{
    const auto size = static_cast<uint64_t>(fftSize);
    if (frames <= size)
        return {size, 1};
    if (frames / size >= kMinRows)
        return {size, frames / size};
    const uint64_t hop = std::max<uint64_t>(1, (frames - size) / (kMinRows - 1));
    return {hop, (frames - size) / hop + 1};
}

// The colour scale: its top the loudest bin, its floor a few dB below the noise, so
// that noise shows dark but not black and the colours are spent between the noise
// and the signals. Most bins of a recording hold noise rather than signals, so their
// median estimates the noise floor. The range stays within sensible bounds: a
// recording of noise alone still spans kLeastRangeDb, and one without noise (the
// window's sidelobes fall without end) does not spread its signals' levels over more
// than kMostRangeDb.
void ChooseScale(const std::vector<float>& levels, Waterfall& result)
{
    std::vector<float> finite;
    finite.reserve(levels.size());
    std::copy_if(levels.begin(), levels.end(), std::back_inserter(finite), [](float v) { return std::isfinite(v); });
    if (finite.empty()) {
        result.floorDb = -kMostRangeDb;
        result.topDb = 0;
        return;
    }
    const auto median = finite.begin() + static_cast<std::ptrdiff_t>(finite.size() / 2);
    std::nth_element(finite.begin(), median, finite.end());
    const float noise = *median;
    const float top = *std::max_element(median, finite.end());
    result.topDb = top;
    result.floorDb = top - std::clamp(top - (noise - kBelowNoiseDb), kLeastRangeDb, kMostRangeDb);
}

// part * whole / total without overflow: which of `whole` pieces the part-th of
// `total` falls in.
uint64_t ShareOf(uint64_t part, uint64_t whole, uint64_t total)
{
    return static_cast<uint64_t>(static_cast<unsigned __int128>(part) * whole / total);
}

// Reads the recording once and feeds its transforms to the spectrogram. False when
// cancelled.
bool Analyse(IqFile& file, const TransformPlan& plan, Spectrogram& spectrogram, const Progress& progress)
{
    const auto size = static_cast<size_t>(spectrogram.fftSize());
    std::vector<std::complex<float>> buffer(size + kPieceFrames);
    uint64_t start = 0;  // the file's frame at buffer[0]
    size_t held = 0;
    int shown = -1;
    for (uint64_t t = 0; t < plan.count; ++t) {
        const uint64_t at = t * plan.hop;
        if (at + size > start + held) {
            // Keep what the transform still needs, then read behind it.
            const size_t keep = static_cast<size_t>(start + held - std::min(at, start + held));
            std::memmove(buffer.data(), buffer.data() + (held - keep), keep * sizeof(buffer[0]));
            start = at;
            held = keep;
            while (held < size) {
                const size_t got = file.read(std::span(buffer).subspan(held));
                if (got == 0)
                    break;
                held += got;
            }
            // A recording shorter than one transform is padded with silence.
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(held), buffer.begin() + static_cast<std::ptrdiff_t>(std::max(held, size)), std::complex<float>{});
        }
        spectrogram.add(std::span(buffer).subspan(static_cast<size_t>(at - start), size),
                        static_cast<int>(ShareOf(t, static_cast<uint64_t>(spectrogram.rows()), plan.count)));
        const int percent = static_cast<int>(ShareOf(t + 1, 100, plan.count));
        if (percent != shown && progress) {
            shown = percent;
            if (!progress(percent))
                return false;
        }
    }
    spectrogram.finish();
    return true;
}

Waterfall Failure(const QString& why)
{
    Waterfall result;
    result.error = why;
    return result;
}

}  // namespace

QString FftSizeProblem(int fftSize)
{
    if (fftSize < kMinFftSize || fftSize > kMaxFftSize || !std::has_single_bit(static_cast<unsigned>(fftSize)))
        return QStringLiteral("the FFT size must be a power of two from %1 to %2").arg(kMinFftSize).arg(kMaxFftSize);
    return {};
}

Waterfall render(const QString& file, const Options& options, const Progress& progress)
{
    if (const QString problem = FftSizeProblem(options.fftSize); !problem.isEmpty())
        return Failure(problem);
    if (options.maxRows < 1 || options.maxRows > kMaxRows)
        return Failure(QStringLiteral("the picture's rows must be from 1 to %1").arg(kMaxRows));
    QString why;
    const auto input = IqFile::open(file, why);
    if (!input)
        return Failure(why);
    if (input->frames() == 0)
        return Failure(QStringLiteral("%1 holds no samples").arg(file));

    Waterfall result;
    result.sampleRate = input->sampleRate();
    result.centreFrequency = input->centreFrequency();
    result.notes = input->notes();
    result.frames = input->frames();
    const TransformPlan plan = PlanTransforms(input->frames(), options.fftSize);
    result.transforms = plan.count;
    const int rows = static_cast<int>(std::min<uint64_t>(plan.count, static_cast<uint64_t>(options.maxRows)));
    Spectrogram spectrogram(options.fftSize, rows);
    if (!Analyse(*input, plan, spectrogram, progress)) {
        result.cancelled = true;
        return result;
    }
    if (!input->errorString().isEmpty())
        return Failure(QStringLiteral("cannot read %1: %2").arg(file, input->errorString()));

    ChooseScale(spectrogram.levels(), result);
    PictureFacts facts;
    facts.columns = options.fftSize;
    facts.rows = rows;
    facts.sampleRate = result.sampleRate;
    facts.centreFrequency = result.centreFrequency;
    facts.seconds = static_cast<double>(plan.count * plan.hop) / result.sampleRate;
    facts.floorDb = result.floorDb;
    facts.topDb = result.topDb;
    Picture picture = DrawWaterfall(spectrogram.levels(), facts);
    result.image = std::move(picture.image);
    result.plot = picture.plot;
    return result;
}

QString DefaultPictureName(const QString& file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return info.dir().filePath((dot > 0 ? name.left(dot) : name) + QStringLiteral(".png"));
}

}  // namespace lyr::preview
