#pragma once
// Small POSIX socket pieces for the simulator's server: an owning descriptor, the
// listening socket on 127.0.0.1, and a pipe that wakes the server's poll().

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace lyr::sim {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

// Listens on 127.0.0.1:port (0 picks a free port); invalid Fd on failure.
Fd ListenLoopback(uint16_t port);
uint16_t LocalPort(int socket);
// Accepts one pending client with Nagle off, so every chunk leaves at once.
Fd AcceptClient(int listener);
// Writes all bytes (a peer that went away gives false, never SIGPIPE).
bool SendAll(int socket, std::span<const uint8_t> bytes);
// Writes what the socket takes without waiting: the count taken (0 when its buffer is
// full), or nothing when the peer went away.
std::optional<size_t> SendWhatFits(int socket, std::span<const uint8_t> bytes);

class WakePipe {
public:
    bool open();
    int readEnd() const { return read_.get(); }
    void wake();
    void drain();

private:
    Fd read_;
    Fd write_;
};

}  // namespace lyr::sim
