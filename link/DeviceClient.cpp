#include "link/DeviceClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lyr {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool resolveIPv4(const std::string& host, uint16_t port, sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Waits for the non-blocking connect on fd to finish, in short slices so that a
// closing window does not have to wait for the whole time-out.
bool finishConnect(int fd, int timeoutMs, const std::atomic<bool>& cancel)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cancel.load())
            return false;
        const int slice = std::min(remainingMs(deadline), 50);
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            return error == 0;
        }
        if (remainingMs(deadline) == 0)
            return false;
    }
}

}  // namespace

DeviceClient::DeviceClient(ClientSettings settings, Event onConnected, Event onDisconnected)
    : settings_(std::move(settings)),
      onConnected_(std::move(onConnected)),
      onDisconnected_(std::move(onDisconnected))
{
}

DeviceClient::~DeviceClient()
{
    std::lock_guard lock(fdMutex_);
    closeSocket();
}

bool DeviceClient::connect(const std::atomic<bool>& cancel)
{
    if (connected())
        return true;
    sockaddr_in address{};
    if (!resolveIPv4(settings_.host, settings_.port, address))
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int noDelay = settings_.useNagle ? 0 : 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const int started = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const bool ok = started == 0
                    || (errno == EINPROGRESS && finishConnect(fd, settings_.connectTimeoutMs, cancel));
    if (!ok) {
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(fdMutex_);
        closeSocket();
        fd_ = fd;
        connected_.store(true);
    }
    if (onConnected_)
        onConnected_();
    return true;
}

DeviceClient::ReadResult DeviceClient::waitForData(int timeoutMs, std::vector<uint8_t>& sink)
{
    // Only the reading thread replaces or closes fd_, so it may use it unlocked here.
    const int fd = fd_;
    if (fd < 0 || !connected())
        return ReadResult::Closed;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready == 0)
        return ReadResult::Timeout;
    if (ready < 0)
        return errno == EINTR ? ReadResult::Timeout : ReadResult::Closed;
    bool gotData = false;
    uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            sink.insert(sink.end(), chunk, chunk + n);
            gotData = true;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return gotData ? ReadResult::Data : ReadResult::Timeout;
        if (n < 0 && errno == EINTR)
            continue;
        // 0 = the peer closed; anything else is a socket error. Bytes read before
        // it are still handed on: the caller takes its frames first.
        return gotData ? ReadResult::Data : ReadResult::Closed;
    }
}

bool DeviceClient::write(const uint8_t* data, size_t count)
{
    std::lock_guard lock(fdMutex_);
    if (fd_ < 0 || !connected())
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(settings_.readTimeoutMs);
    size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::send(fd_, data + sent, count - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, remainingMs(deadline)) > 0)
                continue;
        }
        return false;
    }
    return true;
}

void DeviceClient::disconnect()
{
    bool wasConnected = false;
    {
        std::lock_guard lock(fdMutex_);
        wasConnected = connected_.exchange(false);
        closeSocket();
    }
    if (wasConnected && onDisconnected_)
        onDisconnected_();
}

void DeviceClient::shutdownLink()
{
    std::lock_guard lock(fdMutex_);
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void DeviceClient::closeSocket()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace lyr
