#include "link/FrameWindow.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <chrono>
#include <memory>

namespace lyr {

namespace {

void postWakeUp(QObject* receiver)
{
    // postEvent takes ownership of the event.
    QCoreApplication::postEvent(receiver, std::make_unique<QEvent>(WM_DEVICE_FRAME).release());
}

}  // namespace

bool FrameWindow::post(ReceivedFrame frame, const std::function<bool()>& cancelled)
{
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        // A frame larger than the budget still goes in once the queue is empty.
        while (!frames_.empty() && queuedBytes_ + cost(frame) > kQueueBudgetBytes) {
            if (cancelled && cancelled())
                return false;
            room_.wait_for(lock, std::chrono::milliseconds(50));
        }
        queuedBytes_ += cost(frame);
        highWaterBytes_ = std::max(highWaterBytes_, queuedBytes_);
        frames_.push_back(std::move(frame));
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake)
        postWakeUp(this);
    return true;
}

size_t FrameWindow::queuedBytes() const
{
    std::lock_guard lock(mutex_);
    return queuedBytes_;
}

size_t FrameWindow::highWaterBytes() const
{
    std::lock_guard lock(mutex_);
    return highWaterBytes_;
}

bool FrameWindow::event(QEvent* event)
{
    if (event->type() != WM_DEVICE_FRAME)
        return QObject::event(event);
    bool postWake = false;
    auto frame = takeNext(postWake);
    if (postWake)
        postWakeUp(this);
    if (frame && procedure_) {
        procedure_(*frame);
        // A wait may be sleeping in the event loop for exactly this frame; some event
        // dispatchers would sleep on after handling posted events.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
            dispatcher->interrupt();
    }
    return true;
}

bool FrameWindow::deliverNext()
{
    std::optional<ReceivedFrame> frame;
    {
        std::lock_guard lock(mutex_);
        frame = pop();
    }
    if (!frame)
        return false;
    room_.notify_one();
    // The wake-up that may be posted for this frame stays in flight; handling it
    // finds the queue as it is then.
    if (procedure_)
        procedure_(*frame);
    return true;
}

std::optional<ReceivedFrame> FrameWindow::pop()
{
    if (frames_.empty())
        return std::nullopt;
    std::optional<ReceivedFrame> frame(std::move(frames_.front()));
    frames_.pop_front();
    queuedBytes_ -= cost(*frame);
    return frame;
}

std::optional<ReceivedFrame> FrameWindow::takeNext(bool& postWake)
{
    std::optional<ReceivedFrame> frame;
    {
        std::lock_guard lock(mutex_);
        frame = pop();
        // Either the next wake-up is posted now, or the next post() posts one.
        postWake = !frames_.empty();
        wakePending_ = postWake;
    }
    room_.notify_one();
    return frame;
}

}  // namespace lyr
