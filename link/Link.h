#pragma once
// The connection manager: owns DeviceClient, the receive thread and the flags that
// tell the thread whether to keep the link open.
//
// DeviceClient is held through a shared_ptr guarded by clientMutex_: the receive
// thread replaces it after errors while the GUI thread may be writing through it.
// Whoever uses the client takes a copy of the pointer under the lock and works on
// that copy without the lock, so a replacement never frees a client in use and the
// lock is never held across the 1500 ms connect.

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

#include "link/DeviceClient.h"

namespace lyr {

class FrameWindow;
class TReThread;

class Link : public QObject {
    Q_OBJECT
public:
    explicit Link(FrameWindow& frameWindow, QObject* parent = nullptr);
    ~Link() override;

    // The settings template every client is made from. A change takes effect for the
    // next connection attempt: an open connection to the old address is dropped, and
    // a client made from older settings is replaced before it connects again.
    void setTemplate(const ClientSettings& settings);
    ClientSettings templateSettings() const;

    void CreateDeviceClient();
    // Frees the current client and makes a fresh one; only while not closing.
    void recreateClient();
    std::shared_ptr<DeviceClient> client() const;

    bool connected() const;
    // The number of the open connection; 0 while none is open.
    uint64_t connection() const;
    // Writes through the current client; false when there is none or the write failed.
    bool write(const uint8_t* data, size_t count);

    // The first, blocking connection attempt at start. On success LinkEnabled is
    // set and the receive thread runs.
    bool firstConnection();
    void ensureReceiveThread();
    int receiveThreadsCreated() const { return threadsCreated_; }

    // Window closing: stop keeping the link, wake the thread and let it finish.
    void closeForShutdown();
    // Window destroyed: end and join the thread, then free the client.
    void shutdown();

    std::atomic<bool> LinkEnabled{false};
    std::atomic<bool> FClosing{false};

signals:
    // Raised on the GUI thread whatever thread the client's event came from.
    void tcpConnected(quint64 connection);
    void tcpDisconnected(quint64 connection);

private:
    friend class TReThread;
    std::shared_ptr<DeviceClient> makeClient();

    FrameWindow& frameWindow_;
    mutable std::mutex clientMutex_;
    ClientSettings template_;
    std::shared_ptr<DeviceClient> DeviceClient_;
    std::unique_ptr<TReThread> ReceiveThread;
    std::atomic<uint64_t> connectionCounter_{0};
    int threadsCreated_ = 0;
};

}  // namespace lyr
