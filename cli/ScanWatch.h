#pragma once
// scan --watch: the live copy on the command line. After every complete frame the
// output file is replaced as a whole, each frame is kept as a numbered PNG if asked,
// and a line names the frame, its time and the rate so far.

#include <QColor>
#include <QString>
#include <optional>

namespace lyr {
class ScanArea;
}

namespace lyr::cli {

class CliContext;

struct WatchOptions {
    std::optional<int> count;  // stop after this many frames
    int intervalMs = 0;        // at least this long between the starts of two scans
    QString framesFolder;      // empty: no numbered frames
};

// "frame-000001.png" in `folder`.
QString NumberedFramePath(const QString& folder, int frame);

// Runs the live copy of `area` until --count frames, Ctrl-C (both exit 0) or a failed
// scan; `out` is known to be writable.
int WatchScan(CliContext& context, const ScanArea& area, const QColor& frameColor, const QString& out,
              const WatchOptions& options);

}  // namespace lyr::cli
