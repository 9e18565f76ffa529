#pragma once
// Shows a fast-changing state (a transfer's progress bar and readout) at most once per
// interval. On a fast link a download changes its progress hundreds of times a second,
// and every repaint of the bar costs the GUI thread that also receives the blocks; the
// eye needs a few dozen a second. A change inside the interval is shown when the
// interval ends, so the last state always reaches the screen.

#include <QObject>
#include <QTimer>
#include <functional>

namespace lyr {

class RefreshLimiter : public QObject {
public:
    static constexpr int kIntervalMs = 40;

    explicit RefreshLimiter(std::function<void()> show, QObject* parent = nullptr);

    // Shows now when nothing was shown within the interval, else at its end.
    void request();
    // A change still waiting is shown now (the transfer ended).
    void flush();

private:
    void intervalEnded();

    std::function<void()> show_;
    QTimer interval_;
    bool waiting_ = false;
};

}  // namespace lyr
