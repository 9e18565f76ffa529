/*
 * Accumulates the power of windowed FFTs for one open row at a time. add() closes the open row
 * when the row number changes, and closeRow() turns the sums into dB levels and clears them for
 * the next. The last row is written only by finish(), so levels() is complete only after that
 * call.
 */
#include "preview/Spectrogram.h"

#include <cmath>
#include <fftw3.h>
#include <limits>
#include <mutex>
#include <numbers>
#include <numeric>

namespace lyr::preview {

namespace {

// FFTW's planner keeps global state and must not run in two threads at once; the
// transforms themselves may. Previews can be made on worker threads.
std::mutex& PlannerLock()
{
    // One lock serves all instances, since the planner state it guards is global.
    static std::mutex lock;
    return lock;
}

struct FftwFree {
    void operator()(fftwf_complex* p) const { fftwf_free(p); }
};

}  // namespace

struct Spectrogram::Plan {
    // The plan is tied to these two buffers, so they must outlive it. They do: the destructor's
    // body destroys the plan before the members are freed.
    std::unique_ptr<fftwf_complex[], FftwFree> in;
    std::unique_ptr<fftwf_complex[], FftwFree> out;
    fftwf_plan plan = nullptr;

    explicit Plan(int size)
        : in(fftwf_alloc_complex(static_cast<size_t>(size))), out(fftwf_alloc_complex(static_cast<size_t>(size)))
    {
        const std::lock_guard guard(PlannerLock());
        plan = fftwf_plan_dft_1d(size, in.get(), out.get(), FFTW_FORWARD, FFTW_ESTIMATE);
    }
    ~Plan()
    {
        const std::lock_guard guard(PlannerLock());
        fftwf_destroy_plan(plan);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
};

Spectrogram::Spectrogram(int fftSize, int rows)
    : size_(fftSize), rows_(rows), plan_(std::make_unique<Plan>(fftSize)), window_(static_cast<size_t>(fftSize)),
      power_(static_cast<size_t>(fftSize)),
      levels_(static_cast<size_t>(fftSize) * static_cast<size_t>(rows), -std::numeric_limits<float>::infinity())
{
    // The periodic Hann window, as spectral analysis uses it.
    for (int n = 0; n < size_; ++n)
        window_[static_cast<size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / size_));
    // For this window the sum is N/2. At N = 1024 a full-scale tone centred on a bin peaks at 512,
    // a power of 262144; dividing by the squared sum gives 1, or 0 dB.
    const double sum = std::accumulate(window_.begin(), window_.end(), 0.0);
    windowPowerGain_ = static_cast<float>(sum * sum);
}

// Defined here because unique_ptr needs the complete Plan to delete it.
Spectrogram::~Spectrogram() = default;

void Spectrogram::add(std::span<const std::complex<float>> frames, int row)
{
    // Going back to a closed row would overwrite its levels, not add to them. `frames` must hold
    // at least size_ entries.
    if (row != openRow_) {
        closeRow();
        openRow_ = row;
    }
    fftwf_complex* in = plan_->in.get();
    for (int n = 0; n < size_; ++n) {
        const auto i = static_cast<size_t>(n);
        in[i][0] = frames[i].real() * window_[i];
        in[i][1] = frames[i].imag() * window_[i];
    }
    fftwf_execute(plan_->plan);
    const fftwf_complex* out = plan_->out.get();
    for (size_t k = 0; k < power_.size(); ++k)
        power_[k] += static_cast<double>(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    ++transformsInRow_;
}

void Spectrogram::finish()
{
    closeRow();
}

void Spectrogram::closeRow()
{
    // Also covers the first add() and a repeated finish(), when no row is open.
    if (openRow_ < 0 || openRow_ >= rows_ || transformsInRow_ == 0) {
        openRow_ = -1;
        return;
    }
    const double scale = 1.0 / (static_cast<double>(transformsInRow_) * windowPowerGain_);
    float* row = levels_.data() + static_cast<size_t>(openRow_) * static_cast<size_t>(size_);
    const size_t half = static_cast<size_t>(size_) / 2;
    for (size_t k = 0; k < power_.size(); ++k) {
        // Bin k is at k/N of the sample rate; those from N/2 on are the negative ones.
        const size_t column = (k + half) % power_.size();
        // With 1024 bins, bin 0 lands in column 512, bin 512 in column 0 and bin 1023 in column
        // 511. Zero power gives -infinity, the same as a row without transforms.
        row[column] = static_cast<float>(10.0 * std::log10(power_[k] * scale));
        power_[k] = 0;
    }
    transformsInRow_ = 0;
    openRow_ = -1;
}

}  // namespace lyr::preview
