/*
 * Draws over the same line by returning to its start without a newline, so finish() has to come
 * before other terminal output.
 */
#pragma once
// A one-line progress display on stderr, redrawn in place.

#include <QString>
#include <algorithm>
#include <ostream>

namespace lyr::cli {

class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}

    void show(const QString& label, const QString& value, int percent)
    {
        if (!enabled_)
            return;
        constexpr int width = 30;
        // 45 percent gives 45 * 30 / 100 = 13 marks and 17 spaces; the clamp keeps both counts
        // from going negative.
        const int filled = std::clamp(percent, 0, 100) * width / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char(' '));
        err_ << '\r' << label.toStdString() << ' ' << value.toStdString() << " [" << bar.toStdString()
             << "] " << percent << "%   " << std::flush;
        shown_ = true;
    }

    void finish()
    {
        // Only a drawn line is ended, so repeated calls add no blank lines.
        if (shown_)
            err_ << std::endl;
        shown_ = false;
    }

private:
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
};

}  // namespace lyr::cli
