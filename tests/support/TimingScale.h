#pragma once
// Sets the scale of every interval handed out while it lives, then restores the suite's.

#include "link/Timing.h"

namespace lyr::test {

class TimingScale {
public:
    explicit TimingScale(double scale) : saved_(timing::timingScale()) { timing::setTimingScale(scale); }
    ~TimingScale() { timing::setTimingScale(saved_); }
    TimingScale(const TimingScale&) = delete;
    TimingScale& operator=(const TimingScale&) = delete;

private:
    double saved_;
};

}  // namespace lyr::test
