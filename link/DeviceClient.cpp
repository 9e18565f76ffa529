#include "link/DeviceClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <system_error>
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
// Returns 0 or the error that ended the attempt (ETIMEDOUT, ECANCELED, ...).
int finishConnect(int fd, int timeoutMs, const std::atomic<bool>& cancel)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cancel.load())
            return ECANCELED;
        const int slice = std::min(remainingMs(deadline), 50);
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            return error;
        }
        if (remainingMs(deadline) == 0)
            return ETIMEDOUT;
    }
}

}  // namespace

bool operator==(const ClientSettings& a, const ClientSettings& b)
{
    return a.host == b.host && a.port == b.port && a.connectTimeoutMs == b.connectTimeoutMs
           && a.readTimeoutMs == b.readTimeoutMs && a.useNagle == b.useNagle;
}

DeviceClient::DeviceClient(ClientSettings settings, std::atomic<uint64_t>& connectionCounter,
                           Event onConnected, Event onDisconnected)
    : settings_(std::move(settings)),
      connectionCounter_(connectionCounter),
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
    if (!resolveIPv4(settings_.host, settings_.port, address)) {
        noteError("cannot resolve the device address", EHOSTUNREACH);
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        noteError("socket", errno);
        return false;
    }
    const int noDelay = settings_.useNagle ? 0 : 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno == EINPROGRESS ? finishConnect(fd, settings_.connectTimeoutMs, cancel) : errno;
    if (error != 0) {
        ::close(fd);
        noteError("connect", error);
        return false;
    }
    {
        std::lock_guard lock(fdMutex_);
        closeSocket();
        fd_ = fd;
        connection_.store(connectionCounter_.fetch_add(1) + 1);
        connected_.store(true);
    }
    if (onConnected_)
        onConnected_(connection_.load());
    return true;
}

DeviceClient::ReadResult DeviceClient::waitForData(int timeoutMs, std::vector<uint8_t>& sink, size_t maxBytes)
{
    // Only the reading thread replaces or closes fd_, so it may use it unlocked here.
    const int fd = fd_;
    if (fd < 0 || !connected())
        return ReadResult::Closed;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready == 0)
        return ReadResult::Timeout;
    if (ready < 0) {
        if (errno == EINTR)
            return ReadResult::Timeout;
        noteError("poll", errno);
        return ReadResult::Closed;
    }
    const size_t start = sink.size();
    sink.resize(start + maxBytes);
    size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::recv(fd, sink.data() + start + got, maxBytes - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // 0 = the peer closed; anything else is a socket error. Bytes read before
        // it are still handed on: the caller takes its frames first.
        sink.resize(start + got);
        if (n == 0)
            noteError("the device closed the connection", 0);
        else
            noteError("recv", errno);
        return got > 0 ? ReadResult::Data : ReadResult::Closed;
    }
    sink.resize(start + got);
    return got > 0 ? ReadResult::Data : ReadResult::Timeout;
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
            noteError("send", ETIMEDOUT);
            return false;
        }
        noteError("send", n < 0 ? errno : EPIPE);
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
        onDisconnected_(connection_.load());
}

void DeviceClient::shutdownLink()
{
    std::lock_guard lock(fdMutex_);
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

std::string DeviceClient::lastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void DeviceClient::noteError(const char* what, int error)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = error != 0 ? std::string(what) + ": " + std::system_category().message(error) : std::string(what);
}

void DeviceClient::closeSocket()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace lyr
