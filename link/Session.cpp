#include "link/Session.h"

#include <QScopeGuard>
#include <algorithm>

#include "link/DeviceHold.h"
#include "link/LinkDownReason.h"
#include "link/LinkLog.h"
#include "link/Operation.h"
#include "link/Protocol.h"
#include "link/Timing.h"

namespace lyr {

Session::Session(UserPrompt& prompt, QObject* parent)
    : QObject(parent), prompt_(prompt), link_(*this)
{
    connect(&link_, &Link::tcpConnected, this, [this] {
        linkRestarting_ = false;
        setWlanTicked(true);
        emit connectionUp();
        checkUntilWaits();
    });
    connect(&link_, &Link::attemptFailed, this, [this](const QString& error) {
        linkRestarting_ = false;
        emit linkDown(LinkDownReason(error));
        checkUntilWaits();
    });
    setDeviceAddress(QStringLiteral("127.0.0.1"), kDefaultPort);
}

Session::~Session()
{
    shutdown();
}

void Session::setDeviceAddress(const QString& host, uint16_t port)
{
    ClientSettings settings;
    settings.host = host.toStdString();
    settings.port = port;
    settings.connectTimeoutMs = timing::ms(timing::ConnectTimeoutMs);
    settings.readTimeoutMs = timing::ms(timing::ReadTimeoutMs);
    settings.useNagle = false;
    link_.setTemplate(settings);
    // After the template: the old connection is gone and the next attempt waits for
    // its timer, so the lock is the new address's before anything connects there.
    if (ownership_)
        ownership_->setAddress(host, port);
}

void Session::useDeviceLock(const QString& programName, DeviceOwnership::WhenAsked whenAsked)
{
    // A run of operations (DeviceHold) is never split either.
    ownership_ = std::make_unique<DeviceOwnership>(programName, whenAsked, [this] { return deviceBusy(); });
    const auto& settings = link_.templateSettings();
    ownership_->setAddress(QString::fromStdString(settings.host), settings.port);
    connect(ownership_.get(), &DeviceOwnership::lettingGo, this, [this] { link_.setLinkEnabled(false); });
    connect(ownership_.get(), &DeviceOwnership::acquired, this, [this] { link_.setLinkEnabled(true); });
    // Asked while the device was busy: let go once it is free, unless another
    // operation started right after.
    connect(this, &Session::deviceFree, ownership_.get(), &DeviceOwnership::poll);
}

void Session::letGoOfDevice()
{
    if (ownership_)
        ownership_->release();
}

QString Session::deviceAddressText() const
{
    const auto& settings = link_.templateSettings();
    return QStringLiteral("%1:%2").arg(QString::fromStdString(settings.host)).arg(settings.port);
}

bool Session::firstConnection()
{
    // Another program has the device: it is taken once that one lets go.
    if (ownership_ && !ownership_->take())
        return false;
    if (!link_.firstConnection()) {
        emit linkDown(LinkDownReason(link_.lastError()));
        letGoOfDevice();
        return false;
    }
    setWlanTicked(true);
    emit connectionMade();
    return true;
}

QCoro::Task<bool> Session::findConnection()
{
    if (ownership_ && !ownership_->take())
        co_return false;
    setWlanTicked(false);
    setVersionText(QString());
    link_.setLinkEnabled(true);
    const bool up = co_await waitUntil([this] { return link_.connected(); }, timing::ms(timing::FindConnectionMs));
    if (!up || closing_)
        co_return false;
    setWlanTicked(true);
    emit connectionMade();
    co_return true;
}

void Session::closeLink()
{
    link_.closeForShutdown();
    letGoOfDevice();
}

void Session::endForClose()
{
    if (!closing_) {
        closing_ = true;
        emit closingStarted();
    }
    // An open question is answered No at once: the operation waiting for it ends now.
    prompt_.closeAll();
    // The running operation ends as after a time-out; waits end. Both resume here, while
    // everything they use still exists.
    if (running_) {
        running_->expire();
        running_->resumeIfDone();
    }
    while (!untilWaits_.empty())
        resumeUntilWait(untilWaits_.begin());
}

void Session::shutdown()
{
    endForClose();
    link_.closeForShutdown();
    letGoOfDevice();
}

void Session::setWlanTicked(bool ticked)
{
    if (wlanTicked_ == ticked)
        return;
    wlanTicked_ = ticked;
    emit wlanChanged(ticked);
}

void Session::setVersionText(const QString& text)
{
    versionText_ = text;
    emit versionTextChanged(text);
}

// --- operations ---------------------------------------------------------------

bool Session::beginOperation(Operation& operation, const DeviceHold* within)
{
    if (running_ || (hold_ && hold_ != within)) {
        emit operationRefused();
        return false;
    }
    running_ = &operation;
    operation.connection_ = link_.connection();
    operation.firstEvent_ = eventsReceived_;
    operation.writesAtStart_ = writes_;
    emit operationStarted();
    return true;
}

void Session::endOperation(Operation& operation)
{
    if (running_ != &operation)
        return;
    running_ = nullptr;
    if (operation.leftDeviceMidExchange())
        restartLink(QStringLiteral("restarted after an unfinished exchange"));
    emit operationEnded();
    tellWhenFree();
    // What was held for it is read by the page's routing now.
    pumpLater();
}

bool Session::beginHold(DeviceHold& hold)
{
    if (deviceBusy()) {
        emit operationRefused();
        return false;
    }
    hold_ = &hold;
    emit operationStarted();
    return true;
}

void Session::endHold(DeviceHold& hold)
{
    if (hold_ != &hold)
        return;
    hold_ = nullptr;
    tellWhenFree();
}

void Session::tellWhenFree()
{
    // Queued: whoever ended is still on the stack, and what waits for the device
    // starts an operation of its own.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!deviceBusy())
                emit deviceFree();
        },
        Qt::QueuedConnection);
}

void Session::restartLink(const QString& reason)
{
    if (closing_ || !link_.connected())
        return;
    qCInfo(lcLink).noquote() << "closing the connection so that the device starts afresh:" << reason;
    linkRestarting_ = true;
    link_.restart(reason);
}

int Session::send(Operation& operation, const uint8_t* bytes, size_t count)
{
    if (closing_ || operation.connectionLost() || operation.connection() == 0) {
        // Its connection has ended, or it never had one, or the window closes: the wait
        // ends here instead of leaving it to a watchdog, and nothing goes to a later
        // connection.
        operation.setReplyCode(NACK_RX_Time);
        operation.endTransfer();
        return 0;
    }
    // Replies already waiting are older than this write.
    link_.receivePending();
    if (!wlanTicked_ || link_.connection() != operation.connection())
        return 0;  // the end of the operation's connection is queued and ends its wait
    if (count > 0 && !link_.write(bytes, count)) {
        // Everything is in its new state before the user is told: the message opens
        // once the event loop is back, and the operation ends on its own.
        operation.connectionLost_ = true;  // told here; its end tells nothing more
        operation.endTransfer(NACK_RX_Time);
        link_.setLinkEnabled(false);
        letGoOfDevice();
        setWlanTicked(false);
        emit sendFailed();
        inform(QString::fromLatin1(text::AccessPointNotFound));
        return 1;
    }
    if (count > 0) {
        ++writes_;
        tailRouting_.reset();
    }
    operation.restartWatchdog(timing::WatchdogMs);
    return 0;
}

// --- the event queue --------------------------------------------------------------

void Session::frameReceived(uint64_t connection, std::vector<uint8_t> payload)
{
    Event event;
    event.kind = Event::Kind::Frame;
    event.connection = connection;
    event.payload = std::move(payload);
    enqueue(std::move(event));
}

void Session::connectionEnded(uint64_t connection, const QString& reason)
{
    emit linkDown(LinkDownReason(reason));
    // The indicator follows at once, so nothing more is written; the operation hears of
    // the end in order, after the frames that came before it.
    setWlanTicked(false);
    Event event;
    event.kind = Event::Kind::End;
    event.connection = connection;
    enqueue(std::move(event));
    pumpLater();
}

void Session::receivedAll()
{
    pump();
}

void Session::enqueue(Event event)
{
    event.number = eventsReceived_++;
    event.writesBefore = writes_;
    if (tailRouting_ && !tailRouting_->deadline.hasExpired())
        event.tailAtArrival = tailRouting_->routing;
    queuedBytes_ += event.cost();
    queuedHighWater_ = std::max(queuedHighWater_, queuedBytes_);
    queue_.push_back(std::move(event));
    updateReading();
}

Session::Event Session::takeFront()
{
    Event event = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= event.cost();
    // Reading resumes as soon as the queue is small enough again, whoever drains it.
    updateReading();
    return event;
}

size_t Session::framesQueued(const Operation& operation, size_t atMost,
                             const std::function<bool(std::span<const uint8_t>)>& frame) const
{
    size_t count = 0;
    for (auto event = queue_.begin(); event != queue_.end() && count < atMost; ++event, ++count) {
        const bool matches = event->kind == Event::Kind::Frame && event->connection == operation.connection()
                             && event->number >= operation.firstEvent() && frame(event->payload);
        if (!matches)
            break;
    }
    return count;
}

bool Session::heldForOperation(const Event& event) const
{
    return running_ && event.number >= running_->firstEvent() && !running_->waiting();
}

void Session::pump()
{
    if (pumping_)
        return;
    pumping_ = true;
    while (!queue_.empty() && !heldForOperation(queue_.front())) {
        const Event event = takeFront();
        handle(event);
        if (running_)
            running_->resumeIfDone();
        checkUntilWaits();
    }
    pumping_ = false;
    updateReading();
}

void Session::pumpLater()
{
    if (pumpScheduled_)
        return;
    pumpScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pumpScheduled_ = false;
            pump();
        },
        Qt::QueuedConnection);
}

bool Session::deliverWhileWaiting(Operation& operation, const std::function<bool()>& stillWaiting)
{
    // Whatever ends this, the link reads again once the queue has room: a wait that
    // drained a full queue must not leave the socket unread until the watchdog.
    const auto resumeReading = qScopeGuard([this] { updateReading(); });
    while (operation.keepsWaiting(stillWaiting)) {
        if (queue_.empty())
            return false;
        const Event event = takeFront();
        handle(event);
    }
    return true;
}

void Session::handle(const Event& event)
{
    ++dispatching_;
    const auto done = qScopeGuard([this] { --dispatching_; });
    Operation* operation = running_ && event.number >= running_->firstEvent() ? running_ : nullptr;
    if (event.kind == Event::Kind::End) {
        if (operation && event.connection == operation->connection())
            operation->endOfConnection();
        return;
    }
    if (operation && event.connection != operation->connection()) {
        qCDebug(lcLink) << "frame of connection" << event.connection << "is not for the running operation, on"
                        << operation->connection();
        operation = nullptr;
    }
    if (operation && !operation->hadWrittenBy(event.writesBefore)) {
        // The late reply to an exchange before this operation (a version reply after
        // "Synchronize"): read by the rules it was sent under, never as this one's.
        qCDebug(lcLink) << "frame received before the operation's first write: not its reply";
        arrivalRouting_ = event.tailAtArrival;
        const auto restore = qScopeGuard([this] { arrivalRouting_.reset(); });
        walk(event.payload, nullptr, true);
        return;
    }
    const bool statusWordsCount = !operation || operation->acceptsStatusWordsAfter(event.writesBefore);
    walk(event.payload, operation, statusWordsCount);
}

void Session::updateReading()
{
    link_.setReading(queuedBytes_ < kHeldBudgetBytes);
}

// --- waits for a condition ------------------------------------------------------------

void Session::Until::await_suspend(std::coroutine_handle<> waiter)
{
    auto& waits = session_.untilWaits_;
    waits.push_back({waiter, condition_, std::make_unique<QTimer>()});
    const auto wait = std::prev(waits.end());
    wait->deadline->setSingleShot(true);
    Session* session = &session_;
    connect(wait->deadline.get(), &QTimer::timeout, session, [session, wait] { session->resumeUntilWait(wait); });
    wait->deadline->start(timeoutMs_);
}

void Session::resumeUntilWait(std::list<UntilWait>::iterator wait)
{
    const auto waiter = wait->waiter;
    // The timer may be the one whose signal runs this: it goes once the loop is back.
    wait->deadline->stop();
    wait->deadline.release()->deleteLater();
    untilWaits_.erase(wait);
    waiter.resume();
}

void Session::checkUntilWaits()
{
    for (;;) {
        const auto ready = std::find_if(untilWaits_.begin(), untilWaits_.end(),
                                        [](const UntilWait& wait) { return wait.condition(); });
        if (ready == untilWaits_.end())
            return;
        resumeUntilWait(ready);
    }
}

// --- talking to the user -----------------------------------------------------------

FrameSubscription Session::subscribe(FrameItem item, ItemHandler handler)
{
    const uint64_t id = subscribers_->add(item, std::move(handler));
    return FrameSubscription(subscribers_, item, id);
}

void Session::inform(const QString& text)
{
    if (!closing_)
        prompt_.inform(text);
}

void Session::error(const QString& text)
{
    if (!closing_)
        prompt_.error(text);
}

QCoro::Task<bool> Session::confirm(QString text)
{
    if (closing_)
        co_return false;
    const bool yes = co_await prompt_.confirm(std::move(text));
    co_return yes && !closing_;
}

QCoro::Task<bool> Session::confirmWarning(QString text)
{
    if (closing_)
        co_return false;
    const bool yes = co_await prompt_.confirmWarning(std::move(text));
    co_return yes && !closing_;
}

void Session::show(const Outcome& outcome)
{
    if (!closing_)
        emit outcomeShown(outcome);
    switch (outcome.show) {
    case Outcome::Show::Information: inform(outcome.text); break;
    case Outcome::Show::Error: error(outcome.text); break;
    case Outcome::Show::Nothing: break;
    }
}

void Session::keepRoutingUntilNextWrite(Page page, Framing framing, std::optional<FrameItem> endsWith, int forMs)
{
    tailRouting_ = TailRouting{Routing{page, framing}, endsWith, QDeadlineTimer(forMs)};
}

}  // namespace lyr
