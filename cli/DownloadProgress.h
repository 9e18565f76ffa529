#pragma once
// The progress line of a download on stderr: bytes received of the recording's size,
// the rate and the time left, redrawn at most ten times a second. Shared by
// `download` and `sync`; each download the object runs starts the figures afresh.

#include <QString>
#include <cstdint>

namespace lyr::recorder {
class RecordingDownload;
}

namespace lyr::cli {

class CliContext;

// "12.0 of 64.0 MiB, 85.3 MB/s, 0:01 left"
QString TransferText(uint64_t received, uint64_t total, double seconds);

void ShowDownloadProgress(CliContext& context, recorder::RecordingDownload& download);

}  // namespace lyr::cli
