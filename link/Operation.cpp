#include "link/Operation.h"

#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"

namespace lyr {

Operation::Operation(Session& session, Page page, Replies replies)
    : session_(session), page_(page), replies_(replies)
{
    Timer.setSingleShot(true);
    Timer.setInterval(timing::ms(timing::WatchdogDesignedMs));
    connect(&Timer, &QTimer::timeout, this, [this] {
        expire();
        resumeIfDone();
    });
    started_ = session_.beginOperation(*this);
}

Operation::~Operation()
{
    if (started_)
        session_.endOperation(*this);
}

void Operation::expire()
{
    ResultText = QString::fromLatin1(text::Timeout);
    Timer.stop();
    TransferActive = false;
    ReplyCode = NACK_RX_Time;
    emit watchdogExpired();
}

void Operation::restartWatchdog(int designedMs)
{
    Timer.stop();
    Timer.setInterval(timing::ms(designedMs));
    Timer.start();
}

int Operation::SendCommand(const uint8_t* bytes, size_t count)
{
    return session_.send(*this, bytes, count);
}

bool Operation::keepsWaiting(const std::function<bool()>& stillWaiting) const
{
    return !session_.closing() && stillWaiting();
}

bool Operation::suspend(std::coroutine_handle<> waiter, const std::function<bool()>& stillWaiting)
{
    if (session_.deliverWhileWaiting(*this, stillWaiting))
        return false;  // what was already here ended the wait
    waiter_ = waiter;
    stillWaiting_ = stillWaiting;
    return true;
}

void Operation::resumeIfDone()
{
    // From inside the handling of an event (a handler that cancels, a timer in a
    // nested event loop) the wait is checked again once that handling is over.
    if (!waiter_ || session_.dispatching() || keepsWaiting(stillWaiting_))
        return;
    const auto waiter = std::exchange(waiter_, {});
    stillWaiting_ = nullptr;
    waiter.resume();
}

void Operation::wake()
{
    resumeIfDone();
}

void Operation::takeReceived(const std::function<bool()>& more)
{
    session_.link().receivePending();
    session_.deliverWhileWaiting(*this, more);
}

void Operation::requestCancel()
{
    // What had arrived before the user cancelled is still taken in, in order.
    if (waiting() && !session_.dispatching()) {
        session_.link().receivePending();
        session_.deliverWhileWaiting(*this, [] { return true; });
    }
    cancelRequested_ = true;
    TransferActive = false;
    ScanActive = false;
    stopWatchdog();
    resumeIfDone();
}

void Operation::endOfConnection()
{
    // A failed write has already ended the operation and told the user why.
    if (connectionLost_)
        return;
    connectionLost_ = true;
    expire();
}

FrameSubscription Operation::subscribe(FrameItem item, ItemHandler handler)
{
    const uint64_t id = subscribers_->add(item, std::move(handler));
    return FrameSubscription(subscribers_, item, id);
}

bool Operation::acceptsStatusWordsAfter(uint64_t writes) const
{
    return replies_ == Replies::Stream || writes >= session_.writesSoFar();
}

}  // namespace lyr
