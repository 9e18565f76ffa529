#include "recorder/TransferFigures.h"

namespace lyr::recorder {

namespace {

// Amounts in KiB below one MiB, so that a small file does not read "0.0 of 0.0 MiB".
QString AmountText(uint64_t done, uint64_t total)
{
    const bool small = total < 1024 * 1024;
    const double unit = small ? 1024.0 : 1024.0 * 1024.0;
    return QStringLiteral("%1 of %2 %3")
        .arg(static_cast<double>(done) / unit, 0, 'f', 1)
        .arg(static_cast<double>(total) / unit, 0, 'f', 1)
        .arg(small ? QStringLiteral("KiB") : QStringLiteral("MiB"));
}

}  // namespace

QString TransferText(uint64_t done, uint64_t total, double seconds)
{
    const QString amounts = AmountText(done, total);
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    if (rate <= 0)
        return amounts;
    const auto left = static_cast<long long>(static_cast<double>(total > done ? total - done : 0) / rate);
    // A slow link's rate keeps two decimals: "0.15 MB/s" rather than "0.1".
    const int decimals = rate < 1e6 ? 2 : 1;
    return amounts + QStringLiteral(", %1 MB/s, %2:%3 left")
                         .arg(rate / 1e6, 0, 'f', decimals)
                         .arg(left / 60)
                         .arg(left % 60, 2, 10, QLatin1Char('0'));
}

QString TransferMeter::text(uint64_t done, uint64_t total)
{
    if (!clock_.isValid())
        clock_.start();
    return TransferText(done, total, static_cast<double>(clock_.nsecsElapsed()) / 1e9);
}

}  // namespace lyr::recorder
