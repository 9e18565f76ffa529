#include "link/DeviceOwnership.h"

#include <QDeadlineTimer>
#include <QCoroTimer>
#include <algorithm>

#include "link/DeviceLock.h"
#include "link/LinkLog.h"
#include "link/Timing.h"

namespace lyr {

DeviceOwnership::DeviceOwnership(QString program, WhenAsked whenAsked, std::function<bool()> busy, QObject* parent)
    : QObject(parent), program_(std::move(program)), whenAsked_(whenAsked), busy_(std::move(busy))
{
    connect(&poll_, &QTimer::timeout, this, &DeviceOwnership::poll);
}

DeviceOwnership::~DeviceOwnership() = default;

void DeviceOwnership::setAddress(const QString& host, uint16_t port)
{
    if (lock_ && host == host_ && port == port_)
        return;
    host_ = host;
    port_ = port;
    const State was = state_;
    // The old address's lock goes with its object.
    lock_ = std::make_unique<DeviceLock>(host, port, program_);
    if (was == State::Off)
        return;
    if (takeNow(false)) {
        becomeHeld();
        if (was == State::Waiting)
            emit acquired();
        return;
    }
    if (was == State::Held)
        emit lettingGo();
    startWaiting();
}

bool DeviceOwnership::take()
{
    if (state_ == State::Held)
        return true;
    if (takeNow(false)) {
        becomeHeld();
        return true;
    }
    startWaiting();
    return false;
}

bool DeviceOwnership::tryTake()
{
    if (state_ == State::Held)
        return true;
    if (takeNow(true)) {
        becomeHeld();
        return true;
    }
    holder_ = lock_->holder();
    return false;
}

QCoro::Task<bool> DeviceOwnership::takeAsking(int waitMs)
{
    if (tryTake())
        co_return true;
    state_ = State::Waiting;
    emit changed();
    // Held while this waits; the holder sees it at its next poll.
    DeviceRequest request(host_, port_);
    const QDeadlineTimer deadline(std::max(0, waitMs));
    QTimer tick;
    tick.setSingleShot(true);
    while (!deadline.hasExpired()) {
        request.keep();
        tick.start(static_cast<int>(std::min<qint64>(deadline.remainingTime(), timing::ms(timing::DeviceLockPollMs))));
        co_await tick;
        if (takeNow(true)) {
            becomeHeld();
            co_return true;
        }
        noteHolder();
    }
    release();
    co_return false;
}

void DeviceOwnership::release()
{
    poll_.stop();
    if (lock_)
        lock_->release();
    if (state_ == State::Off)
        return;
    state_ = State::Off;
    emit changed();
}

QString DeviceOwnership::holderText() const
{
    return holder_.isEmpty() ? QStringLiteral("another program") : holder_;
}

void DeviceOwnership::poll()
{
    switch (state_) {
    case State::Off:
        poll_.stop();
        return;
    case State::Held:
        // Never in the middle of an operation: the next poll, or the operation's end,
        // looks again.
        if (whenAsked_ == WhenAsked::LetGo && !busy_() && lock_->asked())
            letGo();
        return;
    case State::Waiting:
        if (takeNow(false)) {
            becomeHeld();
            emit acquired();
            return;
        }
        noteHolder();
        return;
    }
}

// A program that asked goes first: the device it was let go for is not taken back
// from under it. Those that ask do not wait for each other.
bool DeviceOwnership::takeNow(bool evenWhenAsked)
{
    if (!evenWhenAsked && lock_->asked())
        return false;
    return lock_->tryTake();
}

void DeviceOwnership::becomeHeld()
{
    state_ = State::Held;
    holder_.clear();
    // Only a holder that lets go needs to hear of those that ask.
    if (whenAsked_ == WhenAsked::LetGo)
        poll_.start(timing::ms(timing::DeviceLockPollMs));
    else
        poll_.stop();
    qCInfo(lcLink) << "device lock taken for" << host_ << "port" << port_;
    emit changed();
}

void DeviceOwnership::startWaiting()
{
    state_ = State::Waiting;
    holder_ = lock_->holder();
    poll_.start(timing::ms(timing::DeviceLockPollMs));
    qCInfo(lcLink) << "the device is in use by" << holderText() << "- waiting for it";
    emit changed();
}

void DeviceOwnership::letGo()
{
    qCInfo(lcLink) << "another program asks for the device: letting go";
    // The connection closes before the lock goes, so the two never overlap.
    emit lettingGo();
    lock_->release();
    startWaiting();
}

void DeviceOwnership::noteHolder()
{
    const QString holder = lock_->holder();
    if (holder == holder_)
        return;
    holder_ = holder;
    emit changed();
}

}  // namespace lyr
