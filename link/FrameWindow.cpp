#include "link/FrameWindow.h"

#include <QCoreApplication>
#include <memory>

namespace lyr {

void FrameWindow::post(std::vector<uint8_t> payload)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(payload));
        wake = !wakePending_;
        wakePending_ = true;
    }
    // postEvent takes ownership of the event.
    if (wake)
        QCoreApplication::postEvent(this, std::make_unique<QEvent>(WM_DEVICE_FRAME).release());
}

bool FrameWindow::event(QEvent* event)
{
    if (event->type() != WM_DEVICE_FRAME)
        return QObject::event(event);
    while (auto frame = takeNext()) {
        if (procedure_)
            procedure_(*frame);
    }
    return true;
}

std::optional<std::vector<uint8_t>> FrameWindow::takeNext()
{
    std::lock_guard lock(mutex_);
    if (frames_.empty()) {
        wakePending_ = false;
        return std::nullopt;
    }
    std::vector<uint8_t> frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

}  // namespace lyr
