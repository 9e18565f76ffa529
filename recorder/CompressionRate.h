#pragma once
// The compression-rate readout of a running download: bytes produced per byte
// received, with three decimals in the user's number format.

#include <QLocale>
#include <QString>
#include <cstdint>

namespace lyr::recorder {

// "Compression Rate: " followed by outputBytes / (unitsReceived * 256); unitsReceived
// is not 0.
QString CompressionRateText(uint64_t outputBytes, uint64_t unitsReceived, const QLocale& locale);

}  // namespace lyr::recorder
