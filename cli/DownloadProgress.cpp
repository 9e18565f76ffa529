/*
 * Turns a download's progress signals into a throttled progress line with amount, rate and time
 * left. The clock starts at the first signal of a download and is reset when the download stops
 * running. The handlers hold the context by reference, so it must outlive the download's signals.
 */
#include "cli/DownloadProgress.h"

#include <QElapsedTimer>
#include <memory>

#include "cli/CliContext.h"
#include "recorder/RecordingDownload.h"

namespace lyr::cli {

QString TransferText(uint64_t received, uint64_t total, double seconds)
{
    constexpr double kMiB = 1024.0 * 1024.0;
    const double rate = seconds > 0 ? static_cast<double>(received) / seconds : 0;
    QString text = QStringLiteral("%1 of %2 MiB").arg(static_cast<double>(received) / kMiB, 0, 'f', 1)
                       .arg(static_cast<double>(total) / kMiB, 0, 'f', 1);
    // Without a rate there is no time left to work out, and the division below would be by zero.
    if (rate <= 0)
        return text;
    // 10,000,000 of 30,000,000 bytes in 2 s give 5.0 MB/s and "0:04 left". The comparison keeps
    // the unsigned difference from wrapping.
    const auto left = static_cast<long long>(static_cast<double>(total > received ? total - received : 0) / rate);
    return text + QStringLiteral(", %1 MB/s, %2:%3 left")
                      .arg(rate / 1e6, 0, 'f', 1)
                      .arg(left / 60)
                      .arg(left % 60, 2, 10, QLatin1Char('0'));
}

void ShowDownloadProgress(CliContext& context, recorder::RecordingDownload& download)
{
    struct Shown {
        QElapsedTimer clock;
        // Lets the first signal through: 0 - (-1000) is over the 100 ms limit.
        qint64 last = -1000;
    };
    auto shown = std::make_shared<Shown>();
    QObject::connect(&download, &recorder::RecordingDownload::progressChanged, &download, [&context, &download, shown] {
        if (!shown->clock.isValid())
            shown->clock.start();
        const qint64 now = shown->clock.elapsed();
        // The last update skips the limit, so the line reaches its full amount.
        const bool done = download.unitsTotal() > 0 && download.unitsReceived() >= download.unitsTotal();
        if (now - shown->last < 100 && !done)
            return;
        shown->last = now;
        const double seconds = static_cast<double>(now) / 1000.0;
        // Units count 256 bytes each: 4096 units show as 1.0 MiB.
        context.progress().show(QStringLiteral("Received"),
                                TransferText(download.unitsReceived() * 256, download.unitsTotal() * 256, seconds),
                                download.unitsTotal() > 0 ? download.progress() : 0);
    });
    // The next download's rate is its own.
    QObject::connect(&download, &recorder::RecordingDownload::runningChanged, &download, [shown](bool running) {
        if (!running)
            *shown = Shown{};
    });
}

}  // namespace lyr::cli
