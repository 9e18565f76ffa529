/*
 * Divides as doubles, so fractions survive: 1152 bytes from 3 units give 1152 / 768, shown as
 * 1.500 in an English locale.
 */
#include "recorder/CompressionRate.h"

#include "recorder/RecorderTexts.h"

namespace lyr::recorder {

QString CompressionRateText(uint64_t outputBytes, uint64_t unitsReceived, const QLocale& locale)
{
    const double rate = static_cast<double>(outputBytes) / (static_cast<double>(unitsReceived) * 256.0);
    return text::Q(text::CompressionRate) +
           locale.toString(rate, 'f', 3);
}

}  // namespace lyr::recorder
