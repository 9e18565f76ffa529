#pragma once
// The TCP client for all device traffic, on plain POSIX sockets: reads happen on the
// receive thread and writes on the GUI thread, which a QTcpSocket would not allow.
//
// Thread rules: connect(), waitForData() and disconnect() belong to the thread that
// reads (the receive thread, or the GUI thread before that thread exists). write()
// and shutdownLink() may be called from any thread; they never free the socket, so
// a reader blocked in waitForData() is woken instead of finding its socket gone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lyr {

struct ClientSettings {
    std::string host = "127.0.0.1";
    uint16_t port = 55555;
    int connectTimeoutMs = 1500;
    int readTimeoutMs = 1500;  // also bounds how long a write may block
    bool useNagle = false;
};

class DeviceClient {
public:
    using Event = std::function<void()>;

    DeviceClient(ClientSettings settings, Event onConnected, Event onDisconnected);
    ~DeviceClient();
    DeviceClient(const DeviceClient&) = delete;
    DeviceClient& operator=(const DeviceClient&) = delete;

    // Blocks for at most the connect time-out; gives up early when `cancel` is set.
    bool connect(const std::atomic<bool>& cancel);
    bool connected() const { return connected_.load(); }

    enum class ReadResult { Data, Timeout, Closed };
    // Waits up to timeoutMs for bytes and appends all that are there to `sink`.
    ReadResult waitForData(int timeoutMs, std::vector<uint8_t>& sink);

    // Writes all bytes in one go; false when the link is down or the write failed.
    bool write(const uint8_t* data, size_t count);

    // Closes the connection without notifying the peer (the reading thread only).
    void disconnect();
    // Shuts the socket down from any thread: a blocked reader wakes and sees Closed.
    void shutdownLink();

    const ClientSettings& settings() const { return settings_; }

private:
    void closeSocket();

    const ClientSettings settings_;
    Event onConnected_;
    Event onDisconnected_;
    std::mutex fdMutex_;  // guards replacing/closing fd_ against a concurrent write
    int fd_ = -1;
    std::atomic<bool> connected_{false};
};

}  // namespace lyr
