#pragma once
// The TCP client for all device traffic, on a plain non-blocking POSIX socket that
// the event loop watches. Everything happens on the GUI thread: connecting (started
// here and finished when the socket becomes writable), reading what is waiting, and
// writing commands.

#include <cstdint>
#include <span>
#include <string>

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
    explicit DeviceClient(ClientSettings settings) : settings_(std::move(settings)) {}
    ~DeviceClient() { close(); }
    DeviceClient(const DeviceClient&) = delete;
    DeviceClient& operator=(const DeviceClient&) = delete;

    enum class ConnectStart { Connected, InProgress, Failed };
    // Starts a connection without blocking; on InProgress the socket becomes writable
    // when the attempt has ended and finishConnect() tells how.
    ConnectStart startConnect();
    bool finishConnect();
    // Connects within the connect time-out, blocking: the one attempt at start.
    bool connectBlocking();

    bool connected() const { return connected_; }
    // The socket the event loop watches; -1 while there is none.
    int socket() const { return fd_; }

    struct ReadResult {
        size_t bytes = 0;     // read into the buffer
        bool closed = false;  // the peer closed or the socket failed, after the bytes read
    };
    // Reads what is waiting into `buffer`, at most its size, without blocking.
    ReadResult read(std::span<uint8_t> buffer);

    // Writes all bytes; waits for room at most the read time-out when the device does
    // not take them. False when the link is down or the write failed.
    bool write(const uint8_t* data, size_t count);

    // Closes the connection without notifying the peer.
    void close();

    const ClientSettings& settings() const { return settings_; }
    // The system's text for the last failed connect, read or write.
    const std::string& lastError() const { return lastError_; }

private:
    void noteError(const char* what, int error);

    const ClientSettings settings_;
    std::string lastError_;
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace lyr
