#pragma once
// A waterfall picture of an I/Q recording, as SDR tools draw one: time runs down,
// frequency across (lowest left, the centre in the middle), each pixel the power of
// one FFT bin in dB through a perceptual colour map. Below it a frequency axis,
// labelled from the recording's centre frequency when it is known (offsets from the
// centre otherwise); on the left a time axis; at the bottom the rate, the FFT size
// and the colour scale.
//
// The file is read once, front to back, in pieces: memory depends on the FFT size
// and the number of rows, not on the file's length. Every row averages the
// transforms that fall on it. A worker thread may call render() and cancel it
// through the progress callback.

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace lyr::preview {

inline constexpr int kMinFftSize = 16;
inline constexpr int kMaxFftSize = 16384;

struct Options {
    int fftSize = 1024;  // a power of two from kMinFftSize to kMaxFftSize: the bins, one column each
    int maxRows = 1024;  // the picture's rows at most
};

struct Waterfall {
    QImage image;                          // null when it failed or was cancelled
    QString error;                         // why it failed; empty otherwise
    bool cancelled = false;
    QRect plot;                            // the waterfall within the image: column = bin
    double sampleRate = 0;
    std::optional<double> centreFrequency; // Hz
    QStringList notes;                     // what the recording said but the picture leaves out, and why
    uint64_t frames = 0;                   // in the recording
    uint64_t transforms = 0;               // taken; rows average them
    float floorDb = 0;                     // the colour map's ends
    float topDb = 0;

    bool ok() const { return !image.isNull(); }
};

// Told the percentage read so far, now and then; returning false cancels.
using Progress = std::function<bool(int percent)>;

// A decoded WAV recording (24- or 32-bit two-channel I/Q, RIFF or RF64) or a SigMF
// pair (either of its two names).
Waterfall render(const QString& file, const Options& options = {}, const Progress& progress = {});

// Where a preview of `file` goes unless told otherwise: its name with ".png" for its
// extension (for a SigMF pair, NAME.png).
QString DefaultPictureName(const QString& file);

// Why an FFT size cannot be used; empty when it can.
QString FftSizeProblem(int fftSize);

}  // namespace lyr::preview
