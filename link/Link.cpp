#include "link/Link.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>

#include "link/LinkLog.h"
#include "link/Timing.h"

namespace lyr {

namespace {
// A notifier may be retired from inside its own signal: it is switched off at once
// and deleted once the event loop is back.
void retire(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

QString addressText(const ClientSettings& settings)
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(settings.host)).arg(settings.port);
}
}  // namespace

Link::Link(LinkListener& listener, QObject* parent)
    : QObject(parent), listener_(listener)
{
    attemptTimer_.setSingleShot(true);
    connect(&attemptTimer_, &QTimer::timeout, this, &Link::attempt);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &Link::attemptTimedOut);
}

Link::~Link()
{
    // Not from inside a signal of theirs: the notifiers can go at once.
    readNotifier_.reset();
    connectNotifier_.reset();
}

void Link::setTemplate(const ClientSettings& settings)
{
    if (template_ == settings)
        return;
    template_ = settings;
    if (connected()) {
        dropConnection(QStringLiteral("the device address changed"));
    } else if (connectNotifier_) {
        // An attempt to the old address is abandoned for one to the new.
        retire(connectNotifier_);
        connectTimer_.stop();
        client_.reset();
        scheduleAttempt(0);
    }
}

void Link::CreateDeviceClient()
{
    client_ = std::make_unique<DeviceClient>(template_);
}

QString Link::lastError() const
{
    return client_ ? QString::fromStdString(client_->lastError()) : QString();
}

bool Link::write(const uint8_t* data, size_t count)
{
    qCDebug(lcLink).noquote() << "sent" << HexDump({data, count});
    if (!connected())
        return false;
    if (client_->write(data, count))
        return true;
    qCInfo(lcLink).noquote() << "write failed:" << lastError();
    return false;
}

bool Link::firstConnection()
{
    CreateDeviceClient();
    if (!client_->connectBlocking()) {
        qCInfo(lcLink).noquote() << "cannot connect to" << addressText(template_) << ":" << lastError();
        return false;
    }
    LinkEnabled = true;
    becameConnected();
    return true;
}

void Link::setLinkEnabled(bool enabled)
{
    if (FClosing)
        enabled = false;
    LinkEnabled = enabled;
    if (!enabled) {
        attemptTimer_.stop();
        connectTimer_.stop();
        if (connected())
            dropConnection(QStringLiteral("the link was switched off"));
        stopNotifiers();
        return;
    }
    if (!connected() && !connectNotifier_ && !attemptTimer_.isActive())
        scheduleAttempt(0);
}

void Link::scheduleAttempt(int delayMs)
{
    if (!LinkEnabled || FClosing)
        return;
    attemptTimer_.start(delayMs);
}

// Connecting (B): one attempt with a fresh client, at most the connect time-out long.
void Link::attempt()
{
    if (!LinkEnabled || FClosing || connected())
        return;
    CreateDeviceClient();
    switch (client_->startConnect()) {
    case DeviceClient::ConnectStart::Connected: becameConnected(); return;
    case DeviceClient::ConnectStart::Failed: attemptTimedOut(); return;
    case DeviceClient::ConnectStart::InProgress: break;
    }
    connectNotifier_ = std::make_unique<QSocketNotifier>(client_->socket(), QSocketNotifier::Write);
    connect(connectNotifier_.get(), &QSocketNotifier::activated, this, &Link::connectFinished);
    connectTimer_.start(template_.connectTimeoutMs);
}

void Link::connectFinished()
{
    connectTimer_.stop();
    retire(connectNotifier_);
    if (client_ && client_->finishConnect())
        becameConnected();
    else
        attemptTimedOut();
}

// A failed or timed-out attempt: a fresh client after the designed pause, without end.
void Link::attemptTimedOut()
{
    retire(connectNotifier_);
    connectTimer_.stop();
    QString error = lastError();
    if (error.isEmpty())
        error = QStringLiteral("connect: timed out");
    client_.reset();
    if (error != lastAttemptError_) {
        qCInfo(lcLink).noquote() << "cannot connect to" << addressText(template_) << ":" << error;
        lastAttemptError_ = error;
    }
    emit attemptFailed(error);
    scheduleAttempt(timing::ms(timing::ReconnectPauseMs));
}

void Link::becameConnected()
{
    connection_ = ++connectionCounter_;
    lastAttemptError_.clear();
    splitter_.reset();
    readNotifier_ = std::make_unique<QSocketNotifier>(client_->socket(), QSocketNotifier::Read);
    readNotifier_->setEnabled(reading_);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &Link::readPass);
    qCInfo(lcLink).noquote() << "connection" << connection_ << "up to" << addressText(template_);
    emit tcpConnected(connection_);
}

// While the device keeps sending, one pass of the event loop takes several reads, each
// handed on before the next: a fast transfer then does not pay a round of the event
// loop for every group of blocks. Bounded in time, so timers and the user get in.
void Link::readPass()
{
    const QPointer<Link> alive(this);
    QElapsedTimer pass;
    pass.start();
    for (;;) {
        const bool open = readOnce();
        listener_.receivedAll();
        if (!alive || !open || !reading_ || !connected() || lastReadBytes_ == 0
            || pass.elapsed() >= timing::ms(timing::ReadPassBudgetMs))
            return;
    }
}

// Receiving (A): what the socket holds, at most one chunk, cut into frames. Frames
// that arrived whole are handed on even when the stream breaks behind them.
bool Link::readOnce()
{
    if (!connected())
        return false;
    const auto result = client_->read(splitter_.appendSpace(kReadChunkBytes));
    splitter_.commit(result.bytes);
    lastReadBytes_ = result.bytes;
    std::vector<std::vector<uint8_t>> frames;
    const auto status = splitter_.takeFrames(frames);
    const uint64_t connection = connection_;
    for (auto& payload : frames) {
        qCDebug(lcLink).noquote() << "received" << HexDump(payload);
        listener_.frameReceived(connection, std::move(payload));
    }
    if (status == FrameSplitter::Status::BadLength) {
        dropConnection(QStringLiteral("bad frame length %1").arg(splitter_.badLength()));
        return false;
    }
    if (result.closed) {
        dropConnection(lastError());
        return false;
    }
    return true;
}

void Link::receivePending()
{
    if (reading_)
        readOnce();
}

// Asked after every frame queued and every pass; the notifier is touched only when
// the answer changes (a new notifier starts with reading_).
void Link::setReading(bool reading)
{
    if (reading == reading_)
        return;
    reading_ = reading;
    if (readNotifier_)
        readNotifier_->setEnabled(reading);
}

// Recovery (E), or closing on purpose: the connection's end is the last thing the
// listener hears of it; a new attempt follows after the designed pause.
void Link::dropConnection(const QString& reason)
{
    const uint64_t ended = connection_;
    retire(readNotifier_);
    if (client_)
        client_->close();
    client_.reset();
    splitter_.reset();
    qCInfo(lcLink).noquote() << "connection" << ended << "closed:" << reason;
    listener_.connectionEnded(ended, reason);
    // A device that accepts and closes at once must not be stormed with connections.
    scheduleAttempt(timing::ms(timing::ReconnectPauseMs));
}

void Link::restart(const QString& reason)
{
    if (!connected())
        return;
    dropConnection(reason);
    scheduleAttempt(0);
}

void Link::closeForShutdown()
{
    FClosing = true;
    setLinkEnabled(false);
    client_.reset();
}

void Link::stopNotifiers()
{
    retire(readNotifier_);
    retire(connectNotifier_);
}

}  // namespace lyr
