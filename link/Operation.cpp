#include "link/Operation.h"

#include "link/LinkLog.h"
#include "link/Protocol.h"
#include "link/Session.h"
#include "link/Timing.h"

namespace lyr {

Operation::Operation(Session& session, Page page, Replies replies, const DeviceHold* within)
    : session_(session), page_(page), replies_(replies)
{
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(timing::ms(timing::WatchdogDesignedMs));
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        expire();
        resumeIfDone();
    });
    started_ = session_.beginOperation(*this, within);
}

Operation::~Operation()
{
    if (started_)
        session_.endOperation(*this);
}

void Operation::expire()
{
    ResultText = QString::fromLatin1(text::Timeout);
    watchdog_.stop();
    TransferActive = false;
    ReplyCode = NACK_RX_Time;
    emit watchdogExpired();
}

void Operation::restartWatchdog(int designedMs)
{
    watchdog_.stop();
    watchdog_.setInterval(timing::ms(designedMs));
    watchdog_.start();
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

bool Operation::leftDeviceMidExchange() const
{
    const bool wrote = session_.writesSoFar() > writesAtStart_;
    const bool endedMidExchange = cancelRequested_ || timedOut_ || abandoned_;
    return wrote && endedMidExchange && !alwaysReady_ && !connectionLost_ && !session_.closing()
           && session_.link().connection() == connection_;
}

QCoro::Task<> Operation::linkSettled()
{
    if (!session_.linkRestarting())
        co_return;
    Session* session = &session_;
    const bool settled = co_await session_.waitUntil([session] { return !session->linkRestarting(); },
                                                     timing::ms(timing::ConnectTimeoutMs + timing::ReconnectPauseMs));
    // The operation runs on the connection there is now, if any.
    connection_ = session_.link().connection();
    qCDebug(lcLink) << "waited for the link to come back:" << (settled ? "it did" : "it did not");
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
