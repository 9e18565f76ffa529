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

bool operator==(const ClientSettings&, const ClientSettings&);

class DeviceClient {
public:
    // Raised with the number of the connection that was made or that ended.
    using Event = std::function<void(uint64_t connection)>;

    // Every connection made gets the next number of `connectionCounter`, so replies
    // can be told apart from those of an earlier connection.
    DeviceClient(ClientSettings settings, std::atomic<uint64_t>& connectionCounter, Event onConnected,
                 Event onDisconnected);
    ~DeviceClient();
    DeviceClient(const DeviceClient&) = delete;
    DeviceClient& operator=(const DeviceClient&) = delete;

    // Blocks for at most the connect time-out; gives up early when `cancel` is set.
    bool connect(const std::atomic<bool>& cancel);
    bool connected() const { return connected_.load(); }
    // The number of the current (or last) connection; 0 before the first.
    uint64_t connection() const { return connection_.load(); }

    enum class ReadResult { Data, Timeout, Closed };
    // Waits up to timeoutMs for bytes and appends what is there, at most maxBytes,
    // to `sink`: a peer that never stops sending cannot hold the reader here.
    ReadResult waitForData(int timeoutMs, std::vector<uint8_t>& sink, size_t maxBytes);

    // Writes all bytes in one go; false when the link is down or the write failed.
    bool write(const uint8_t* data, size_t count);

    // Closes the connection without notifying the peer (the reading thread only).
    void disconnect();
    // Shuts the socket down from any thread: a blocked reader wakes and sees Closed.
    void shutdownLink();

    const ClientSettings& settings() const { return settings_; }
    // The system's text for the last failed connect, read or write.
    std::string lastError() const;

private:
    void closeSocket();
    void noteError(const char* what, int error);

    const ClientSettings settings_;
    std::atomic<uint64_t>& connectionCounter_;
    std::atomic<uint64_t> connection_{0};
    mutable std::mutex errorMutex_;
    std::string lastError_;
    Event onConnected_;
    Event onDisconnected_;
    std::mutex fdMutex_;  // guards replacing/closing fd_ against a concurrent write
    int fd_ = -1;
    std::atomic<bool> connected_{false};
};

}  // namespace lyr
