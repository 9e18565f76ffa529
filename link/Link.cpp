#include "link/Link.h"

#include "link/FrameWindow.h"
#include "link/LinkLog.h"
#include "link/ReceiveThread.h"

namespace lyr {

Link::Link(FrameWindow& frameWindow, QObject* parent)
    : QObject(parent), frameWindow_(frameWindow)
{
}

Link::~Link()
{
    shutdown();
}

void Link::setTemplate(const ClientSettings& settings)
{
    std::shared_ptr<DeviceClient> current;
    {
        std::lock_guard lock(clientMutex_);
        if (template_ == settings)
            return;
        template_ = settings;
        current = DeviceClient_;
    }
    // The receive thread sees the connection end and builds a client for the new
    // address; an unconnected client is replaced before its next attempt.
    if (current && current->connected())
        current->shutdownLink();
}

ClientSettings Link::templateSettings() const
{
    std::lock_guard lock(clientMutex_);
    return template_;
}

std::shared_ptr<DeviceClient> Link::makeClient()
{
    // The client's events may come from the receive thread; the indicator they
    // change belongs to the GUI thread, so they arrive there as queued calls (by
    // name: the call then carries a copy of its argument and no shared functor).
    const ClientSettings settings = templateSettings();
    const QString address = QStringLiteral("%1:%2").arg(QString::fromStdString(settings.host)).arg(settings.port);
    auto connected = [this, address](uint64_t connection) {
        qCInfo(lcLink).noquote() << "connection" << connection << "up to" << address;
        QMetaObject::invokeMethod(this, "tcpConnected", Qt::QueuedConnection, Q_ARG(quint64, connection));
    };
    auto disconnected = [this](uint64_t connection) {
        qCInfo(lcLink).noquote() << "connection" << connection << "closed";
        QMetaObject::invokeMethod(this, "tcpDisconnected", Qt::QueuedConnection, Q_ARG(quint64, connection));
    };
    return std::make_shared<DeviceClient>(settings, connectionCounter_, connected, disconnected);
}

void Link::CreateDeviceClient()
{
    auto fresh = makeClient();
    std::lock_guard lock(clientMutex_);
    DeviceClient_ = std::move(fresh);
}

void Link::recreateClient()
{
    if (FClosing.load())
        return;
    std::shared_ptr<DeviceClient> old;
    {
        std::lock_guard lock(clientMutex_);
        old = std::move(DeviceClient_);
    }
    old.reset();  // freed here unless a writer still holds its copy
    CreateDeviceClient();
}

std::shared_ptr<DeviceClient> Link::client() const
{
    std::lock_guard lock(clientMutex_);
    return DeviceClient_;
}

bool Link::connected() const
{
    const auto current = client();
    return current && current->connected();
}

uint64_t Link::connection() const
{
    const auto current = client();
    return current && current->connected() ? current->connection() : 0;
}

bool Link::write(const uint8_t* data, size_t count)
{
    const auto current = client();
    qCDebug(lcLink).noquote() << "sent" << HexDump({data, count});
    if (!current)
        return false;
    if (current->write(data, count))
        return true;
    qCInfo(lcLink).noquote() << "write failed:" << QString::fromStdString(current->lastError());
    return false;
}

bool Link::firstConnection()
{
    CreateDeviceClient();
    const auto current = client();
    if (!current->connect(FClosing))
        return false;
    LinkEnabled.store(true);
    ensureReceiveThread();
    return current->connected();
}

void Link::ensureReceiveThread()
{
    if (ReceiveThread)
        return;
    if (!client())
        CreateDeviceClient();
    ReceiveThread = std::make_unique<TReThread>(*this, frameWindow_);
    ++threadsCreated_;
    ReceiveThread->start(QThread::HighPriority);
}

void Link::closeForShutdown()
{
    FClosing.store(true);
    LinkEnabled.store(false);
    if (const auto current = client(); current && current->connected()) {
        current->shutdownLink();
        if (ReceiveThread)
            ReceiveThread->requestInterruption();
    }
}

void Link::shutdown()
{
    FClosing.store(true);
    LinkEnabled.store(false);
    if (ReceiveThread) {
        ReceiveThread->terminateAndWait();
        ReceiveThread.reset();
    }
    std::lock_guard lock(clientMutex_);
    DeviceClient_.reset();
}

}  // namespace lyr
