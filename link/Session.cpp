#include "link/Session.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "link/LinkLog.h"
#include "link/Protocol.h"
#include "link/Timing.h"

namespace lyr {

Session::Session(UserPrompt& prompt, QObject* parent)
    : QObject(parent), prompt_(prompt), link_(frameWindow_)
{
    Timer.setSingleShot(true);
    Timer.setInterval(timing::ms(timing::WatchdogDesignedMs));
    connect(&Timer, &QTimer::timeout, this, &Session::TimerTimer);
    connect(&link_, &Link::tcpConnected, this, [this] { setWlanTicked(true); });
    connect(&link_, &Link::tcpDisconnected, this, &Session::onDisconnected);
    frameWindow_.setProcedure([this](const ReceivedFrame& frame) { receive(frame); });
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
}

QString Session::deviceAddressText() const
{
    const auto settings = link_.templateSettings();
    return QStringLiteral("%1:%2").arg(QString::fromStdString(settings.host)).arg(settings.port);
}

bool Session::firstConnection()
{
    if (!link_.firstConnection())
        return false;
    setWlanTicked(true);
    emit connectionMade();
    return true;
}

bool Session::MI_WLANClick()
{
    // Stays available while an operation runs; its wait then ends that operation.
    OperationScope scope(*this, true);
    setWlanTicked(false);
    setVersionText(QString());
    link_.ensureReceiveThread();
    link_.LinkEnabled.store(true);
    TransferActive = true;
    restartWatchdog(timing::FindConnectionMs);
    waitWhile([this] { return TransferActive && !link_.connected(); });
    Timer.stop();
    TransferActive = false;
    if (!link_.connected())
        return false;
    setWlanTicked(true);
    emit connectionMade();
    return true;
}

void Session::closeLink()
{
    link_.closeForShutdown();
}

void Session::shutdown()
{
    if (!closing_) {
        closing_ = true;
        emit closingStarted();
    }
    Timer.stop();
    link_.shutdown();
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

bool Session::operationLostItsConnection() const
{
    // With no connection open the write is tried and fails as designed; a newer
    // connection never hears the rest of an operation begun on an older one.
    const uint64_t current = link_.connection();
    return operationRunning() && operationConnection_ != 0 && current != 0 && current != operationConnection_;
}

int Session::SendCommand(const uint8_t* bytes, size_t count)
{
    if (!wlanTicked_ || operationLostItsConnection()) {
        // The link dropped while an operation waits: end its wait instead of leaving
        // it to a watchdog that may not be running, and never go on talking to a
        // connection the operation did not start on.
        if (operationRunning()) {
            ReplyCode = NACK_RX_Time;
            TransferActive = false;
        }
        return 0;
    }
    if (count > 0 && !link_.write(bytes, count)) {
        inform(QString::fromLatin1(text::AccessPointNotFound));
        operationOrphaned_ = operationRunning();  // its wait ends here, not again when the link is seen down
        link_.LinkEnabled.store(false);
        TransferActive = false;
        ReplyCode = NACK_RX_Time;
        setWlanTicked(false);
        emit sendFailed();
        return 1;
    }
    if (count > 0)
        ignoredFrameSize_.reset();
    restartWatchdog(timing::WatchdogMs);
    return 0;
}

void Session::TimerTimer()
{
    ResultText = QString::fromLatin1(text::Timeout);
    Timer.stop();
    TransferActive = false;
    ReplyCode = NACK_RX_Time;
    emit watchdogExpired();
}

void Session::restartWatchdog(int designedMs)
{
    Timer.stop();
    Timer.setInterval(timing::ms(designedMs));
    Timer.start();
}

void Session::waitForEvents()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Session::processPendingMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Session::beginOperation(bool allowNested)
{
    if (operationDepth_ > 0 && !allowNested) {
        emit operationRefused();
        return false;
    }
    if (++operationDepth_ == 1) {
        operationConnection_ = link_.connection();
        operationOrphaned_ = false;
        emit operationStarted();
    }
    return true;
}

void Session::endOperation()
{
    if (--operationDepth_ == 0) {
        operationConnection_ = 0;
        emit operationEnded();
    }
}

void Session::onDisconnected(uint64_t connection)
{
    setWlanTicked(false);
    if (operationRunning() && connection == operationConnection_)
        endOrphanedOperation();
    wakeWaiter();
}

void Session::endOrphanedOperation()
{
    if (operationOrphaned_)
        return;
    operationOrphaned_ = true;
    qCInfo(lcLink) << "connection" << operationConnection_ << "ended while an operation used it";
    TimerTimer();
}

void Session::receive(const ReceivedFrame& frame)
{
    if (operationRunning() && operationConnection_ != 0 && frame.connection != operationConnection_) {
        // Not an answer to anything the running operation sent. A newer connection
        // means the operation's own one has ended, which ends its wait.
        qCDebug(lcLink) << "frame of connection" << frame.connection << "dropped: the running operation belongs to"
                        << operationConnection_;
        if (frame.connection > operationConnection_)
            endOrphanedOperation();
        return;
    }
    FrameWindowProc(frame.payload.data(), static_cast<int>(frame.payload.size()));
}

void Session::wakeWaiter()
{
    if (waiting_ == 0)
        return;
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        dispatcher->interrupt();
}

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

bool Session::confirm(const QString& text)
{
    return !closing_ && prompt_.confirm(text);
}

bool Session::confirmWarning(const QString& text)
{
    return !closing_ && prompt_.confirmWarning(text);
}

void Session::show(const Outcome& outcome)
{
    switch (outcome.show) {
    case Outcome::Show::Information: inform(outcome.text); break;
    case Outcome::Show::Error: error(outcome.text); break;
    case Outcome::Show::Nothing: break;
    }
}

void Session::abortForClose()
{
    closing_ = true;
    emit closingStarted();
    Timer.stop();
    TransferActive = false;
    ScanActive = false;
    ReplyCode = NACK_RX_Time;
}

}  // namespace lyr
