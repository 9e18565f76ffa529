/*
 * Requests that arrive while the interval runs only set waiting_, so many changes collapse into
 * one show at its end.
 */
#include "ui/RefreshLimiter.h"

namespace lyr {

RefreshLimiter::RefreshLimiter(std::function<void()> show, QObject* parent)
    : QObject(parent), show_(std::move(show))
{
    interval_.setSingleShot(true);
    interval_.setInterval(kIntervalMs);
    connect(&interval_, &QTimer::timeout, this, &RefreshLimiter::intervalEnded);
}

void RefreshLimiter::request()
{
    if (interval_.isActive()) {
        waiting_ = true;
        return;
    }
    show_();
    interval_.start();
}

void RefreshLimiter::flush()
{
    if (!waiting_)
        return;
    waiting_ = false;
    interval_.stop();
    show_();
}

void RefreshLimiter::intervalEnded()
{
    if (!waiting_)
        return;
    waiting_ = false;
    show_();
    // A show at the interval's end opens a new interval, so steady requests keep the same spacing.
    interval_.start();
}

}  // namespace lyr
