#include "cli/TransferProgress.h"

#include <QElapsedTimer>
#include <memory>

#include "cli/CliContext.h"
#include "recorder/FileUpload.h"
#include "recorder/RecordingDownload.h"
#include "recorder/TransferFigures.h"

namespace lyr::cli {

namespace {

constexpr qint64 kRedrawMs = 100;

// One transfer's line: the meter starts with the first figures, and the line is
// redrawn when a tenth of a second has passed or the transfer is complete.
struct TransferLine {
    recorder::TransferMeter meter;
    QElapsedTimer sinceShown;

    bool due(bool complete) const { return complete || !sinceShown.isValid() || sinceShown.elapsed() >= kRedrawMs; }
};

// Connects the line to a transfer object with progressChanged and runningChanged.
template <typename Transfer, typename Show>
void FollowTransfer(Transfer& transfer, Show show)
{
    auto line = std::make_shared<TransferLine>();
    QObject::connect(&transfer, &Transfer::progressChanged, &transfer, [line, show] { show(*line); });
    // Each transfer's rate is its own, timed from its start.
    QObject::connect(&transfer, &Transfer::runningChanged, &transfer, [line](bool running) {
        *line = TransferLine{};
        if (running)
            line->meter.start();
    });
}

}  // namespace

void ShowDownloadProgress(CliContext& context, recorder::RecordingDownload& download)
{
    FollowTransfer(download, [&context, &download](TransferLine& line) {
        const uint64_t total = download.bytesTotal();
        const uint64_t received = download.bytesReceived();
        if (!line.due(total > 0 && received >= total))
            return;
        line.sinceShown.start();
        context.progress().show(QStringLiteral("Received"), line.meter.text(received, total),
                                total > 0 ? download.progress() : 0);
    });
}

void ShowUploadProgress(CliContext& context, recorder::FileUpload& upload)
{
    FollowTransfer(upload, [&context, &upload](TransferLine& line) {
        if (!line.due(upload.bytesSent() >= upload.bytesTotal()))
            return;
        line.sinceShown.start();
        context.progress().show(QStringLiteral("Sent"), line.meter.text(upload.bytesSent(), upload.bytesTotal()),
                                upload.progress());
    });
}

}  // namespace lyr::cli
