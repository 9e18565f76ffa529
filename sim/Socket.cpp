/*
 * Wraps the POSIX calls a loopback server needs, with descriptors owned by Fd so that an early
 * return closes them. A listener from ListenLoopback goes to AcceptClient, and the connected
 * descriptor then goes to SendAll, which waits for room, or to SendWhatFits, which does not.
 * Failures come back as an invalid Fd, false, 0 or nullopt. A WakePipe has to be opened before
 * wake() and drain() have any effect.
 */
#include "sim/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace lyr::sim {

namespace {
// Bounds a write to a client that stopped reading, so the server can still stop.
constexpr int kSendTimeoutSeconds = 5;
}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Without this test a self-move would close the descriptor and leave -1 behind.
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Fd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Fd ListenLoopback(uint16_t port)
{
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid())
        return {};
    // Lets a restarted server bind the same port while old connections are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 4) != 0)
        return {};
    return listener;
}

uint16_t LocalPort(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

Fd AcceptClient(int listener)
{
    Fd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid())
        return {};
    const int on = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return client;
}

bool SendAll(int socket, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // Also reached through EAGAIN, when a socket from AcceptClient had no room for 5 seconds.
        // Part of the bytes may have gone out by then.
        if (sent <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(sent));
    }
    return true;
}

std::optional<size_t> SendWhatFits(int socket, std::span<const uint8_t> bytes)
{
    while (true) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return static_cast<size_t>(sent);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return size_t(0);
        return std::nullopt;
    }
}

bool WakePipe::open()
{
    int ends[2];
    // Non-blocking at both ends: drain() stops on an empty pipe instead of hanging, and wake()
    // returns at once on a full one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    read_ = Fd(ends[0]);
    write_ = Fd(ends[1]);
    return true;
}

void WakePipe::wake()
{
    const char byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(write_.get(), &byte, 1);
}

void WakePipe::drain()
{
    char bytes[64];
    while (::read(read_.get(), bytes, sizeof bytes) > 0) {
    }
}

}  // namespace lyr::sim
