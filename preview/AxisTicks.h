#pragma once
// Where an axis gets its ticks: round steps (1, 2 or 5 times a power of ten) with
// labels that carry just enough decimals to tell them apart.

#include <QString>
#include <vector>

namespace lyr::preview {

struct Tick {
    double value;  // in the axis's unit
    QString label;
};

// An axis never gets more ticks than this, whatever its span and step.
inline constexpr int kMostTicks = 1000;

// A round step near span / wanted (wanted >= 1): the first of the 1-2-5 steps at
// least that large.
double RoundStep(double span, int wanted);

// The 1-2-5 step that puts the number of ticks nearest to `wanted` on [0, span],
// counting the one at 0: a span of 0.096 and 5 wanted give 0.02 (0, 0.02 ... 0.08).
// 1 for a span that is not a positive finite number.
double StepForAbout(double span, int wanted);

// Ticks at the multiples of `step` within [from, to], each labelled with its value
// divided by `unit` and followed by `suffix` (e.g. unit 1e6, suffix " MHz"); with
// `withSign` a plus sign goes before positive values. None when there would be more
// than kMostTicks, when the values are too large for their step to show, or when
// the step needs more than nine decimals.
std::vector<Tick> TicksBetween(double from, double to, double step, double unit, const QString& suffix,
                               bool withSign = false);

}  // namespace lyr::preview
