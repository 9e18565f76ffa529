#include "link/Session.h"

#include <QCoreApplication>

#include "link/Protocol.h"
#include "link/Timing.h"

namespace lyr {

Session::Session(UserPrompt& prompt, QObject* parent)
    : QObject(parent), prompt_(prompt), link_(frameWindow_)
{
    Timer.setSingleShot(true);
    Timer.setInterval(timing::ms(timing::WatchdogDesignedMs));
    Timer2.setInterval(timing::ms(timing::ClearingTickMs));
    Timer3.setSingleShot(true);
    Timer3.setInterval(timing::ms(timing::AutoSyncDelayMs));
    connect(&Timer, &QTimer::timeout, this, &Session::TimerTimer);
    connect(&link_, &Link::tcpConnected, this, [this] { setWlanTicked(true); });
    connect(&link_, &Link::tcpDisconnected, this, [this] { setWlanTicked(false); });
    frameWindow_.setProcedure([this](const std::vector<uint8_t>& payload) {
        FrameWindowProc(payload.data(), static_cast<int>(payload.size()));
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
    Timer3.start(timing::ms(timing::AutoSyncDelayMs));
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
    Timer3.start(timing::ms(timing::AutoSyncDelayMs));
    return true;
}

void Session::closeLink()
{
    link_.closeForShutdown();
}

void Session::shutdown()
{
    closing_ = true;
    Timer.stop();
    Timer2.stop();
    Timer3.stop();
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

int Session::SendCommand(const uint8_t* bytes, size_t count)
{
    if (!wlanTicked_) {
        // The link dropped while an operation waits: end its wait instead of
        // leaving it to a watchdog that may not be running.
        if (operationRunning()) {
            ReplyCode = NACK_RX_Time;
            TransferActive = false;
        }
        return 0;
    }
    if (count > 0 && !link_.write(bytes, count)) {
        inform(QString::fromLatin1(text::AccessPointNotFound));
        link_.LinkEnabled.store(false);
        TransferActive = false;
        ReplyCode = NACK_RX_Time;
        setWlanTicked(false);
        Timer3.stop();
        return 1;
    }
    restartWatchdog(timing::WatchdogMs);
    return 0;
}

void Session::TimerTimer()
{
    ResultText = QString::fromLatin1(text::Timeout);
    Timer.stop();
    TransferActive = false;
    ReplyCode = NACK_RX_Time;
    Timer2.stop();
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
    if (++operationDepth_ == 1)
        emit operationStarted();
    return true;
}

void Session::endOperation()
{
    if (--operationDepth_ == 0)
        emit operationEnded();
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

void Session::abortForClose()
{
    closing_ = true;
    Timer.stop();
    Timer2.stop();
    Timer3.stop();
    TransferActive = false;
    ScanActive = false;
    ReplyCode = NACK_RX_Time;
}

}  // namespace lyr
