/*
 * Opens a non-blocking IPv4 socket to the configured host and moves bytes over it. startConnect()
 * creates the socket and either ends the attempt at once or leaves it pending for finishConnect();
 * connectBlocking() runs both with a poll() between them. read() and write() work only once
 * connected_ is set. On an error they record the text and report it but leave the socket open, so
 * closing it is up to the caller.
 */
#include "link/DeviceClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace lyr {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative time-out as "wait without limit"; past the
// deadline, 0 makes it check once and return.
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
    // The hints ask for AF_INET only, which makes this cast valid. The first address found is
    // copied out before the list is freed.
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Fetches the socket's pending error, 0 if there is none; reading it also clears it.
int socketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

}  // namespace

bool operator==(const ClientSettings& a, const ClientSettings& b)
{
    return a.host == b.host && a.port == b.port && a.connectTimeoutMs == b.connectTimeoutMs
           && a.readTimeoutMs == b.readTimeoutMs && a.useNagle == b.useNagle;
}

DeviceClient::ConnectStart DeviceClient::startConnect()
{
    // A repeated call drops the earlier socket first, so its descriptor is not leaked.
    close();
    sockaddr_in address{};
    if (!resolveIPv4(settings_.host, settings_.port, address)) {
        noteError("cannot resolve the device address", EHOSTUNREACH);
        return ConnectStart::Failed;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        noteError("socket", errno);
        return ConnectStart::Failed;
    }
    // TCP_NODELAY turns Nagle's algorithm off, hence the inverted value.
    const int noDelay = settings_.useNagle ? 0 : 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        connected_ = true;
        return ConnectStart::Connected;
    }
    // The socket stays open with connected_ still false, so read() and write() refuse until
    // finishConnect() succeeds.
    if (errno == EINPROGRESS)
        return ConnectStart::InProgress;
    noteError("connect", errno);
    close();
    return ConnectStart::Failed;
}

bool DeviceClient::finishConnect()
{
    if (fd_ < 0)
        return false;
    // A socket also becomes writable when its attempt has failed, so only the pending error tells
    // the two apart.
    if (const int error = socketError(fd_); error != 0) {
        noteError("connect", error);
        close();
        return false;
    }
    connected_ = true;
    return true;
}

bool DeviceClient::connectBlocking()
{
    switch (startConnect()) {
    case ConnectStart::Connected: return true;
    case ConnectStart::Failed: return false;
    case ConnectStart::InProgress: break;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, settings_.connectTimeoutMs);
    // poll() returns 0 when the time-out passes and leaves errno alone then, so ETIMEDOUT is
    // supplied here.
    if (ready <= 0) {
        noteError("connect", ready == 0 ? ETIMEDOUT : errno);
        close();
        return false;
    }
    return finishConnect();
}

DeviceClient::ReadResult DeviceClient::read(std::span<uint8_t> buffer)
{
    ReadResult result;
    if (fd_ < 0 || !connected_) {
        result.closed = true;
        return result;
    }
    size_t& got = result.bytes;
    while (got < buffer.size()) {
        const size_t wanted = buffer.size() - got;
        const ssize_t n = ::recv(fd_, buffer.data() + got, wanted, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            // Less than asked: the socket was empty at that moment. Asking again would
            // only hear EAGAIN; what comes later raises the notifier.
            if (static_cast<size_t>(n) < wanted)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // 0 = the peer closed; anything else is a socket error. The bytes read before
        // it are the caller's to hand on first.
        if (n == 0)
            noteError("the device closed the connection", 0);
        else
            noteError("recv", errno);
        result.closed = true;
        break;
    }
    return result;
}

bool DeviceClient::write(const uint8_t* data, size_t count)
{
    if (fd_ < 0 || !connected_)
        return false;
    // One deadline covers the whole write: after 1000 ms of a 1500 ms limit, the next wait gets at
    // most 500 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(settings_.readTimeoutMs);
    size_t sent = 0;
    while (sent < count) {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
        // process by default.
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
            // Some bytes may already have gone out, so false does not mean that nothing was sent.
            noteError("send", ETIMEDOUT);
            return false;
        }
        noteError("send", n < 0 ? errno : EPIPE);
        return false;
    }
    return true;
}

void DeviceClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting the descriptor makes a second close() harmless.
    fd_ = -1;
    connected_ = false;
}

void DeviceClient::noteError(const char* what, int error)
{
    lastError_ = error != 0 ? std::string(what) + ": " + std::system_category().message(error) : std::string(what);
}

}  // namespace lyr
