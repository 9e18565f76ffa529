#pragma once
// The power spectra behind a waterfall: Hann-windowed FFTs (FFTW, single
// precision) of fftSize frames, their power averaged per image row and kept in dB,
// lowest frequency first (the DC bin in the middle). A full-scale complex tone
// reads 0 dB.

#include <complex>
#include <memory>
#include <span>
#include <vector>

namespace lyr::preview {

class Spectrogram {
public:
    Spectrogram(int fftSize, int rows);
    ~Spectrogram();
    Spectrogram(const Spectrogram&) = delete;
    Spectrogram& operator=(const Spectrogram&) = delete;

    int fftSize() const { return size_; }
    int rows() const { return rows_; }

    // Adds the spectrum of fftSize frames to `row`; rows are filled in order, and a
    // row is finished (averaged, into dB) when a later one begins or at finish().
    void add(std::span<const std::complex<float>> frames, int row);
    void finish();

    // Row-major: rows() rows of fftSize() levels in dB. Rows no transform fell on
    // stay at -infinity.
    const std::vector<float>& levels() const { return levels_; }

private:
    void closeRow();

    struct Plan;
    int size_;
    int rows_;
    std::unique_ptr<Plan> plan_;
    std::vector<float> window_;
    float windowPowerGain_ = 1;    // (sum of the window)^2
    std::vector<double> power_;    // of the open row
    int openRow_ = -1;
    int transformsInRow_ = 0;
    std::vector<float> levels_;
};

}  // namespace lyr::preview
