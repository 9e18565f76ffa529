#pragma once
// The progress line of a transfer on stderr: bytes moved of the total, the rate and
// the time left, redrawn at most ten times a second. Downloads (`download`, `sync`)
// and uploads; each transfer the object runs starts the figures afresh.

namespace lyr::recorder {
class FileUpload;
class RecordingDownload;
}

namespace lyr::cli {

class CliContext;

void ShowDownloadProgress(CliContext& context, recorder::RecordingDownload& download);
void ShowUploadProgress(CliContext& context, recorder::FileUpload& upload);

}  // namespace lyr::cli
